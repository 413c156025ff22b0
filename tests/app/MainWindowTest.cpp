/*
 * Checks the main window as a finished tree of Qt widgets: captions, geometry, start states, page
 * actions, timers, closing and the update download. Widgets are found by object name and compared
 * with tables of expected values, and helper functions measure rectangles and count dark pixels to
 * tell whether a text is cut. Where boxes may appear, a ScriptedDialogs object is created before
 * the window; it takes queued answers and records what was shown. The shared installation has no
 * database, so selections and reloads fail there, and several tests count on exactly that.
 */
#include "app/MainWindow.h"
#include "app/StatusPanels.h"
#include "app/WindowAssembly.h"
#include "core/ProgramCore.h"
#include "schedule/ScheduleWatch.h"

#include "TestInstallation.h"
#include "WindowChild.h"
#include "data/DataSetModel.h"
#include "fixtures/LoopbackServer.h"
#include "fixtures/RawAnswerServer.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/WidgetNames.h"
#include "log/ActivityLog.h"
#include "widgets/DataGrid.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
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
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace names = tevrok::testing::names;

namespace tevrok {
namespace {

using testing::child;
using testing::ScriptedDialogs;

// The caption a user sees on any captioned widget of the window.
QString captionOf(const MainWindow& window, const char* name)
{
    // The search is for plain QObjects because captions belong to actions and menus as well as to
    // widgets. A toolbar name belongs to an action and to its button alike; whichever is met first
    // gives the text.
    QObject* object = window.findChild<QObject*>(QString::fromLatin1(name), Qt::FindChildrenRecursively);
    // findChild looks only at descendants, so the window itself is recognised by its own object
    // name.
    if (QString::fromLatin1(name) == window.objectName())
        return window.windowTitle();
    if (auto* action = qobject_cast<QAction*>(object))
        return action->text();
    if (auto* menu = qobject_cast<QMenu*>(object))
        return menu->title();
    // QAbstractButton covers push buttons, radio buttons, check boxes and tool buttons in one
    // cast.
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(object))
        return label->text();
    if (auto* box = qobject_cast<QGroupBox*>(object))
        return box->title();
    // A page lies in its tab's scroll area.
    if (auto* pages = window.findChild<QTabWidget*>(names::pages); object && pages) {
        // The tab widget's own pages are the scroll areas, so the page is found by looking at what
        // each area holds, and its index then gives the tab's text.
        for (int index = 0; index < pages->count(); ++index) {
            const auto* scroll = qobject_cast<const QScrollArea*>(pages->widget(index));
            if (scroll && scroll->widget() == object)
                return pages->tabText(index);
        }
    }
    // Reached for an unknown name and for an object without a caption. The failure is recorded,
    // but the caller goes on with an empty string and can report the remaining names.
    ADD_FAILURE() << "no captioned widget named " << name;
    return {};
}

// Turns a menu or toolbar into a list of names that shows content and order in one comparison:
// separators become "-", and an action that opens a menu is listed under that menu's object name.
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
    // The error box shows this message with a full stop added, as "磁盘已满.".
    void saveLog() override { throw std::runtime_error("磁盘已满"); }
};
// Replaces the reload that the register page starts when it comes to the front, so that turning to
// this page is enough to raise the error.
class FailingRegisterWindow : public MainWindow {
public:
    FailingRegisterWindow() : MainWindow(testing::sharedInstallation().executable()) {}
    void refreshRegister() override { throw std::runtime_error("无法连接数据库"); }
};

// The window is never shown here: the captions have to be right from construction on.
TEST(MainWindowLayout, ComponentsCarryTheirExactCaptions)
{
    MainWindow window{testing::sharedInstallation().executable()};
    // The comparison is exact to the character: 帮助 ends in a space, and two different buttons both
    // read 单次发送.
    const std::pair<const char*, const char*> cases[] = {
        {names::MainWindow, "dezaviz"},
        {names::logInTool, "登录注销"},
        {names::uploadPageTool, "信息上报"},
        {names::registerPageTool, "用户信息"},
        {names::sendLogPageTool, "报送记录"},
        {names::settingsPageTool, "基础信息"},
        {names::closeTool, "关闭系统"},
        {names::fileMenu, "文件"},
        {names::logInAction, "登录"},
        {names::desktopShortcutAction, "桌面快捷方式"},
        {names::quitAction, "退出"},
        {names::viewMenu, "视图"},
        {names::helpMenu, "帮助 "},
        {names::onlineUpdateAction, "在线升级"},
        {names::aboutAction, "关于"},
        {names::uploadPage, "信息上报"},
        {names::registerPage, "用户信息"},
        {names::sendLogPage, "报送记录"},
        {names::settingsPage, "基础信息"},
        {names::logGroup, "信息记录"},
        {names::saveLogButton, "保存日志"},
        {names::modeGroup, "选项"},
        {names::automaticMode, "自动"},
        {names::manualMode, "手动"},
        {names::dateRangeGroup, "日期区间"},
        {names::startLabel, "开始："},
        {names::endLabel, "结束："},
        {names::selectButton, "组织数据"},
        {names::singleSendButton, "单次发送"},
        {names::continuousSendButton, "连续发送"},
        {names::exportUploadButton, "导出信息"},
        {names::sendCurrentButton, "单次发送"},
        {names::uploadListGroup, "用水信息"},
        {names::refreshRegisterButton, "刷新列表"},
        {names::refreshSendLogButton, "刷新显示"},
        {names::settingsGroup, "基本设置"},
        {names::reportingAddressLabel, "报送地址："},
        {names::apiKeyLabel, "APIkey："},
        {names::companyCodeLabel, "企业编码："},
        {names::companyCodeHint, "（4位数字）"},
        {names::dailyUploadSwitch, "启用定时发送"},
        {names::saveSettingsButton, "保存设置"},
        {names::plainTextLabel, "加密原文:"},
        {names::encodedTextLabel, "密文："},
        {names::encodeButton, "加密"},
        {names::decodeButton, "解密"},
    };
    for (const auto& [name, caption] : cases)
        EXPECT_EQ(captionOf(window, name), QString::fromUtf8(caption)) << name;
}

TEST(MainWindowLayout, ToolbarAndMenusListTheirCommandsInOrder)
{
    MainWindow window{testing::sharedInstallation().executable()};
    auto* toolBar = child<QToolBar>(window, names::toolBar);
    // A null pointer ends the test here, before the lines below use it.
    ASSERT_TRUE(toolBar);
    EXPECT_EQ(actionNames(toolBar->actions()),
              QStringList({names::logInTool, names::uploadPageTool, names::registerPageTool, "-",
                           names::sendLogPageTool, names::settingsPageTool, "-", names::closeTool}));
    EXPECT_FALSE(toolBar->isMovable());
    for (const char* name : {names::logInTool, names::uploadPageTool, names::registerPageTool, names::sendLogPageTool,
                             names::settingsPageTool, names::closeTool}) {
        auto* button = child<QToolButton>(window, name);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->width(), 71) << name;
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << name;
        // An icon doesn't scale a smaller image up, so a pixmap of the full 64 x 64 shows that the
        // icon holds an image at least that large, though the toolbar draws it at 32 x 32.
        EXPECT_EQ(button->defaultAction()->icon().pixmap(64, 64).size(), QSize(64, 64)) << name;
    }

    auto* menuBar = child<QMenuBar>(window, names::menuBar);
    ASSERT_TRUE(menuBar);
    // The bar found by name must be the one installed in the window. QMainWindow::menuBar() makes
    // an empty bar when none is set, so the two pointers are compared.
    EXPECT_EQ(window.menuBar(), menuBar);
    EXPECT_EQ(actionNames(menuBar->actions()), QStringList({names::fileMenu, names::viewMenu, names::helpMenu}));
    EXPECT_EQ(actionNames(child<QMenu>(window, names::fileMenu)->actions()),
              QStringList({names::logInAction, names::desktopShortcutAction, "-", names::quitAction}));
    // The view menu holds nothing but a separator.
    EXPECT_EQ(actionNames(child<QMenu>(window, names::viewMenu)->actions()), QStringList({"-"}));
    EXPECT_EQ(actionNames(child<QMenu>(window, names::helpMenu)->actions()),
              QStringList({names::onlineUpdateAction, "-", names::aboutAction}));
}

// A widget's rectangle in the coordinates of a widget that holds it.
QRect rectIn(const QWidget& outer, const QWidget& widget)
{
    // mapTo needs outer to be an ancestor of widget. Only the corner is translated; the size is
    // the same in both coordinate systems.
    return {widget.mapTo(&outer, QPoint(0, 0)), widget.size()};
}

// Pixels of dark text in a widget as it is drawn at its size.
int inkOf(QWidget& widget)
{
    // grab draws the widget and its children into a pixmap at the present size, so what the widget
    // itself cuts off is absent from the image as well.
    const QImage image = widget.grab().toImage();
    int count = 0;
    // qGray runs from 0 for black to 255 for white, and values below 100 count as ink. Light
    // backgrounds and greyed captions stay out, and an empty image gives 0.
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

// Draws the widget twice, first at its placed size and then with 100 pixels more width and 40 more
// height: a label of 60 x 17 is drawn again at 160 x 57. Equal counts mean that nothing was cut.
// The widget gets its limits and its place back before the function returns.
WidgetInk inkOfWidget(QWidget& widget)
{
    const QRect placed = widget.geometry();
    const QSize minimum = widget.minimumSize();
    const QSize maximum = widget.maximumSize();
    WidgetInk ink;
    ink.shown = inkOf(widget);
    // The limits have to go before the resize. A widget's size is held between its minimum and
    // maximum, so a control of fixed size would not grow, and the two counts would agree even for
    // a cut text.
    widget.setMinimumSize(0, 0);
    widget.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget.resize(placed.size() + QSize(100, 40));
    ink.whole = inkOf(widget);
    // The geometry is restored last, because putting the limits back can itself resize the widget.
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
        // Both directions have to suffice: a button of 75 x 25 with a hint of 80 x 25 fails on its
        // width alone.
        if (widget.width() >= needed.width() && widget.height() >= needed.height())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "its caption needs " << needed.width() << " x " << needed.height();
    }
    // Resizes and restores the widget, so it is called once and both counts are kept for the
    // checks and the message.
    const WidgetInk ink = inkOfWidget(widget);
    // The edits are empty until the settings are read; every other control has a text.
    if (ink.whole == 0 && !qobject_cast<QLineEdit*>(&widget))
        return ::testing::AssertionFailure() << "it shows no text";
    // Any difference fails, in either direction, since the same text drawn whole twice gives the
    // same number of dark pixels.
    if (ink.shown != ink.whole)
        return ::testing::AssertionFailure()
               << "its text is cut: " << ink.shown << " of " << ink.whole << " dark pixels shown";
    return ::testing::AssertionSuccess();
}

// The rectangle is passed separately so that the caller chooses the coordinates: the window's in
// the region test, the container's in the page tests.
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

// Follows the regions down the window and then checks the parts inside them, from the toolbar's
// buttons to the panels of the status bar.
TEST(MainWindowLayout, RegionsStackFromTopToBottom)
{
    ScriptedDialogs dialogs;
    MainWindow window{testing::sharedInstallation().executable()};
    window.show();

    auto* menuBar = child<QMenuBar>(window, names::menuBar);
    auto* toolBar = child<QToolBar>(window, names::toolBar);
    auto* banner = child<QWidget>(window, names::bannerPanel);
    auto* image = child<QLabel>(window, names::banner);
    auto* splitter = child<QSplitter>(window, names::pagesAndLog);
    auto* pages = child<QTabWidget>(window, names::pages);
    auto* logPanel = child<QWidget>(window, names::logPanel);
    auto* statusBar = child<QStatusBar>(window, names::statusBar);
    ASSERT_TRUE(menuBar && toolBar && banner && image && splitter && pages && logPanel && statusBar);

    // The menu bar's height depends on style and font, so it is added to the fixed 681 pixels:
    // with a bar of 22 pixels the window is 1017 x 703.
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
    // The pages and the log panel are listed in place of the splitter that holds them, so the list
    // covers the window's height except for the splitter's handle.
    const QWidget* regions[] = {menuBar, toolBar, banner, pages, logPanel, statusBar};
    // The row on which the next region has to begin. QRect::bottom() is the last row inside a
    // rectangle, hence the + 1 below: a menu bar from row 0 with a height of 22 ends on row 21,
    // and the toolbar must start on row 22.
    int top = 0;
    for (const QWidget* region : regions) {
        // Taken in window coordinates, because the pages and the log panel are children of the
        // splitter and their own geometry is relative to it.
        const QRect rect = rectIn(window, *region);
        if (region == logPanel)
            top += splitter->handleWidth();
        EXPECT_EQ(rect.top(), top) << describe(*region, rect);
        EXPECT_EQ(rect.left(), 0) << describe(*region, rect);
        EXPECT_EQ(rect.width(), window.width()) << describe(*region, rect);
        // A region of no height would fit into the chain without a gap, so it has to be ruled out
        // separately.
        EXPECT_GT(rect.height(), 0) << describe(*region, rect);
        top = rect.bottom() + 1;
    }
    // After the status bar the running edge has to meet the window's height, or there is empty
    // room at the bottom.
    EXPECT_EQ(top, window.height());
    EXPECT_EQ(logPanel->height(), 195);
    EXPECT_EQ(statusBar->height(), 19);

    // The toolbar holds its buttons whole: the image and the caption under it.
    EXPECT_EQ(toolBar->iconSize(), QSize(32, 32));
    // The search also finds QToolBar's own extension button, which stays hidden as long as all the
    // commands fit; hidden buttons are passed over.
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

    auto* memo = child<QPlainTextEdit>(window, names::logView);
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->parentWidget(), child<QGroupBox>(window, names::logGroup));
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Without a database the first selection failed, and the result panel says why with a long
    // text, for which the schedule's panels give up their room; an empty one gives it back.
    EXPECT_TRUE(window.statusPanels().resultText().startsWith(QStringLiteral("组织数据失败：")));
    // The widths below hold only while the result text is empty, so the failure message is cleared
    // first.
    window.statusPanels().showProgress(QString());
    // The panels' object name is a pattern that arg completes with the index: 0 and 1 are 400
    // pixels wide, 2 is 100.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window.findChild<QLabel*>(QString::fromLatin1(names::statusPanelN).arg(i))->width(),
                  (i < 2 ? 400 : 100))
            << i;
    window.statusPanels().setText(1, QStringLiteral("已连接"));
    EXPECT_EQ(window.statusPanels().text(1), QStringLiteral("已连接"));
    // Valid indexes are 0 to 2. One past the end and a negative one have to throw, both for
    // writing and for reading.
    EXPECT_THROW(window.statusPanels().setText(3, {}), std::out_of_range);
    EXPECT_THROW(window.statusPanels().text(-1), std::out_of_range);

    auto* progress = child<QProgressBar>(window, names::progressBar);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->parentWidget(), statusBar);
    EXPECT_EQ(progress->height(), 17);
    // The bar has its place in the status bar from the start but stays hidden; the update tests
    // below follow it through a download.
    EXPECT_FALSE(progress->isVisible());
}

// The controls of the upload page's top panel and of the settings page, in the rows the form
// places them in, each row from left to right and the rows of one container from top to bottom.
struct ControlRow {
    // The object name of the container that is the direct parent of each control in names.
    const char* parent;
    std::vector<const char*> names;
};
// Rows of one container have to stand together, upper row first: the order test compares a row
// only with the entry just before it, and only if both name the same parent. A row moved elsewhere
// in the table would lose that check.
const ControlRow pageRows[] = {
    {names::uploadControls,
     {names::modeGroup, names::dateRangeGroup, names::selectButton, names::singleSendButton,
      names::continuousSendButton, names::exportUploadButton}},
    {names::dateRangeGroup, {names::startLabel, names::startDate, names::endLabel, names::endDate}},
    {names::settingsGroup, {names::reportingAddressLabel, names::reportingAddressEdit}},
    {names::settingsGroup, {names::apiKeyLabel, names::apiKeyEdit}},
    {names::settingsGroup, {names::companyCodeLabel, names::companyCodeEdit, names::companyCodeHint}},
    {names::settingsGroup, {names::dailyUploadSwitch, names::dailyUploadTime, names::saveSettingsButton}},
    {names::settingsGroup,
     {names::plainTextLabel, names::plainTextEdit, names::encodedTextLabel, names::encodedTextEdit}},
    {names::settingsGroup, {names::encodeButton}},
};

// The window shown with the settings page laid out as well as the upload page.
class PageLayout : public ::testing::Test {
protected:
    // A page that has not been in front may not have its final layout. The settings page is
    // therefore brought up once and its events are handled, and then the upload page returns to
    // the front for the tests.
    void SetUp() override
    {
        window.show();
        auto* pages = child<QTabWidget>(window, names::pages);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on the
        // tab widget being there.
        ASSERT_TRUE(pages);
        pages->setCurrentIndex(3);
        QApplication::processEvents();
        pages->setCurrentIndex(0);
        QApplication::processEvents();
    }
    // Declared before the window, so it is in place for boxes raised while the window is built and
    // is destroyed after the window.
    ScriptedDialogs dialogs;
    MainWindow window{testing::sharedInstallation().executable()};
};

TEST_F(PageLayout, ControlsSitOnTheirContainers)
{
    // Holds what the row table leaves out: the panels themselves, the two radio buttons, which
    // belong to the panel and not to the frame around them, and two buttons that are hidden at the
    // start.
    const std::pair<const char*, const char*> parents[] = {
        {names::uploadControls, names::uploadPage},  {names::automaticMode, names::uploadControls},
        {names::manualMode, names::uploadControls},  {names::sendCurrentButton, names::uploadControls},
        {names::settingsGroup, names::settingsPage}, {names::decodeButton, names::settingsGroup},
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
    auto* panel = child(window, names::uploadControls);
    // Only the width is compared; the panel's height is its own.
    EXPECT_EQ(panel->width(), panel->parentWidget()->width());
}

TEST_F(PageLayout, EveryCaptionAndValueShowsWhole)
{
    auto* pages = child<QTabWidget>(window, names::pages);
    // Brings the page that holds the widget to the front before measuring it, so that the size
    // measured is the one its page gives it.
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
            // A widget is drawn on its own when its ink is counted, so a part that the container
            // cuts off would go unnoticed there. The rectangle is therefore held against the
            // parent as well.
            EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry()))
                << describe(*widget, widget->geometry()) << " is cut by its container";
        }
    }
    // The radio buttons are not in the row table, because they share their place with the frame
    // there.
    for (const char* name : {names::automaticMode, names::manualMode}) {
        QWidget* widget = child(window, name);
        ASSERT_TRUE(widget) << name;
        expectShownWhole(*widget);
    }
}

TEST_F(PageLayout, RowsRunLeftToRightAndTopToBottom)
{
    // The previous entry of the table, null for the first one. It points into the constant array
    // and so stays valid from one pass to the next.
    const ControlRow* above = nullptr;
    for (const ControlRow& row : pageRows) {
        const QWidget* previous = nullptr;
        for (const char* name : row.names) {
            const QWidget* widget = child(window, name);
            ASSERT_TRUE(widget) << name;
            const QRect rect = widget->geometry();
            if (previous) {
                const QRect left = previous->geometry();
                // right() is the last column inside a rectangle, so a strictly greater left edge
                // means no shared column: a control at 10 with a width of 50 ends at 59, and the
                // next may start at 60.
                EXPECT_GT(rect.left(), left.right())
                    << describe(*widget, rect) << " after " << describe(*previous, left);
                // Two spans overlap when each begins no later than the other ends: rows 10 to 30
                // and 25 to 45 do, rows 10 to 30 and 31 to 50 don't. Controls of different height
                // thus count as one row without sharing a top edge.
                EXPECT_TRUE(rect.top() <= left.bottom() && left.top() <= rect.bottom())
                    << describe(*widget, rect) << " is not on the row of " << describe(*previous, left);
            }
            previous = widget;
            // The string_view makes this a comparison of characters; two const char pointers would
            // be compared by address.
            if (above && std::string_view(above->parent) == row.parent) {
                for (const char* upper : above->names) {
                    const QWidget* over = child(window, upper);
                    ASSERT_TRUE(over) << upper;
                    // Each control is held against every control of the row above, so the lowest
                    // edge up there is the limit for the whole row.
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
    // The cast gives null for a sibling of another kind, and the function then returns false.
    const auto* frame = qobject_cast<const QGroupBox*>(&sibling);
    // A frame with child widgets of its own doesn't count, so the date range and settings groups
    // get no exemption and a control lying over them is still reported.
    return frame && frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty() &&
           frame->geometry().contains(widget.geometry());
}

// No shown control covers another one of its container, except the radio buttons, which lie
// over their frame.
TEST_F(PageLayout, NoControlCoversAnother)
{
    for (const char* page : {names::uploadPage, names::settingsPage}) {
        child<QTabWidget>(window, names::pages)->setCurrentWidget(child(window, page));
        for (const char* parent : {names::uploadControls, names::dateRangeGroup, names::settingsGroup}) {
            const QWidget* container = child(window, parent);
            ASSERT_TRUE(container) << parent;
            if (!container->isVisible())
                continue;
            QList<const QWidget*> shown;
            for (const QWidget* widget : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (widget->isVisible())
                    shown << widget;
            // Starting j after i looks at each pair once and never holds a control against itself:
            // six controls make 15 pairs.
            for (qsizetype i = 0; i < shown.size(); ++i)
                for (qsizetype j = i + 1; j < shown.size(); ++j) {
                    const QRect a = shown.at(i)->geometry();
                    const QRect b = shown.at(j)->geometry();
                    // The exemption has a direction, control over frame, and the list doesn't say
                    // which of the two is the frame, so both directions are asked.
                    if (liesOverFrame(*shown.at(i), *shown.at(j)) || liesOverFrame(*shown.at(j), *shown.at(i)))
                        continue;
                    EXPECT_FALSE(a.intersects(b))
                        << describe(*shown.at(i), a) << " covers " << describe(*shown.at(j), b);
                }
        }
    }
    // The loop above would also pass if a radio button stood completely beside the frame. This
    // part demands that both lie inside it.
    const auto* frame = child<QGroupBox>(window, names::modeGroup);
    ASSERT_TRUE(frame);
    for (const char* name : {names::automaticMode, names::manualMode}) {
        const QWidget* button = child(window, name);
        ASSERT_TRUE(button) << name;
        EXPECT_TRUE(frame->geometry().contains(button->geometry())) << describe(*button, button->geometry());
    }
}

// The room of a 1366 x 768 laptop at 125 %, maximised: 1093 x 543 pixels of the window's own
// below its title bar. The log panel yields first, down to two lines, so that every command of
// every page stays in view; a smaller window still, and the pages scroll. With room again the
// log panel has its height back.
TEST(MainWindowLayout, OnASmallWindowTheLogPanelYieldsFirstAndThenThePagesScroll)
{
    ScriptedDialogs dialogs;
    MainWindow window{testing::sharedInstallation().executable()};
    window.show();
    auto* pages = child<QTabWidget>(window, names::pages);
    auto* logPanel = child<QWidget>(window, names::logPanel);
    auto* logView = child<QPlainTextEdit>(window, names::logView);
    // Layouts are recalculated through posted events, and handling one can post another, so the
    // queue is worked through three times before anything is measured.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    // Every button of every page, where it is shown, lies within its page's visible part.
    const auto buttonsOutOfView = [&] {
        QStringList out;
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            settle();
            auto* scroll = qobject_cast<QScrollArea*>(pages->widget(page));
            for (QPushButton* button : scroll->widget()->findChildren<QPushButton*>()) {
                // isVisibleTo tells whether the button would show if the page did, so buttons
                // hidden on purpose are left out without depending on the window's state.
                if (!button->isVisibleTo(scroll->widget()))
                    continue;
                // Mapped to the viewport, so the page's scroll position is included and a button
                // scrolled out of sight counts as out of view.
                const QRect shown(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
                if (!scroll->viewport()->rect().contains(shown))
                    out << button->text();
            }
        }
        // The upload page is put back in front, so the later steps don't depend on which page was
        // looked at last.
        pages->setCurrentIndex(0);
        return out;
    };

    window.resize(1093, 543);
    settle();
    EXPECT_LT(logPanel->height(), 195);
    // The viewport is measured, not the whole edit: the frame and the scroll bars, which are
    // always on, take room that shows no text.
    EXPECT_GE(logView->viewport()->height(), 2 * logView->fontMetrics().lineSpacing());
    EXPECT_EQ(buttonsOutOfView(), QStringList());

    // The window's size at the start, at which the log panel must have its 195 pixels again.
    window.resize(1017, 681 + child<QMenuBar>(window, names::menuBar)->height());
    settle();
    EXPECT_EQ(logPanel->height(), 195);

    // With 123 pixels less height than in the first step, the log panel is down to its smallest
    // size and the pages have to give way too.
    window.resize(1093, 420);
    settle();
    EXPECT_EQ(logPanel->height(), logPanel->minimumSizeHint().height());
    pages->setCurrentIndex(1);
    settle();
    // A scroll range above 0 means that the page is taller than the part of it that can be seen.
    EXPECT_GT(qobject_cast<QScrollArea*>(pages->currentWidget())->verticalScrollBar()->maximum(), 0)
        << "the register page does not scroll";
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
    // The two flags are independent: the decode button is enabled but hidden, the continuous send
    // button is visible but disabled.
    const State cases[] = {
        {names::continuousSendButton, false, true}, {names::sendCurrentButton, false, false},
        {names::saveSettingsButton, false, true},   {names::decodeButton, true, false},
        {names::saveLogButton, true, false},        {names::selectButton, true, true},
        {names::encodeButton, true, true},
    };
    auto* pages = child<QTabWidget>(window, names::pages);
    for (const auto& [name, enabled, shown] : cases) {
        auto* widget = child(window, name);
        ASSERT_TRUE(widget) << name;
        // isVisible is false for controls on a page behind another, so the control's own page is
        // brought to the front before the flag is read.
        for (int page = 0; page < pages->count(); ++page)
            if (pages->widget(page)->isAncestorOf(widget))
                pages->setCurrentIndex(page);
        EXPECT_EQ(widget->isEnabled(), enabled) << name;
        EXPECT_EQ(widget->isVisible(), shown) << name;
    }

    EXPECT_TRUE(child<QLineEdit>(window, names::reportingAddressEdit)->isReadOnly());
    EXPECT_TRUE(child<QLineEdit>(window, names::apiKeyEdit)->isReadOnly());
    for (const char* name : {names::startDate, names::endDate, names::fromDate, names::toDate}) {
        auto* picker = child<QDateEdit>(window, name);
        ASSERT_TRUE(picker) << name;
        EXPECT_EQ(picker->displayFormat(), QStringLiteral("yyyy-MM-dd")) << name;
        EXPECT_TRUE(picker->calendarPopup()) << name;
    }
    auto* time = child<QTimeEdit>(window, names::dailyUploadTime);
    ASSERT_TRUE(time);
    EXPECT_EQ(time->displayFormat(), QStringLiteral("HH:mm:ss"));

    // The two radio buttons lie over the frame, not in it, and still exclude each other.
    auto* automatic = child<QRadioButton>(window, names::automaticMode);
    auto* manual = child<QRadioButton>(window, names::manualMode);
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
    // A label's buddy is the control it describes; Qt takes the control's accessible name from the
    // label when the control has none of its own.
    const std::pair<const char*, const char*> buddies[] = {
        {names::startLabel, names::startDate},
        {names::endLabel, names::endDate},
        {names::reportingAddressLabel, names::reportingAddressEdit},
        {names::apiKeyLabel, names::apiKeyEdit},
        {names::companyCodeLabel, names::companyCodeEdit},
        {names::plainTextLabel, names::plainTextEdit},
        {names::encodedTextLabel, names::encodedTextEdit},
    };
    for (const auto& [label, buddy] : buddies)
        EXPECT_EQ(child<QLabel>(window, label)->buddy(), child(window, buddy)) << label;

    int checked = 0;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        // QAbstractSpinBox takes in the date and time pickers, QAbstractButton the tool, push and
        // radio buttons and the check boxes.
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
    // The loop passes over what it doesn't recognise, so a lower limit on the count keeps the test
    // from passing on an almost empty tree.
    EXPECT_GT(checked, 30);
    QAccessibleInterface* loginButton = QAccessible::queryAccessibleInterface(child(window, names::logInTool));
    EXPECT_EQ(loginButton->text(QAccessible::Name), QStringLiteral("登录注销"));
}

// After window creation: the initialisation timer is armed for start-up initialisation.
TEST(MainWindowShell, TimersHaveTheirIntervals)
{
    // No events are handled between construction and the checks, so no timer can fire and change a
    // state in between.
    MainWindow window{testing::sharedInstallation().executable()};
    struct Timing {
        const char* name;
        int interval;
        bool active;
    };
    // Intervals are in milliseconds: initialisation is due 3 seconds after creation, and the idle
    // timer's 1000000 are 16 minutes and 40 seconds.
    const Timing cases[] = {
        {names::initialisationTimer, 3000, true}, {names::everySecondTimer, 1000, true},
        {names::uploadTrigger, 10000, false},     {names::autoSaveTimer, 5000, true},
        {names::idleCloseTimer, 1000000, false},
    };
    // The upload trigger is the schedule's own.
    QTimer& trigger = window.assembly().schedule().uploadTrigger();
    for (const auto& [name, interval, active] : cases) {
        // The trigger is recognised by its own object name and taken from the schedule; the others
        // are looked up below the window.
        auto* timer = trigger.objectName() == QLatin1String(name) ? &trigger : child<QTimer>(window, name);
        ASSERT_TRUE(timer) << name;
        EXPECT_EQ(timer->interval(), interval) << name;
        EXPECT_EQ(timer->isActive(), active) << name;
    }
}

// Page actions are observed through buttons: a page that comes to the front clicks its select or
// refresh button, so counting the clicked signals counts the runs.
class PageActions : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so the window is complete before
    // the tab widget and the buttons are looked up in it.
    PageActions()
        : pages(child<QTabWidget>(window, names::pages)),
          selectClicks(child<QPushButton>(window, names::selectButton), &QPushButton::clicked),
          registerRefreshClicks(child<QPushButton>(window, names::refreshRegisterButton), &QPushButton::clicked),
          sendLogRefreshClicks(child<QPushButton>(window, names::refreshSendLogButton), &QPushButton::clicked)
    {
    }

    // The arguments are totals since the window was built, not the clicks since the last call.
    void expectClicks(int selections, int registerRefreshes, int sendLogRefreshes)
    {
        EXPECT_EQ(selectClicks.count(), selections);
        EXPECT_EQ(registerRefreshClicks.count(), registerRefreshes);
        EXPECT_EQ(sendLogRefreshClicks.count(), sendLogRefreshes);
    }

    ScriptedDialogs dialogs;
    MainWindow window{testing::sharedInstallation().executable()};
    QTabWidget* pages;
    QSignalSpy selectClicks;
    QSignalSpy registerRefreshClicks;
    QSignalSpy sendLogRefreshClicks;
};

TEST_F(PageActions, FirstAppearanceShowsPageZeroOnce)
{
    // Building the window must not start a selection; it waits for the first appearance.
    expectClicks(0, 0, 0);
    window.show();
    expectClicks(1, 0, 0);
    window.hide();
    window.show();
    // Hiding the window and showing it again is not a first appearance, so the count stays at one.
    expectClicks(1, 0, 0);
}

TEST_F(PageActions, ToolbarButtonsTurnToTheirPages)
{
    window.show();
    // The upload page comes last because it is in front at the start: triggering its command first
    // would change nothing.
    const std::pair<const char*, int> cases[] = {{names::registerPageTool, 1},
                                                 {names::sendLogPageTool, 2},
                                                 {names::settingsPageTool, 3},
                                                 {names::uploadPageTool, 0}};
    for (const auto& [action, page] : cases) {
        child<QAction>(window, action)->trigger();
        EXPECT_EQ(pages->currentIndex(), page) << action;
    }
    // Two selections, one from the first appearance and one from the return to page 0. The
    // settings page adds none.
    expectClicks(2, 1, 1);
}

// The keys are shown where the mouse goes: the toolbar buttons' and the tabs' tooltips name
// them, and they do what the tooltips say.
TEST_F(PageActions, ToolbarButtonsAndTabsNameTheirKeys)
{
    window.show();
    // Shortcuts are delivered only in the active window, so it is activated, and the next line
    // waits until that has taken effect.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const struct {
        const char* tool;
        const char* toolTip;
        int page; // -1: no page of its own
        Qt::Key key;
    } cases[] = {
        {names::registerPageTool, "用户信息（Ctrl+2）", 1, Qt::Key_2},
        {names::sendLogPageTool, "报送记录（Ctrl+3）", 2, Qt::Key_3},
        {names::settingsPageTool, "基础信息（Ctrl+4）", 3, Qt::Key_4},
        {names::uploadPageTool, "信息上报（Ctrl+1）", 0, Qt::Key_1},
        {names::logInTool, "登录注销（Ctrl+L）", -1, Qt::Key_unknown},
        {names::closeTool, "关闭系统（Ctrl+Q）", -1, Qt::Key_unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        EXPECT_EQ(child<QAction>(window, c.tool)->toolTip(), QString::fromUtf8(c.toolTip));
        // For the two commands without a page only the tooltip is checked; their keys are not
        // pressed.
        if (c.page < 0)
            continue;
        EXPECT_EQ(pages->tabToolTip(c.page), QString::fromUtf8(c.toolTip));
        // The key goes to the window itself, whatever control has the focus. The order of the
        // cases makes every key change the page: from 0 to 1, 2, 3 and back to 0.
        QTest::keyClick(&window, c.key, Qt::ControlModifier);
        EXPECT_EQ(pages->currentIndex(), c.page);
    }
}

TEST_F(PageActions, EachPageRunsItsActionWhenItBecomesVisible)
{
    window.show();
    pages->setCurrentIndex(1);
    expectClicks(1, 1, 0);
    pages->setCurrentIndex(0);
    expectClicks(2, 1, 0);
    child<QAction>(window, names::uploadPageTool)->trigger(); // already shown
    expectClicks(2, 1, 0);
    // The settings page has no action of its own, so all three counts stay as they were.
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
    child<QAction>(window, names::registerPageTool)->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("无法连接数据库."));
    EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Error);
    // The page stays in front although its action failed.
    EXPECT_EQ(child<QTabWidget>(window, names::pages)->currentIndex(), 1);
}

// Holds the question to its four parts in one place, since each way of closing has to ask the same
// one.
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
    // Closing saves the log through the save button, so a click on it is the trace that the save
    // leaves.
    QSignalSpy saves(child<QPushButton>(window, names::saveLogButton), &QPushButton::clicked);
    // The answer has to be queued before close(), which shows the question and takes the answer
    // before it returns.
    dialogs.answer(Dialogs::Answer::Cancel);

    // QWidget::close() returns false when the window refuses the close event.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(saves.count(), 1);
    // The selection at the first appearance failed without a box, so the question is the only one.
    ASSERT_EQ(dialogs.shown.size(), 1);
    expectQuitQuestion(dialogs.shown[0]);
}

TEST(MainWindowClosing, OkClosesFromEveryRoute)
{
    // The last entry names no object. The lookup below gives null for it, and the window is closed
    // directly, as its title bar would do it.
    for (const char* route : {names::closeTool, names::quitAction, "close box"}) {
        // Each route gets a fresh window and an empty record of boxes, since the window before it
        // is already closed.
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
    // Answers are used in the order in which they were queued, so the first one goes to the error
    // box and this one to the question.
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
    // Held by pointer so that the test can destroy the window at a chosen moment and look at the
    // results afterwards.
    auto window = std::make_unique<MainWindow>(testing::sharedInstallation().executable());
    window->show();

    // Everything below the window but its own layout, which reads no data.
    QList<QPointer<QObject>> tree;
    // Each QPointer becomes null when its object is destroyed, so the list can still be asked
    // while the window is coming down.
    for (QObject* object : window->findChildren<QObject*>())
        if (object != window->layout())
            tree.append(object);
    // Without the grids and their models in the tree, a count of zero survivors would prove
    // nothing.
    ASSERT_GE(window->findChildren<DataGrid*>().size(), 3);
    ASSERT_GE(window->findChildren<DataSetModel*>().size(), 3);

    // Counts the objects of the window that are still alive at the moment of the call.
    const auto survivors = [&tree] {
        return std::count_if(tree.cbegin(), tree.cend(), [](const QPointer<QObject>& p) { return !p.isNull(); });
    };
    std::map<QString, long> survivorsAtEnd;
    const std::pair<const char*, QObject*> members[] = {{"the upload list", &window->core().uploadQuery()},
                                                        {"the register list", &window->core().registerQuery()},
                                                        {"the send log list", &window->core().sendLogQuery()},
                                                        {"the scratch query", &window->core().scratchQuery()},
                                                        {"the connection", &window->core().connection()}};
    // destroyed is emitted while the object is going, so each count is taken at the moment its
    // data set disappears. The name is copied into the lambda because the loop's binding is gone
    // by then; the map and the counter are captured by reference and outlive the window.
    for (const auto& [name, member] : members)
        QObject::connect(member, &QObject::destroyed,
                         [&, name = QString::fromLatin1(name)] { survivorsAtEnd[name] = survivors(); });

    window.reset();

    // A member that was never destroyed would leave no entry, and the loop below would pass over
    // it in silence, so all five have to be present.
    ASSERT_EQ(survivorsAtEnd.size(), std::size(members));
    for (const auto& [name, count] : survivorsAtEnd)
        EXPECT_EQ(count, 0) << "objects of the window still there when " << name.toStdString() << " went";
}

TEST(MainWindowShell, AboutBoxNamesTheProgramAndItsVersion)
{
    ScriptedDialogs dialogs;
    MainWindow window{testing::sharedInstallation().executable()};
    child<QAction>(window, names::aboutAction)->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1);
    const auto& box = dialogs.shown[0];
    EXPECT_EQ(box.caption, QStringLiteral("关于"));
    EXPECT_EQ(box.icon, Dialogs::Icon::Information);
    EXPECT_EQ(box.buttons, Dialogs::Buttons::Ok);
    EXPECT_TRUE(box.text.contains(QStringLiteral("dezaviz"))) << box.text.toStdString();
    // TEVROK_VERSION has to expand to a string literal, as QStringLiteral accepts nothing else.
    EXPECT_TRUE(box.text.contains(QStringLiteral(TEVROK_VERSION))) << box.text.toStdString();
}

// 在线升级 without an update server: one Chinese box, and the progress bar gone by the time it
// shows, so that the bar covers the schedule's status panel neither then nor after a resize.
TEST(MainWindowShell, OnlineUpdateWithoutServerSaysSoAndTakesTheBarAway)
{
    // An installation of its own, because the test writes an update address into tumbel.ini and
    // the shared one must stay as it is.
    const testing::TestInstallation installation;
    testing::LoopbackServer server;
    server.start();
    // The address is taken while the server runs and has a port. Once it is stopped nothing
    // listens there, so the connection is refused at once and no timeout has to pass.
    const std::string url = server.url("/tumbel/Tevrok.exe");
    server.stop();
    installation.write(QStringLiteral("tumbel.ini"), QByteArray("[tevrok]\r\nupdateurl=") + url.c_str() + "\r\n");
    ScriptedDialogs dialogs;
    MainWindow window{installation.executable()};
    window.show();
    auto* bar = child<QProgressBar>(window, names::progressBar);
    ASSERT_TRUE(bar);
    // Starts as true so that the check below also fails if no box was ever shown.
    bool barVisibleWithBox = true;
    // Set only after the window has appeared, so it records the bar's state for the box of the
    // update and not for one from the start.
    dialogs.whileShown = [&](const ScriptedDialogs::Shown&) { barVisibleWithBox = bar->isVisible(); };
    const qsizetype before = dialogs.shown.size();

    child<QAction>(window, names::onlineUpdateAction)->trigger();

    ASSERT_EQ(dialogs.shown.size(), before + 1);
    const auto& box = dialogs.shown.back();
    EXPECT_EQ(box.caption, QStringLiteral("错误信息"));
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("下载更新失败，程序没有更新。"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("：连接被拒绝"))) << box.text.toStdString();
    EXPECT_FALSE(barVisibleWithBox);
    // A resize lays the status bar out anew, and a bar that had only been moved or covered could
    // come back into view.
    window.resize(window.width() + 200, window.height() + 100);
    QApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
}

// 在线升级 against a server that takes the request and never answers: the window goes on (its
// menus, tabs and timers), 取消 beside the progress bar ends the download, and the ending is in
// the day's log and the result panel, with no box and no file left behind.
TEST(MainWindowShell, OnlineUpdateFromASilentServerKeepsTheWindowGoingAndCanBeCancelled)
{
    const testing::TestInstallation installation;
    // The thirty seconds are far longer than the half second after which the test cancels, so the
    // download ends through the button and not through the server.
    const testing::RawAnswerServer silent({}, std::chrono::seconds(30));
    installation.write(QStringLiteral("tumbel.ini"),
                       QByteArray("[tevrok]\r\nupdateurl=") + silent.url("/tumbel/Tevrok.exe").c_str() + "\r\n");
    ScriptedDialogs dialogs;
    MainWindow window{installation.executable()};
    window.show();
    // Boxes shown up to here belong to the start; only those from this index on are looked at
    // later.
    const qsizetype boxesBefore = dialogs.shown.size();
    auto* cancel = child<QPushButton>(window, names::cancelDownloadButton);
    auto* tabs = child<QTabWidget>(window, names::pages);
    ASSERT_TRUE(cancel && tabs);
    bool cancelShown = false;
    // Neither this value nor the false above can pass the checks, so they fail if the timer never
    // ran.
    int pageDuringDownload = -1;
    // The command below returns only after the download has ended, so the test's own clicks are
    // queued beforehand. They run in the events that the window goes on handling meanwhile.
    QTimer::singleShot(500, [&] {
        tabs->setCurrentIndex(2);
        QApplication::processEvents();
        pageDuringDownload = tabs->currentIndex();
        // Read before the click, since the button is hidden again once the download has ended.
        cancelShown = cancel->isVisible();
        cancel->click();
    });

    // Comes back when the cancelled download has been cleared up, so everything below sees the
    // final state.
    child<QAction>(window, names::onlineUpdateAction)->trigger();

    EXPECT_TRUE(cancelShown);
    EXPECT_EQ(pageDuringDownload, 2) << "the tabs took the click during the download";
    // (The send-log page, brought to the front without a database, says so in a box of its own.)
    for (qsizetype i = boxesBefore; i < dialogs.shown.size(); ++i)
        EXPECT_FALSE(dialogs.shown[i].text.contains(QStringLiteral("更新"))) << dialogs.shown[i].text.toStdString();
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_FALSE(child<QProgressBar>(window, names::progressBar)->isVisible());
    // The log line ends without the full stop that the result panel shows after the same words.
    EXPECT_TRUE(window.activityLog().lines().last().endsWith(QStringLiteral(" --- 下载已取消，程序没有更新")));
    EXPECT_EQ(child<QLabel>(window, names::resultPanel)->text(), QStringLiteral("下载已取消，程序没有更新。"));
    EXPECT_FALSE(QFile::exists(installation.filePath(QStringLiteral("TEVROK.NEW"))));
}

} // namespace
} // namespace tevrok
