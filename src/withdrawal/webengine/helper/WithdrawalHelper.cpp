#include "withdrawal/webengine/helper/WithdrawalHelper.h"

#include "withdrawal/webengine/WithdrawalProtocol.h"
#include "withdrawal/webengine/helper/WithdrawalWindow.h"

#include <QApplication>
#include <QPushButton>
#include <QSocketNotifier>

#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tevrok {

WithdrawalHelper::WithdrawalHelper(int input, int output)
    : input_(input), output_(output), notifier_(new QSocketNotifier(input, QSocketNotifier::Read, this))
{
    connect(notifier_, &QSocketNotifier::activated, this, &WithdrawalHelper::readInput);
}

WithdrawalHelper::~WithdrawalHelper()
{
    delete window_.data();
}

void WithdrawalHelper::readInput()
{
    char buffer[65536];
    const ssize_t got = ::read(input_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        // The program has let go of the window (or has ended).
        notifier_->setEnabled(false);
        QApplication::quit();
        return;
    }
    pending_.append(buffer, got);
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QStringList request = WithdrawalProtocol::fields(pending_.left(end));
        pending_.remove(0, end + 1);
        // A fill waits for the page's script while handling events: no second request may be
        // read meanwhile. The program sends the next one only after this answer anyway.
        notifier_->setEnabled(false);
        write(answer(request));
        notifier_->setEnabled(true);
    }
}

void WithdrawalHelper::write(const QByteArray& line)
{
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t wrote = ::write(output_, line.constData() + done, size_t(line.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            QApplication::quit();
            return;
        }
        done += wrote;
    }
}

QByteArray WithdrawalHelper::answer(const QStringList& request)
{
    const QString command = request.value(0);
    const auto ok = [](const QString& result = QString()) {
        return WithdrawalProtocol::line(result.isNull() ? QStringList{QStringLiteral("ok")}
                                                        : QStringList{QStringLiteral("ok"), result});
    };
    try {
        if (command == QLatin1String("navigate")) {
            if (!window_) {
                if (opened_)
                    throw std::runtime_error("撤销信息窗口已关闭");
                window_ = new WithdrawalWindow();
                opened_ = true;
                // The helper lives as long as its window.
                connect(window_, &QObject::destroyed, qApp, &QApplication::quit);
            }
            window_->navigate(request.value(1));
            window_->show();
            return ok();
        }
        if (command == QLatin1String("busy"))
            return ok(window_ && window_->isBusy() ? QStringLiteral("1") : QStringLiteral("0"));
        if (command == QLatin1String("window"))
            return WithdrawalProtocol::line(
                {QStringLiteral("ok"), window_ && window_->isVisible() ? QStringLiteral("1") : QStringLiteral("0"),
                 window_ ? window_->windowTitle() : QString()});
        if (!window_)
            throw std::runtime_error("撤销信息窗口已关闭");
        if (command == QLatin1String("fill")) {
            window_->setFirstElementValue(request.value(1), request.value(2));
            return ok();
        }
        if (command == QLatin1String("evaluate"))
            return ok(window_->evaluate(request.value(1)).toString());
        if (command == QLatin1String("close")) {
            // As the user closes it: a click on the bar "关闭窗口".
            window_->closeBar->click();
            return ok();
        }
        throw std::runtime_error("unknown request: " + command.toStdString());
    } catch (const std::exception& error) {
        return WithdrawalProtocol::line({QStringLiteral("error"), QString::fromUtf8(error.what())});
    }
}

} // namespace tevrok
