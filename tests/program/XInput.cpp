#include "XInput.h"

#include "XvfbServer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>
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

QRect XInput::geometry(const QString& window) const
{
    // X=38 / Y=-47 / WIDTH=1017 / HEIGHT=708 among the shell variables of --shell
    const QString text = run({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    const auto value = [&text](const char* name) {
        const auto match =
            QRegularExpression(QStringLiteral("(?:^|\\n)%1=(-?\\d+)").arg(QLatin1String(name))).match(text);
        return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
    };
    const auto x = value("X"), y = value("Y"), width = value("WIDTH"), height = value("HEIGHT");
    if (!x || !y || !width || !height)
        return {};
    return {*x, *y, *width, *height};
}

void XInput::place(const QString& window, const QRect& geometry) const
{
    run({QStringLiteral("windowmove"), QStringLiteral("--sync"), window, QString::number(geometry.x()),
         QString::number(geometry.y())});
    run({QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QString::number(geometry.width()),
         QString::number(geometry.height())});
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

bool XInput::manage(const QStringList& arguments) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("XAUTHORITY"), authority_);
    QProcess manager;
    manager.setProcessEnvironment(environment);
    manager.setProcessChannelMode(QProcess::ForwardedChannels);
    manager.start(QStringLiteral(TEVROK_WINDOW_MANAGER), arguments);
    return manager.waitForFinished(10000) && manager.exitStatus() == QProcess::NormalExit && manager.exitCode() == 0;
}

void XInput::closeBox(const QString& window) const
{
    if (!manage({QStringLiteral("close"), window}))
        ADD_FAILURE() << "no close box message to window " << window.toStdString();
}

void XInput::setWorkArea(const QRect& area) const
{
    if (!manage({QStringLiteral("workarea"), QString::number(area.x()), QString::number(area.y()),
                 QString::number(area.width()), QString::number(area.height())}))
        ADD_FAILURE() << "the work area is not set";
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
