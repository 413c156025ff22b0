#pragma once

#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

namespace tevrok::testing {

// A virtual X server of the test's own: Xvfb on the first free display number (it picks the
// number itself, so servers of parallel tests never collide), reachable only with the cookie
// in its authority file. Stopped with the object.
class XvfbServer {
public:
    // Whether Xvfb is on the PATH; scripts/setup installs it.
    static bool installed();

    // The screen of most tests: larger than the main window, so that the window is shown whole.
    static constexpr QSize defaultScreen{1280, 1024};

    // Starts the server with one screen of that many pixels and waits until it accepts
    // clients; a server that does not start fails the test and leaves display() empty.
    explicit XvfbServer(QSize screen = defaultScreen);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", the value of DISPLAY for its clients.
    QString display() const { return display_; }
    // The authority file that holds the cookie, the value of XAUTHORITY for its clients.
    QString authority() const { return dir_.filePath(QStringLiteral("Xauthority")); }

private:
    void addCookie(const QString& display) const;

    QTemporaryDir dir_;
    QProcess server_;
    QString cookie_;
    QString display_;
};

} // namespace tevrok::testing
