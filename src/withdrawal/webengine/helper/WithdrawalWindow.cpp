#include "withdrawal/webengine/helper/WithdrawalWindow.h"

#include "widgets/FormStyle.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tevrok {

namespace {

// The page's script answers in milliseconds; a page that does not answer at all must not hold
// the command forever.
constexpr int scriptAnswerLimitMs = 10000;

} // namespace

WithdrawalWindow::WithdrawalWindow(QWidget* parent) : WithdrawalFrame(parent)
{
    browser = new QWebEngineView(this);
    placeBrowser(browser);
    connect(browser, &QWebEngineView::loadStarted, this, [this] { busy_ = true; });
    connect(browser, &QWebEngineView::loadFinished, this, [this](bool ok) {
        busy_ = false;
        loaded_ = ok;
    });

    FormStyle::centreOnScreen(this);
}

WithdrawalWindow::~WithdrawalWindow() = default;

void WithdrawalWindow::navigate(const QString& address)
{
    const QUrl url = pageAddress(address);
    // Busy from now on: the engine reports the start of the load only later.
    busy_ = true;
    loaded_ = false;
    browser->load(url);
}

QString WithdrawalWindow::scriptLiteral(const QString& text)
{
    QString literal;
    literal.reserve(text.size() + 2);
    literal += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'"' || unit == u'\\')
            literal += QLatin1Char('\\') + c;
        else if (unit >= 0x20 && unit < 0x7f && unit != u'<' && unit != u'>' && unit != u'&')
            literal += c;
        else
            // Line breaks, "</script>"-like markup and every character beyond ASCII (lone
            // surrogates included) as \uXXXX: the literal is pure ASCII and means the text exactly.
            literal += QStringLiteral("\\u%1").arg(static_cast<unsigned>(unit), 4, 16, QLatin1Char('0'));
    }
    literal += QLatin1Char('"');
    return literal;
}

QVariant WithdrawalWindow::evaluate(const QString& script)
{
    // The answer may come after this call gave up (or the window is gone); it then lands in
    // state that outlives both.
    auto answer = std::make_shared<std::optional<QVariant>>();
    QPointer<WithdrawalWindow> self(this);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    QPointer<QEventLoop> waiting(&loop);
    // An isolated world: the page's own scripts cannot replace what this one calls.
    browser->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                   [answer, waiting](const QVariant& result) {
                                       *answer = result;
                                       if (waiting)
                                           waiting->quit();
                                   });
    limit.start(scriptAnswerLimitMs);
    loop.exec();
    if (!self)
        throw std::runtime_error("撤销信息窗口已关闭");
    if (!answer->has_value())
        throw std::runtime_error("网页没有应答");
    return **answer;
}

void WithdrawalWindow::setFirstElementValue(const QString& elementName, const QString& value)
{
    if (busy_ || !loaded_)
        throw std::runtime_error("网页没有打开");
    const QString script = QStringLiteral("(function (name, value) {"
                                          "  var element = document.getElementsByName(name)[0];"
                                          "  if (!element) return false;"
                                          "  element.value = value;"
                                          "  return true;"
                                          "})(%1, %2)")
                               .arg(scriptLiteral(elementName), scriptLiteral(value));
    if (!evaluate(script).toBool())
        throw std::runtime_error("网页中没有元素 " + elementName.toStdString());
}

} // namespace tevrok
