#include "withdrawal/windows/BrowserControlWindow.h"

#include "platform/windows/BrowserControl.h"
#include "widgets/FormStyle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace tevrok {

namespace {

std::string hresultText(HRESULT result)
{
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

} // namespace

BrowserControlWindow::BrowserControlWindow()
{
    // The control draws into a window of its own, a child of this native widget's.
    browser = new QWidget(this);
    browser->setAttribute(Qt::WA_NativeWindow);
    placeBrowser(browser);
    layout()->activate();
    browser->installEventFilter(this);

    if (!apartment_.initialised())
        throw std::runtime_error("无法创建网页控件：COM 不可用");
    HRESULT why = S_OK;
    control_ = platform::BrowserControl::create(reinterpret_cast<HWND>(browser->winId()), &why);
    if (!control_)
        throw std::runtime_error("无法创建网页控件：" + hresultText(why));

    FormStyle::centreOnScreen(this);
}

BrowserControlWindow::~BrowserControlWindow()
{
    // Before the browser's window, which the control draws into, goes.
    browser->removeEventFilter(this);
    control_.reset();
}

bool BrowserControlWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == browser && event->type() == QEvent::Resize && control_)
        control_->fitHost();
    return QWidget::eventFilter(watched, event);
}

void BrowserControlWindow::navigate(const QString& address)
{
    pageAddress(address); // refuses what is no address before the control sees it
    const HRESULT result = control_->navigate(address.toStdWString());
    if (FAILED(result))
        throw std::runtime_error("无法打开网页 " + address.toStdString() + "：" + hresultText(result));
}

bool BrowserControlWindow::isBusy()
{
    return control_->busy();
}

void BrowserControlWindow::setFirstElementValue(const QString& elementName, const QString& value)
{
    using Fill = platform::BrowserControl::Fill;
    switch (control_->setFirstElementValue(elementName.toStdWString(), value.toStdWString())) {
    case Fill::Set:
        return;
    case Fill::NoDocument:
        throw std::runtime_error("网页没有打开");
    case Fill::NoElement:
        throw std::runtime_error("网页中没有元素 " + elementName.toStdString());
    case Fill::NoValue:
        throw std::runtime_error("网页元素 " + elementName.toStdString() + " 不能填写");
    }
}

BrowserControlPage::BrowserControlPage() : WithdrawalPage(QCoreApplication::instance()) {}

BrowserControlPage::~BrowserControlPage()
{
    if (window_)
        disconnect(window_, nullptr, this, nullptr);
    delete window_.data();
}

void BrowserControlPage::navigate(const QString& address)
{
    if (!window_) {
        window_ = new BrowserControlWindow;
        connect(window_, &QObject::destroyed, this, &QObject::deleteLater);
    }
    window_->navigate(address);
    window_->show();
}

bool BrowserControlPage::isBusy()
{
    return window_ && window_->isBusy();
}

void BrowserControlPage::setFirstElementValue(const QString& elementName, const QString& value)
{
    if (!window_)
        throw std::runtime_error("撤销信息窗口已关闭");
    window_->setFirstElementValue(elementName, value);
}

bool BrowserControlPage::isOpen()
{
    return !window_.isNull();
}

} // namespace tevrok
