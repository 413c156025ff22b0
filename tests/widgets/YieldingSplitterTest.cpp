// The splitter between the main window's pages and its log: the log yields to the pages when
// room is short, down to its minimum, and has its size back when there is room again; a drag
// of the handle is the size it comes back to.
#include "widgets/YieldingSplitter.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tevrok {
namespace {

TEST(YieldingSplitter, TheSecondPaneYieldsFirstDownToItsMinimum)
{
    const struct {
        const char* name;
        int total;
        int expectedFirst;
        int expectedSecond;
    } cases[] = {
        // The first pane needs 300, the second is to have 195 and at least 100.
        {"room for both", 600, 405, 195},           {"just room for both", 495, 300, 195},
        {"the second yields", 450, 300, 150},       {"the second at its minimum", 400, 300, 100},
        {"then the first has less", 350, 250, 100},
    };
    for (const auto& c : cases) {
        const auto [first, second] = YieldingSplitter::share(c.total, 300, 195, 100);
        EXPECT_EQ(first, c.expectedFirst) << c.name;
        EXPECT_EQ(second, c.expectedSecond) << c.name;
    }
}

TEST(YieldingSplitter, ASmallerSplitterTakesFromTheSecondPaneAndALargerOneGivesItBack)
{
    YieldingSplitter splitter;
    splitter.setOrientation(Qt::Vertical);
    splitter.setChildrenCollapsible(false);
    auto* first = new QWidget;
    auto* second = new QWidget;
    second->setMinimumHeight(100);
    splitter.addWidget(first);
    splitter.addWidget(second);
    splitter.setFirstPaneNeeds([] { return 300; });
    splitter.resize(400, 600 + splitter.handleWidth());
    splitter.show();
    splitter.setSecondPaneSize(195);
    QApplication::processEvents();
    EXPECT_EQ(splitter.sizes(), (QList<int>{405, 195}));

    splitter.resize(400, 450 + splitter.handleWidth());
    QApplication::processEvents();
    EXPECT_EQ(splitter.sizes(), (QList<int>{300, 150}));
    splitter.resize(400, 350 + splitter.handleWidth());
    QApplication::processEvents();
    EXPECT_EQ(splitter.sizes(), (QList<int>{250, 100}));
    splitter.resize(400, 600 + splitter.handleWidth());
    QApplication::processEvents();
    EXPECT_EQ(splitter.sizes(), (QList<int>{405, 195}));

    // The handle dragged 40 pixels up: the second pane's new size is the one it keeps.
    QWidget* handle = splitter.handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(0, 40));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 40));
    QApplication::processEvents();
    ASSERT_EQ(splitter.sizes(), (QList<int>{365, 235}));
    EXPECT_EQ(splitter.secondPaneSize(), 235);
    splitter.resize(400, 700 + splitter.handleWidth());
    QApplication::processEvents();
    EXPECT_EQ(splitter.sizes(), (QList<int>{465, 235}));
}

} // namespace
} // namespace tevrok
