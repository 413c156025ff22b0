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
    static constexpr QPoint loginButton{35, menuBarHeight + toolBarHeight / 2};
    // The banner under the toolbar, where a click does nothing but give the window the focus.
    static constexpr QPoint banner{500, menuBarHeight + toolBarHeight + 20};
    static constexpr QPoint uploadPageButton{71 + 35, menuBarHeight + toolBarHeight / 2};
    static constexpr QPoint registerPageButton{2 * 71 + 35, menuBarHeight + toolBarHeight / 2};
    static constexpr QPoint sendLogPageButton{3 * 71 + 6 + 35, menuBarHeight + toolBarHeight / 2};
    static constexpr QPoint settingsPageButton{4 * 71 + 6 + 35, menuBarHeight + toolBarHeight / 2};

    // At the window's default size: the register page's first grid row and its edit panel.
    struct RegisterPage {
        static constexpr QPoint firstRow{360, 166};
        static constexpr QPoint generateNumber{927, 151}; // "自动生成"
        static constexpr QPoint ledgerNumber{809, 192};
        static constexpr QPoint lookUp{961, 192}; // "获取信息"
        static constexpr QPoint save{771, 347};   // "添加/修改"
    };
    // The upload page's "单次发送", and the day of its start and end dates.
    struct UploadPage {
        static constexpr QPoint sendOne{683, 135};
        static constexpr QPoint startDateDay{293, 142};
        static constexpr QPoint endDateDay{457, 142};
    };
};

} // namespace tevrok::testing
