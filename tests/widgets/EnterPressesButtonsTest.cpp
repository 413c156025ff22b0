// Enter on a focused button of the window presses it, once, as Space does; Enter anywhere else,
// with a modifier or held down presses nothing, and a dialog keeps Qt's own handling of Enter.
#include "widgets/EnterPressesButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace tevrok {
namespace {

TEST(EnterPressesButtons, EnterOnAFocusedButtonPressesItOnce)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* push = new QPushButton(QStringLiteral("组织数据"));
    auto* tool = new QToolButton;
    auto* edit = new QLineEdit;
    for (QWidget* widget : std::initializer_list<QWidget*>{push, tool, edit})
        layout->addWidget(widget);
    EnterPressesButtons::install(&window);
    window.show();
    QSignalSpy pushed(push, &QPushButton::clicked);
    QSignalSpy tooled(tool, &QToolButton::clicked);

    const struct {
        const char* name;
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int pushClicks;
        int toolClicks;
    } cases[] = {
        {"Return on the push button", push, Qt::Key_Return, Qt::NoModifier, 1, 0},
        {"the keypad's Enter", push, Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
        {"Return on a tool button", tool, Qt::Key_Return, Qt::NoModifier, 0, 1},
        {"Ctrl+Return", push, Qt::Key_Return, Qt::ControlModifier, 0, 0},
        {"Return in an edit", edit, Qt::Key_Return, Qt::NoModifier, 0, 0},
        {"another key", push, Qt::Key_A, Qt::NoModifier, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pushed.clear();
        tooled.clear();
        c.target->setFocus();
        QTest::keyClick(c.target, c.key, c.modifiers);
        EXPECT_EQ(pushed.size(), c.pushClicks);
        EXPECT_EQ(tooled.size(), c.toolClicks);
    }

    pushed.clear();
    QTest::sendKeyEvent(QTest::KeyAction::Press, push, Qt::Key_Return, QString(), Qt::NoModifier);
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(push, &repeated);
    EXPECT_EQ(pushed.size(), 1) << "a held Enter presses once";
}

TEST(EnterPressesButtons, ADialogAndAnotherWindowKeepTheirOwnEnter)
{
    QWidget window;
    EnterPressesButtons::install(&window);
    QDialog dialog;
    auto* layout = new QHBoxLayout(&dialog);
    auto* ok = new QPushButton(QStringLiteral("确定"));
    auto* close = new QPushButton(QStringLiteral("关闭"));
    layout->addWidget(ok);
    layout->addWidget(close);
    ok->setDefault(true);
    QWidget other;
    auto* otherButton = new QPushButton(&other);
    EnterPressesButtons::install(&dialog);
    dialog.show();
    other.show();
    QSignalSpy okClicked(ok, &QPushButton::clicked);
    QSignalSpy closeClicked(close, &QPushButton::clicked);
    QSignalSpy otherClicked(otherButton, &QPushButton::clicked);

    close->setFocus();
    QTest::keyClick(close, Qt::Key_Return);
    QTest::keyClick(otherButton, Qt::Key_Return);

    EXPECT_EQ(closeClicked.size(), 1) << "the dialog's focused button, once";
    EXPECT_EQ(okClicked.size(), 0);
    EXPECT_EQ(otherClicked.size(), 0) << "a window the filter is not for";
}

} // namespace
} // namespace tevrok
