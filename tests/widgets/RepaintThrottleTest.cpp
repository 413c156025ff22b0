#include "widgets/RepaintThrottle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace tevrok {
namespace {

class CountedPaints : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// Handles events for ms milliseconds, running step every 10 ms.
void runFor(int ms, const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        step();
        QTest::qWait(10);
    }
}

class RepaintThrottleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(200, 100);
        child.setGeometry(0, 0, 100, 50);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(20);
        child.paints = 0;
    }

    QWidget window;
    CountedPaints child{&window};
    static constexpr int intervalMs = 100;
    RepaintThrottle throttle{window, intervalMs};
};

// A widget that changes every 10 ms is painted each time without the throttle, and at most
// once an interval with it; whichever way, what changed last is painted.
TEST_F(RepaintThrottleTest, ChangesInQuickSuccessionArePaintedOnceAnInterval)
{
    runFor(500, [&] { child.update(); });
    const int unthrottled = child.paints;
    EXPECT_GE(unthrottled, 20);

    throttle.setActive(true);
    child.paints = 0;
    runFor(500, [&] { child.update(); });
    EXPECT_GE(child.paints, 2);
    EXPECT_LE(child.paints, 500 / intervalMs + 2);
    child.paints = 0;
    QTest::qWait(2 * intervalMs);
    EXPECT_LE(child.paints, 1) << "the held change is painted once";

    // A change after a quiet interval is painted at once.
    child.paints = 0;
    child.update();
    QTest::qWait(20);
    EXPECT_EQ(child.paints, 1);
}

// What the operator's keys or mouse change is painted at once, held back or not.
TEST_F(RepaintThrottleTest, TheOperatorsInputIsPaintedAtOnce)
{
    throttle.setActive(true);
    child.update();
    QTest::qWait(20);
    for (const bool key : {true, false}) {
        child.paints = 0;
        child.update();
        QApplication::processEvents();
        ASSERT_EQ(child.paints, 0) << "held back within the interval";
        if (key)
            QTest::keyClick(&child, Qt::Key_A);
        else
            QTest::mouseClick(&child, Qt::LeftButton);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(child.paints, 1) << (key ? "key" : "mouse");
    }
}

// A change held back when the throttle is turned off is painted then, without waiting.
TEST_F(RepaintThrottleTest, TurningItOffPaintsWhatIsWaiting)
{
    throttle.setActive(true);
    child.update();
    QTest::qWait(20);
    child.paints = 0;
    child.update();
    QTest::qWait(20);
    EXPECT_EQ(child.paints, 0) << "held back within the interval";
    throttle.setActive(false);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(child.paints, 1);
}

} // namespace
} // namespace tevrok
