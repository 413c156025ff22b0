#pragma once

#include <QPoint>
#include <QSize>

namespace tevrok::testing {

// Where the window layout puts what the whole-program tests click, in the main window's
// coordinates: the toolbar under the menu bar, 56 high, its buttons 71 wide with a separator
// after the third and the fifth, "关闭系统" the sixth; the log panel above the 19 pixels of the
// status bar, 195 high.
struct MainWindowPoints {
    static constexpr int menuBarHeight = 27;
    static constexpr int toolBarHeight = 56;
    static constexpr QPoint closeButton{5 * 71 + 2 * 6 + 35, menuBarHeight + toolBarHeight / 2};
    static QPoint logView(QSize window) { return {window.width() / 2, window.height() - 19 - 195 / 2}; }
};

} // namespace tevrok::testing
