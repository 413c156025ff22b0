#include "withdrawal/webengine/HelperWithdrawalPage.h"

#include "withdrawal/webengine/WithdrawalProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <stdexcept>
#include <utility>

namespace tevrok {

namespace {

// Starting the browser engine takes a second or two; a script answers in milliseconds. A
// helper that says nothing for this long is given up on, so that the command cannot hang.
constexpr int answerLimitMs = 20000;
// Once this program lets go of it, a helper has this long to close its window before it is ended.
constexpr int endingLimitMs = 2000;

const char* const closedMessage = "撤销信息窗口已关闭";

} // namespace

HelperWithdrawalPage::HelperWithdrawalPage(QString program)
    : WithdrawalPage(QCoreApplication::instance()), program_(std::move(program))
{
    // The helper's messages go where this program's go; its output is the answers.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&process_, &QProcess::finished, this, [this] { deleteLater(); });
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            deleteLater();
    });
}

HelperWithdrawalPage::~HelperWithdrawalPage()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(endingLimitMs)) {
        process_.kill();
        process_.waitForFinished(endingLimitMs);
    }
}

QString HelperWithdrawalPage::besideProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tevrok-withdrawal"));
}

QStringList HelperWithdrawalPage::request(const QStringList& fields)
{
    if (process_.state() != QProcess::Running)
        throw std::runtime_error(closedMessage);
    process_.write(WithdrawalProtocol::line(fields));

    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&process_, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
    connect(&process_, &QProcess::finished, &loop, &QEventLoop::quit);
    limit.start(answerLimitMs);
    for (;;) {
        pending_ += process_.readAllStandardOutput();
        const qsizetype end = pending_.indexOf('\n');
        if (end >= 0) {
            const QStringList answer = WithdrawalProtocol::fields(pending_.left(end));
            pending_.remove(0, end + 1);
            if (answer.value(0) != QLatin1String("ok"))
                throw std::runtime_error(answer.value(1, QStringLiteral("撤销信息窗口没有应答")).toStdString());
            return answer.mid(1);
        }
        if (process_.state() != QProcess::Running)
            throw std::runtime_error(closedMessage);
        if (!limit.isActive())
            throw std::runtime_error("撤销信息窗口没有应答");
        loop.exec();
    }
}

void HelperWithdrawalPage::navigate(const QString& address)
{
    if (process_.state() == QProcess::NotRunning) {
        process_.start(program_, {});
        if (!process_.waitForStarted())
            throw std::runtime_error(
                QStringLiteral("无法打开撤销信息窗口：%1").arg(process_.errorString()).toStdString());
    }
    request({QStringLiteral("navigate"), address});
}

bool HelperWithdrawalPage::isBusy()
{
    if (process_.state() != QProcess::Running)
        return false;
    try {
        return request({QStringLiteral("busy")}).value(0) == QLatin1String("1");
    } catch (const std::exception&) {
        // Closed while asking: a closed window loads nothing.
        return false;
    }
}

void HelperWithdrawalPage::setFirstElementValue(const QString& elementName, const QString& value)
{
    request({QStringLiteral("fill"), elementName, value});
}

bool HelperWithdrawalPage::isOpen()
{
    return process_.state() == QProcess::Running;
}

QString HelperWithdrawalPage::evaluate(const QString& script)
{
    return request({QStringLiteral("evaluate"), script}).value(0);
}

bool HelperWithdrawalPage::isWindowVisible()
{
    return request({QStringLiteral("window")}).value(0) == QLatin1String("1");
}

QString HelperWithdrawalPage::windowTitle()
{
    return request({QStringLiteral("window")}).value(1);
}

void HelperWithdrawalPage::clickClose()
{
    request({QStringLiteral("close")});
}

} // namespace tevrok
