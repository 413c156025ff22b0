#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>

namespace tevrok::testing {

class XvfbServer;

// The user's mouse and keyboard on an X server, through xdotool (X input, as a user's
// devices give it; scripts/setup installs it). Windows are X window ids as text.
class XInput {
public:
    explicit XInput(const XvfbServer& display);

    // The shown top-level window of process `pid` whose title contains `title`, waiting up to
    // `timeout` for it to appear; empty when none does.
    QString waitForWindow(qint64 pid, const QString& title, std::chrono::milliseconds timeout) const;
    // The titles of the process's shown windows, for messages.
    QStringList windowTitles(qint64 pid) const;
    QSize size(const QString& window) const;
    // Where the window stands on the screen, and its size.
    QRect geometry(const QString& window) const;
    // Moves and sizes the window as a window manager does (to fill the screen, as maximised).
    void place(const QString& window, const QRect& geometry) const;

    // A left click at `position` in the window's coordinates (its client area, under the menu
    // bar's top edge).
    void click(const QString& window, QPoint position) const;
    // A left click at `position` on the screen (where a picture of it shows something).
    void clickOnScreen(QPoint position) const;
    // A click on the window's close box, as a window manager passes it on (WM_DELETE_WINDOW).
    void closeBox(const QString& window) const;
    // The part of the screen a taskbar leaves to windows, as a window manager names it; a
    // program started afterwards finds it.
    void setWorkArea(const QRect& area) const;
    // Keys as xdotool names them ("Return", "ctrl+End"), to the window that has the focus.
    void key(const QString& keys) const;
    // Text typed key by key into the window that has the focus.
    void type(const QString& text) const;

private:
    QString run(const QStringList& arguments) const;
    // tevrok_window_manager with these arguments; true when it did it.
    bool manage(const QStringList& arguments) const;

    QString display_;
    QString authority_;
};

} // namespace tevrok::testing
