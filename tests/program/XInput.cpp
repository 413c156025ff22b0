#include "XInput.h"

#include "XvfbServer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

namespace tevrok::testing {

XInput::XInput(const XvfbServer& display) : display_(display.display()), authority_(display.authority()) {}

QString XInput::run(const QStringList& arguments) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("XAUTHORITY"), authority_);
    QProcess xdotool;
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(10000)) {
        ADD_FAILURE() << "xdotool " << arguments.join(' ').toStdString() << ": " << xdotool.errorString().toStdString();
        xdotool.kill();
        xdotool.waitForFinished();
        return {};
    }
    return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

QString XInput::waitForWindow(qint64 pid, const QString& title, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const QString found = run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                   QString::number(pid), QStringLiteral("--name"), QRegularExpression::escape(title)});
        if (!found.isEmpty())
            return found.split(QLatin1Char('\n')).first();
        if (std::chrono::steady_clock::now() >= deadline)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

QStringList XInput::windowTitles(qint64 pid) const
{
    QStringList titles;
    const QString windows = run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                 QString::number(pid), QStringLiteral("--name"), QStringLiteral(".")});
    for (const QString& window : windows.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        titles << run({QStringLiteral("getwindowname"), window});
    return titles;
}

QSize XInput::size(const QString& window) const
{
    // WIDTH=1017 / HEIGHT=708 among the shell variables of --shell
    const QString text = run({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    const auto width = QRegularExpression(QStringLiteral("WIDTH=(\\d+)")).match(text);
    const auto height = QRegularExpression(QStringLiteral("HEIGHT=(\\d+)")).match(text);
    if (!width.hasMatch() || !height.hasMatch())
        return {};
    return {width.captured(1).toInt(), height.captured(1).toInt()};
}

void XInput::click(const QString& window, QPoint position) const
{
    // A synchronous move to where the pointer already is never returns: the pointer goes to
    // the screen's corner first, where no click is ever aimed.
    run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("0"), QStringLiteral("0")});
    run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), window,
         QString::number(position.x()), QString::number(position.y()), QStringLiteral("click"), QStringLiteral("1")});
}

void XInput::clickOnScreen(QPoint position) const
{
    run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("0"), QStringLiteral("0")});
    run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(position.x()),
         QString::number(position.y()), QStringLiteral("click"), QStringLiteral("1")});
}

void XInput::closeBox(const QString& window) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("XAUTHORITY"), authority_);
    QProcess closer;
    closer.setProcessEnvironment(environment);
    closer.setProcessChannelMode(QProcess::ForwardedChannels);
    closer.start(QStringLiteral(TEVROK_CLOSE_BOX), {window});
    if (!closer.waitForFinished(10000) || closer.exitStatus() != QProcess::NormalExit || closer.exitCode() != 0)
        ADD_FAILURE() << "no close box message to window " << window.toStdString();
}

void XInput::key(const QString& keys) const
{
    run({QStringLiteral("key"), keys});
}

void XInput::type(const QString& text) const
{
    run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

} // namespace tevrok::testing
