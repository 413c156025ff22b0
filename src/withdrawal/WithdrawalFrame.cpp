#include "withdrawal/WithdrawalFrame.h"

#include "widgets/FormStyle.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace tevrok {

namespace {
constexpr int clientWidth = 815;
constexpr int clientHeight = 477;
constexpr int panelHeight = 41;
} // namespace

WithdrawalFrame::WithdrawalFrame(QWidget* parent) : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("withdrawalWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The program ends with its main window, whatever withdrawal windows are still open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("撤销信息"));
    setFont(FormStyle::formFont());
    setFixedSize(clientWidth, clientHeight);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    // A flat button looks like the panel and is reachable from the keyboard.
    closeBar = new QPushButton(QStringLiteral("关闭窗口"), this);
    closeBar->setObjectName(QStringLiteral("closeBar"));
    closeBar->setFlat(true);
    closeBar->setFixedHeight(panelHeight);
    closeBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(closeBar, &QPushButton::clicked, this, &QWidget::close);
    layout_->addWidget(closeBar);
}

void WithdrawalFrame::placeBrowser(QWidget* browser)
{
    browser->setObjectName(QStringLiteral("browser"));
    browser->setAccessibleName(QStringLiteral("撤销信息页面"));
    layout_->addWidget(browser, 1);
}

QUrl WithdrawalFrame::pageAddress(const QString& address)
{
    QUrl url(address, QUrl::StrictMode);
    if (address.trimmed().isEmpty() || !url.isValid() || url.scheme().isEmpty())
        throw std::runtime_error("无效的网页地址：" + address.toStdString());
    return url;
}

} // namespace tevrok
