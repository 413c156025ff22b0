#include "app/MainWindow.h"
#include "app/StatusPanels.h"
#include "core/ProgramCore.h"

#include "TestInstallation.h"
#include "WindowChild.h"
#include "data/DataSetModel.h"
#include "fixtures/LoopbackServer.h"
#include "fixtures/ScriptedDialogs.h"
#include "widgets/DBGridEh.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tevrok {
namespace {

using testing::child;
using testing::ScriptedDialogs;

// The caption a user sees on any captioned component of the window.
QString captionOf(const MainWindow& window, const char* name)
{
    QObject* object = window.findChild<QObject*>(QString::fromLatin1(name), Qt::FindChildrenRecursively);
    if (QString::fromLatin1(name) == window.objectName())
        return window.windowTitle();
    if (auto* action = qobject_cast<QAction*>(object))
        return action->text();
    if (auto* menu = qobject_cast<QMenu*>(object))
        return menu->title();
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(object))
        return label->text();
    if (auto* box = qobject_cast<QGroupBox*>(object))
        return box->title();
    if (auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl1")); object && pages) {
        const int index = pages->indexOf(qobject_cast<QWidget*>(object));
        if (index >= 0)
            return pages->tabText(index);
    }
    ADD_FAILURE() << "no captioned component named " << name;
    return {};
}

QStringList actionNames(const QList<QAction*>& actions)
{
    QStringList names;
    for (QAction* action : actions) {
        if (action->isSeparator())
            names << QStringLiteral("-");
        else if (action->menu())
            names << action->menu()->objectName();
        else
            names << action->objectName();
    }
    return names;
}

// A window whose log save fails, and one whose register listing fails.
class FailingSaveWindow : public MainWindow {
public:
    FailingSaveWindow() : MainWindow(testing::sharedInstallation().executable()) {}
    void saveLog() override { throw std::runtime_error("磁盘已满"); }
};
class FailingRegisterWindow : public MainWindow {
public:
    FailingRegisterWindow() : MainWindow(testing::sharedInstallation().executable()) {}
    void refreshRegister() override { throw std::runtime_error("无法连接数据库"); }
};

TEST(MainWindowLayout, ComponentsCarryTheirExactCaptions)
{
    MainWindow window{testing::sharedInstallation().executable()};
    const std::pair<const char*, const char*> cases[] = {
        {"Form1", "dezaviz"},
        {"ToolButton1", "登录注销"},
        {"ToolButton4", "信息上报"},
        {"ToolButton5", "用户信息"},
        {"ToolButton6", "报送记录"},
        {"ToolButton7", "基础信息"},
        {"ToolButton2", "关闭系统"},
        {"N1", "文件"},
        {"N4", "登录"},
        {"N15", "桌面快捷方式"},
        {"N2", "退出"},
        {"N7", "视图"},
        {"N5", "帮助 "},
        {"N14", "在线升级"},
        {"N6", "关于"},
        {"TabSheet1", "信息上报"},
        {"TabSheet2", "用户信息"},
        {"TabSheet3", "报送记录"},
        {"TabSheet4", "基础信息"},
        {"GroupBox1", "信息记录"},
        {"Button5", "保存日志"},
        {"RadioGroup1", "选项"},
        {"RadioButton1", "自动"},
        {"RadioButton2", "手动"},
        {"GroupBox3", "日期区间"},
        {"Label2", "开始："},
        {"Label3", "结束："},
        {"Button3", "组织数据"},
        {"Button18", "单次发送"},
        {"Button2", "连续发送"},
        {"Button15", "导出信息"},
        {"Button1", "单次发送"},
        {"GroupBox2", "用水信息"},
        {"Button7", "刷新列表"},
        {"Button6", "刷新显示"},
        {"GroupBox7", "基本设置"},
        {"Label1", "报送地址："},
        {"Label4", "APIkey："},
        {"Label13", "企业编码："},
        {"Label14", "（4位数字）"},
        {"CheckBox1", "启用定时发送"},
        {"Button11", "保存设置"},
        {"Label11", "加密原文:"},
        {"Label12", "密文："},
        {"Button16", "加密"},
        {"Button17", "解密"},
    };
    for (const auto& [name, caption] : cases)
        EXPECT_EQ(captionOf(window, name), QString::fromUtf8(caption)) << name;
}

TEST(MainWindowLayout, ToolbarAndMenusListTheirCommandsInOrder)
{
    MainWindow window{testing::sharedInstallation().executable()};
    auto* toolBar = child<QToolBar>(window, "ToolBar1");
    ASSERT_TRUE(toolBar);
    EXPECT_EQ(actionNames(toolBar->actions()), QStringList({"ToolButton1", "ToolButton4", "ToolButton5", "-",
                                                            "ToolButton6", "ToolButton7", "-", "ToolButton2"}));
    EXPECT_FALSE(toolBar->isMovable());
    for (const char* name :
         {"ToolButton1", "ToolButton4", "ToolButton5", "ToolButton6", "ToolButton7", "ToolButton2"}) {
        auto* button = child<QToolButton>(window, name);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->width(), 71) << name;
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << name;
        EXPECT_EQ(button->defaultAction()->icon().pixmap(64, 64).size(), QSize(64, 64)) << name;
    }

    auto* menuBar = child<QMenuBar>(window, "MainMenu1");
    ASSERT_TRUE(menuBar);
    EXPECT_EQ(window.menuBar(), menuBar);
    EXPECT_EQ(actionNames(menuBar->actions()), QStringList({"N1", "N7", "N5"}));
    EXPECT_EQ(actionNames(child<QMenu>(window, "N1")->actions()), QStringList({"N4", "N15", "-", "N2"}));
    EXPECT_EQ(actionNames(child<QMenu>(window, "N7")->actions()), QStringList({"-"}));
    EXPECT_EQ(actionNames(child<QMenu>(window, "N5")->actions()), QStringList({"N14", "-", "N6"}));
}

// A widget's rectangle in the coordinates of a widget that holds it.
QRect rectIn(const QWidget& outer, const QWidget& widget)
{
    return {widget.mapTo(&outer, QPoint(0, 0)), widget.size()};
}

// Pixels of dark text in a widget as it is drawn at its size.
int inkOf(QWidget& widget)
{
    const QImage image = widget.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ++count;
    return count;
}

// What a control shows of its caption or value at its size, and with room to spare on every side.
struct WidgetInk {
    int shown = 0;
    int whole = 0;
};

WidgetInk inkOfWidget(QWidget& widget)
{
    const QRect placed = widget.geometry();
    const QSize minimum = widget.minimumSize();
    const QSize maximum = widget.maximumSize();
    WidgetInk ink;
    ink.shown = inkOf(widget);
    widget.setMinimumSize(0, 0);
    widget.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget.resize(placed.size() + QSize(100, 40));
    ink.whole = inkOf(widget);
    widget.setMinimumSize(minimum);
    widget.setMaximumSize(maximum);
    widget.setGeometry(placed);
    return ink;
}

// Whether a control shows the whole of its caption or value. A push button's size hint is what
// its caption needs (its shaded face and a disabled grey caption leave no ink to compare); the
// size hints of labels, boxes and pickers ask for a line's full height, more than the form gives
// them, so for those the ink drawn at their size is compared with the ink given room.
::testing::AssertionResult showsWhole(QWidget& widget)
{
    if (qobject_cast<QPushButton*>(&widget)) {
        const QSize needed = widget.sizeHint();
        if (widget.width() >= needed.width() && widget.height() >= needed.height())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "its caption needs " << needed.width() << " x " << needed.height();
    }
    const WidgetInk ink = inkOfWidget(widget);
    // The edits are empty until the settings are read; every other control has a text.
    if (ink.whole == 0 && !qobject_cast<QLineEdit*>(&widget))
        return ::testing::AssertionFailure() << "it shows no text";
    if (ink.shown != ink.whole)
        return ::testing::AssertionFailure()
               << "its text is cut: " << ink.shown << " of " << ink.whole << " dark pixels shown";
    return ::testing::AssertionSuccess();
}

std::string describe(const QWidget& widget, const QRect& rect)
{
    return QStringLiteral("%1 at (%2, %3) %4 x %5")
        .arg(widget.objectName())
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .toStdString();
}

TEST(MainWindowLayout, RegionsStackFromTopToBottom)
{
    ScriptedDialogs dialogs;
    MainWindow window{testing::sharedInstallation().executable()};
    window.show();

    auto* menuBar = child<QMenuBar>(window, "MainMenu1");
    auto* toolBar = child<QToolBar>(window, "ToolBar1");
    auto* banner = child<QWidget>(window, "Panel7");
    auto* image = child<QLabel>(window, "Image1");
    auto* splitter = child<QSplitter>(window, "Splitter1");
    auto* pages = child<QTabWidget>(window, "PageControl1");
    auto* logPanel = child<QWidget>(window, "Panel2");
    auto* statusBar = child<QStatusBar>(window, "StatusBar1");
    ASSERT_TRUE(menuBar && toolBar && banner && image && splitter && pages && logPanel && statusBar);

    EXPECT_EQ(window.size(), QSize(1017, 681 + menuBar->height()));
    EXPECT_EQ(window.font().pixelSize(), 15);
    EXPECT_TRUE(window.font().families().contains(QStringLiteral("宋体")));

    // Each region spans the window and starts where the one above it ends, down to the
    // window's bottom edge.
    EXPECT_EQ(splitter->orientation(), Qt::Vertical);
    EXPECT_EQ(splitter->widget(0), pages);
    EXPECT_EQ(splitter->widget(1), logPanel);
    // The splitter's handle lies between the pages and the log panel.
    EXPECT_EQ(splitter->handleWidth(), 3);
    const QWidget* regions[] = {menuBar, toolBar, banner, pages, logPanel, statusBar};
    int top = 0;
    for (const QWidget* region : regions) {
        const QRect rect = rectIn(window, *region);
        if (region == logPanel)
            top += splitter->handleWidth();
        EXPECT_EQ(rect.top(), top) << describe(*region, rect);
        EXPECT_EQ(rect.left(), 0) << describe(*region, rect);
        EXPECT_EQ(rect.width(), window.width()) << describe(*region, rect);
        EXPECT_GT(rect.height(), 0) << describe(*region, rect);
        top = rect.bottom() + 1;
    }
    EXPECT_EQ(top, window.height());
    EXPECT_EQ(logPanel->height(), 195);
    EXPECT_EQ(statusBar->height(), 19);

    // The toolbar holds its buttons whole: the image and the caption under it.
    EXPECT_EQ(toolBar->iconSize(), QSize(32, 32));
    for (auto* button : toolBar->findChildren<QToolButton*>()) {
        if (!button->isVisible())
            continue;
        EXPECT_TRUE(toolBar->rect().contains(rectIn(*toolBar, *button))) << describe(*button, button->geometry());
        EXPECT_TRUE(showsWhole(*button)) << describe(*button, button->geometry());
    }
    // The picture fills the banner between two empty strips of 20 pixels.
    EXPECT_EQ(image->geometry(), QRect(20, 0, banner->width() - 40, banner->height()));
    EXPECT_TRUE(image->hasScaledContents());
    EXPECT_FALSE(image->pixmap().isNull());

    EXPECT_EQ(pages->tabPosition(), QTabWidget::South);
    EXPECT_FALSE(pages->usesScrollButtons());
    EXPECT_EQ(pages->count(), 4);
    EXPECT_EQ(pages->currentIndex(), 0);

    auto* memo = child<QPlainTextEdit>(window, "Memo1");
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->parentWidget(), child<QGroupBox>(window, "GroupBox1"));
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i))->width(), (i < 2 ? 400 : 100)) << i;
    window.statusPanels().setText(1, QStringLiteral("已连接"));
    EXPECT_EQ(window.statusPanels().text(1), QStringLiteral("已连接"));
    EXPECT_THROW(window.statusPanels().setText(3, {}), std::out_of_range);
    EXPECT_THROW(window.statusPanels().text(-1), std::out_of_range);

    auto* progress = child<QProgressBar>(window, "ProgressBar1");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->parentWidget(), statusBar);
    EXPECT_EQ(progress->height(), 17);
    EXPECT_FALSE(progress->isVisible());
}

// The controls of the upload page's top panel and of the settings page, in the rows the form
// places them in, each row from left to right and the rows of one container from top to bottom.
struct ControlRow {
    const char* parent;
    std::vector<const char*> names;
};
const ControlRow pageRows[] = {
    {"Panel6", {"RadioGroup1", "GroupBox3", "Button3", "Button18", "Button2", "Button15"}},
    {"GroupBox3", {"Label2", "DateTimePicker1", "Label3", "DateTimePicker2"}},
    {"GroupBox7", {"Label1", "Edit1"}},
    {"GroupBox7", {"Label4", "Edit2"}},
    {"GroupBox7", {"Label13", "Edit10", "Label14"}},
    {"GroupBox7", {"CheckBox1", "DateTimePicker3", "Button11"}},
    {"GroupBox7", {"Label11", "Edit8", "Label12", "Edit9"}},
    {"GroupBox7", {"Button16"}},
};

// The window shown with the settings page laid out as well as the upload page.
class PageLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        auto* pages = child<QTabWidget>(window, "PageControl1");
        ASSERT_TRUE(pages);
        pages->setCurrentIndex(3);
        QApplication::processEvents();
        pages->setCurrentIndex(0);
        QApplication::processEvents();
    }
    ScriptedDialogs dialogs;
    MainWindow window{testing::sharedInstallation().executable()};
};

TEST_F(PageLayout, ControlsSitOnTheirContainers)
{
    const std::pair<const char*, const char*> parents[] = {
        {"Panel6", "TabSheet1"}, {"RadioButton1", "Panel6"}, {"RadioButton2", "Panel6"},
        {"Button1", "Panel6"},   {"GroupBox7", "TabSheet4"}, {"Button17", "GroupBox7"},
    };
    for (const auto& [name, parent] : parents) {
        auto* widget = child(window, name);
        ASSERT_TRUE(widget) << name;
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(parent)) << name;
    }
    for (const ControlRow& row : pageRows) {
        for (const char* name : row.names) {
            auto* widget = child(window, name);
            ASSERT_TRUE(widget) << name;
            EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(row.parent)) << name;
        }
    }
    // The top panel spans its page.
    auto* panel = child(window, "Panel6");
    EXPECT_EQ(panel->width(), panel->parentWidget()->width());
}

TEST_F(PageLayout, EveryCaptionAndValueShowsWhole)
{
    auto* pages = child<QTabWidget>(window, "PageControl1");
    const auto expectShownWhole = [pages](QWidget& widget) {
        for (int page = 0; page < pages->count(); ++page)
            if (pages->widget(page)->isAncestorOf(&widget))
                pages->setCurrentIndex(page);
        EXPECT_TRUE(showsWhole(widget)) << describe(widget, widget.geometry());
    };
    for (const ControlRow& row : pageRows) {
        for (const char* name : row.names) {
            QWidget* widget = child(window, name);
            ASSERT_TRUE(widget) << name;
            expectShownWhole(*widget);
            EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry()))
                << describe(*widget, widget->geometry()) << " is cut by its container";
        }
    }
    for (const char* name : {"RadioButton1", "RadioButton2"}) {
        QWidget* widget = child(window, name);
        ASSERT_TRUE(widget) << name;
        expectShownWhole(*widget);
    }
}

TEST_F(PageLayout, RowsRunLeftToRightAndTopToBottom)
{
    const ControlRow* above = nullptr;
    for (const ControlRow& row : pageRows) {
        const QWidget* previous = nullptr;
        for (const char* name : row.names) {
            const QWidget* widget = child(window, name);
            ASSERT_TRUE(widget) << name;
            const QRect rect = widget->geometry();
            if (previous) {
                const QRect left = previous->geometry();
                EXPECT_GT(rect.left(), left.right())
                    << describe(*widget, rect) << " after " << describe(*previous, left);
                EXPECT_TRUE(rect.top() <= left.bottom() && left.top() <= rect.bottom())
                    << describe(*widget, rect) << " is not on the row of " << describe(*previous, left);
            }
            previous = widget;
            if (above && std::string_view(above->parent) == row.parent) {
                for (const char* upper : above->names) {
                    const QWidget* over = child(window, upper);
                    ASSERT_TRUE(over) << upper;
                    EXPECT_GT(rect.top(), over->geometry().bottom())
                        << describe(*widget, rect) << " is not below " << describe(*over, over->geometry());
                }
            }
        }
        above = &row;
    }
}

// Whether a control lies wholly over an empty group frame beside it, as the radio buttons lie
// over theirs.
bool liesOverFrame(const QWidget& widget, const QWidget& sibling)
{
    const auto* frame = qobject_cast<const QGroupBox*>(&sibling);
    return frame && frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty() &&
           frame->geometry().contains(widget.geometry());
}

// No shown control covers another one of its container, except the radio buttons, which lie
// over their frame.
TEST_F(PageLayout, NoControlCoversAnother)
{
    for (const char* page : {"TabSheet1", "TabSheet4"}) {
        child<QTabWidget>(window, "PageControl1")->setCurrentWidget(child(window, page));
        for (const char* parent : {"Panel6", "GroupBox3", "GroupBox7"}) {
            const QWidget* container = child(window, parent);
            ASSERT_TRUE(container) << parent;
            if (!container->isVisible())
                continue;
            QList<const QWidget*> shown;
            for (const QWidget* widget : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (widget->isVisible())
                    shown << widget;
            for (qsizetype i = 0; i < shown.size(); ++i)
                for (qsizetype j = i + 1; j < shown.size(); ++j) {
                    const QRect a = shown.at(i)->geometry();
                    const QRect b = shown.at(j)->geometry();
                    if (liesOverFrame(*shown.at(i), *shown.at(j)) || liesOverFrame(*shown.at(j), *shown.at(i)))
                        continue;
                    EXPECT_FALSE(a.intersects(b))
                        << describe(*shown.at(i), a) << " covers " << describe(*shown.at(j), b);
                }
        }
    }
    const auto* frame = child<QGroupBox>(window, "RadioGroup1");
    ASSERT_TRUE(frame);
    for (const char* name : {"RadioButton1", "RadioButton2"}) {
        const QWidget* button = child(window, name);
        ASSERT_TRUE(button) << name;
        EXPECT_TRUE(frame->geometry().contains(button->geometry())) << describe(*button, button->geometry());
    }
}

TEST(MainWindowLayout, ControlsStartInTheirStates)
{
    ScriptedDialogs dialogs;
    MainWindow window{testing::sharedInstallation().executable()};
    window.show();
    struct State {
        const char* name;
        bool enabled;
        bool shown; // on its page once the page is current
    };
    const State cases[] = {
        {"Button2", false, true}, {"Button1", false, false}, {"Button11", false, true}, {"Button17", true, false},
        {"Button5", true, false}, {"Button3", true, true},   {"Button16", true, true},
    };
    auto* pages = child<QTabWidget>(window, "PageControl1");
    for (const auto& [name, enabled, shown] : cases) {
        auto* widget = child(window, name);
        ASSERT_TRUE(widget) << name;
        for (int page = 0; page < pages->count(); ++page)
            if (pages->widget(page)->isAncestorOf(widget))
                pages->setCurrentIndex(page);
        EXPECT_EQ(widget->isEnabled(), enabled) << name;
        EXPECT_EQ(widget->isVisible(), shown) << name;
    }

    EXPECT_TRUE(child<QLineEdit>(window, "Edit1")->isReadOnly());
    EXPECT_TRUE(child<QLineEdit>(window, "Edit2")->isReadOnly());
    for (const char* name : {"DateTimePicker1", "DateTimePicker2", "DateTimePicker4", "DateTimePicker5"}) {
        auto* picker = child<QDateEdit>(window, name);
        ASSERT_TRUE(picker) << name;
        EXPECT_EQ(picker->displayFormat(), QStringLiteral("yyyy-MM-dd")) << name;
        EXPECT_TRUE(picker->calendarPopup()) << name;
    }
    auto* time = child<QTimeEdit>(window, "DateTimePicker3");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->displayFormat(), QStringLiteral("HH:mm:ss"));

    // The two radio buttons lie over the frame, not in it, and still exclude each other.
    auto* automatic = child<QRadioButton>(window, "RadioButton1");
    auto* manual = child<QRadioButton>(window, "RadioButton2");
    ASSERT_TRUE(automatic && manual);
    pages->setCurrentIndex(0);
    EXPECT_TRUE(automatic->isChecked());
    manual->click();
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_TRUE(manual->isChecked());
}

TEST(MainWindowLayout, EveryControlIsNamedForScreenReaders)
{
    MainWindow window{testing::sharedInstallation().executable()};
    const std::pair<const char*, const char*> buddies[] = {
        {"Label2", "DateTimePicker1"}, {"Label3", "DateTimePicker2"}, {"Label1", "Edit1"},  {"Label4", "Edit2"},
        {"Label13", "Edit10"},         {"Label11", "Edit8"},          {"Label12", "Edit9"},
    };
    for (const auto& [label, buddy] : buddies)
        EXPECT_EQ(child<QLabel>(window, label)->buddy(), child(window, buddy)) << label;

    int checked = 0;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        const bool isControl = qobject_cast<QLineEdit*>(control) || qobject_cast<QPlainTextEdit*>(control) ||
                               qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QAbstractButton*>(control);
        // Qt's own parts (the line edit inside a spin box, a tab bar's buttons) are named by their owner.
        if (!isControl || control->objectName().isEmpty() || control->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        ++checked;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_TRUE(accessible);
        EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty()) << control->objectName().toStdString();
    }
    EXPECT_GT(checked, 30);
    QAccessibleInterface* loginButton = QAccessible::queryAccessibleInterface(child(window, "ToolButton1"));
    EXPECT_EQ(loginButton->text(QAccessible::Name), QStringLiteral("登录注销"));
}

// After window creation: Timer1 is armed for start-up initialisation.
TEST(MainWindowShell, TimersHaveTheirIntervals)
{
    MainWindow window{testing::sharedInstallation().executable()};
    struct Timing {
        const char* name;
        int interval;
        bool active;
    };
    const Timing cases[] = {
        {"Timer1", 3000, true}, {"Timer2", 1000, true},     {"Timer3", 10000, false},
        {"Timer4", 5000, true}, {"Timer5", 1000000, false},
    };
    for (const auto& [name, interval, active] : cases) {
        auto* timer = child<QTimer>(window, name);
        ASSERT_TRUE(timer) << name;
        EXPECT_EQ(timer->interval(), interval) << name;
        EXPECT_EQ(timer->isActive(), active) << name;
    }
}

class PageActions : public ::testing::Test {
protected:
    PageActions()
        : pages(child<QTabWidget>(window, "PageControl1")),
          button3(child<QPushButton>(window, "Button3"), &QPushButton::clicked),
          button7(child<QPushButton>(window, "Button7"), &QPushButton::clicked),
          button6(child<QPushButton>(window, "Button6"), &QPushButton::clicked)
    {
    }

    void expectClicks(int onButton3, int onButton7, int onButton6)
    {
        EXPECT_EQ(button3.count(), onButton3);
        EXPECT_EQ(button7.count(), onButton7);
        EXPECT_EQ(button6.count(), onButton6);
    }

    ScriptedDialogs dialogs;
    MainWindow window{testing::sharedInstallation().executable()};
    QTabWidget* pages;
    QSignalSpy button3;
    QSignalSpy button7;
    QSignalSpy button6;
};

TEST_F(PageActions, FirstAppearanceShowsPageZeroOnce)
{
    expectClicks(0, 0, 0);
    window.show();
    expectClicks(1, 0, 0);
    window.hide();
    window.show();
    expectClicks(1, 0, 0);
}

TEST_F(PageActions, ToolbarButtonsTurnToTheirPages)
{
    window.show();
    const std::pair<const char*, int> cases[] = {
        {"ToolButton5", 1}, {"ToolButton6", 2}, {"ToolButton7", 3}, {"ToolButton4", 0}};
    for (const auto& [action, page] : cases) {
        child<QAction>(window, action)->trigger();
        EXPECT_EQ(pages->currentIndex(), page) << action;
    }
    expectClicks(2, 1, 1);
}

TEST_F(PageActions, EachPageRunsItsActionWhenItBecomesVisible)
{
    window.show();
    pages->setCurrentIndex(1);
    expectClicks(1, 1, 0);
    pages->setCurrentIndex(0);
    expectClicks(2, 1, 0);
    child<QAction>(window, "ToolButton4")->trigger(); // already shown
    expectClicks(2, 1, 0);
    pages->setCurrentIndex(3);
    expectClicks(2, 1, 0);
    pages->setCurrentIndex(2);
    expectClicks(2, 1, 1);
    // This installation has no database: the selection swallows its error, the register's and
    // the send log's reloads report theirs.
    EXPECT_EQ(dialogs.shown.size(), 2);
}

TEST(MainWindowShell, AFailingPageActionEndsInTheErrorBox)
{
    ScriptedDialogs dialogs;
    FailingRegisterWindow window;
    window.show();
    child<QAction>(window, "ToolButton5")->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("无法连接数据库."));
    EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(child<QTabWidget>(window, "PageControl1")->currentIndex(), 1);
}

void expectQuitQuestion(const ScriptedDialogs::Shown& box)
{
    EXPECT_EQ(box.caption, QStringLiteral("询问"));
    EXPECT_EQ(box.text, QStringLiteral("退出程序吗？"));
    EXPECT_EQ(box.icon, Dialogs::Icon::Question);
    EXPECT_EQ(box.buttons, Dialogs::Buttons::OkCancel);
}

TEST(MainWindowClosing, CancelKeepsTheWindowOpenAfterSavingTheLog)
{
    ScriptedDialogs dialogs;
    MainWindow window{testing::sharedInstallation().executable()};
    window.show();
    QSignalSpy saves(child<QPushButton>(window, "Button5"), &QPushButton::clicked);
    dialogs.answer(Dialogs::Answer::Cancel);

    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(saves.count(), 1);
    ASSERT_EQ(dialogs.shown.size(), 1);
    expectQuitQuestion(dialogs.shown[0]);
}

TEST(MainWindowClosing, OkClosesFromEveryRoute)
{
    for (const char* route : {"ToolButton2", "N2", "close box"}) {
        ScriptedDialogs dialogs;
        MainWindow window{testing::sharedInstallation().executable()};
        window.show();
        dialogs.answer(Dialogs::Answer::Ok);
        if (QAction* action = window.findChild<QAction*>(QString::fromLatin1(route)))
            action->trigger();
        else
            window.close();
        EXPECT_FALSE(window.isVisible()) << route;
        ASSERT_EQ(dialogs.shown.size(), 1) << route;
        expectQuitQuestion(dialogs.shown[0]);
    }
}

TEST(MainWindowClosing, AFailedLogSaveIsShownAndTheQuestionStillFollows)
{
    ScriptedDialogs dialogs;
    FailingSaveWindow window;
    window.show();
    dialogs.answer(Dialogs::Answer::Ok); // the error box
    dialogs.answer(Dialogs::Answer::Cancel);

    EXPECT_FALSE(window.close());
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("磁盘已满."));
    EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(dialogs.shown[0].buttons, Dialogs::Buttons::Ok);
    expectQuitQuestion(dialogs.shown[1]);
    EXPECT_TRUE(window.isVisible());
}

// A grid still shown when its data set is gone asks the dead object for its rows while the
// window hides it; under Windows such a call at exit can end in a crash report.
TEST(MainWindowClosing, NothingOfTheWindowOutlivesTheDataSetsItReads)
{
    ScriptedDialogs dialogs;
    auto window = std::make_unique<MainWindow>(testing::sharedInstallation().executable());
    window->show();

    // Everything below the window but its own layout, which reads no data.
    QList<QPointer<QObject>> tree;
    for (QObject* object : window->findChildren<QObject*>())
        if (object != window->layout())
            tree.append(object);
    ASSERT_GE(window->findChildren<DBGridEh*>().size(), 3);
    ASSERT_GE(window->findChildren<DataSetModel*>().size(), 3);

    const auto survivors = [&tree] {
        return std::count_if(tree.cbegin(), tree.cend(), [](const QPointer<QObject>& p) { return !p.isNull(); });
    };
    std::map<QString, long> survivorsAtEnd;
    const std::pair<const char*, QObject*> members[] = {{"ADOQuery1", &window->core().uploadQuery()},
                                                        {"ADOQuery2", &window->core().registerQuery()},
                                                        {"ADOQuery3", &window->core().sendLogQuery()},
                                                        {"ADOQuery4", &window->core().scratchQuery()},
                                                        {"ADOConnection1", &window->core().connection()}};
    for (const auto& [name, member] : members)
        QObject::connect(member, &QObject::destroyed,
                         [&, name = QString::fromLatin1(name)] { survivorsAtEnd[name] = survivors(); });

    window.reset();

    ASSERT_EQ(survivorsAtEnd.size(), std::size(members));
    for (const auto& [name, count] : survivorsAtEnd)
        EXPECT_EQ(count, 0) << "objects of the window still there when " << name.toStdString() << " went";
}

TEST(MainWindowShell, AboutBoxNamesTheProgramAndItsVersion)
{
    ScriptedDialogs dialogs;
    MainWindow window{testing::sharedInstallation().executable()};
    child<QAction>(window, "N6")->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1);
    const auto& box = dialogs.shown[0];
    EXPECT_EQ(box.caption, QStringLiteral("关于"));
    EXPECT_EQ(box.icon, Dialogs::Icon::Information);
    EXPECT_EQ(box.buttons, Dialogs::Buttons::Ok);
    EXPECT_TRUE(box.text.contains(QStringLiteral("dezaviz"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral(TEVROK_VERSION))) << box.text.toStdString();
}

// 在线升级 without an update server: one Chinese box, and the progress bar gone by the time it
// shows, so that the bar covers the schedule's status panel neither then nor after a resize.
TEST(MainWindowShell, OnlineUpdateWithoutServerSaysSoAndTakesTheBarAway)
{
    const testing::TestInstallation installation;
    testing::LoopbackServer server;
    server.start();
    const std::string url = server.url("/tumbel/Tevrok.exe");
    server.stop();
    installation.write(QStringLiteral("tumbel.ini"), QByteArray("[tevrok]\r\nupdateurl=") + url.c_str() + "\r\n");
    ScriptedDialogs dialogs;
    MainWindow window{installation.executable()};
    window.show();
    auto* bar = child<QProgressBar>(window, "ProgressBar1");
    ASSERT_TRUE(bar);
    bool barVisibleWithBox = true;
    dialogs.whileShown = [&](const ScriptedDialogs::Shown&) { barVisibleWithBox = bar->isVisible(); };
    const qsizetype before = dialogs.shown.size();

    child<QAction>(window, "N14")->trigger();

    ASSERT_EQ(dialogs.shown.size(), before + 1);
    const auto& box = dialogs.shown.back();
    EXPECT_EQ(box.caption, QStringLiteral("错误信息"));
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("下载更新失败，程序没有更新。"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("：连接被拒绝"))) << box.text.toStdString();
    EXPECT_FALSE(barVisibleWithBox);
    window.resize(window.width() + 200, window.height() + 100);
    QApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
}

} // namespace
} // namespace tevrok
