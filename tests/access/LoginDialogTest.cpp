#include "access/LoginDialog.h"

#include "access/AccessContext.h"
#include "fixtures/AccessFixture.h"
#include "fixtures/BillingDatabase.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/SettableClock.h"
#include "fixtures/WidgetNames.h"
#include "widgets/ErrorDisplay.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <memory>

namespace names = tevrok::testing::names;

namespace tevrok {
namespace {

using testing::AccessFixture;
using testing::ScriptedDialogs;
using testing::SettableClock;

const QString superAccount = QStringLiteral("超级帐户");
const QString ordinary = QStringLiteral("普通操作员");

struct Operator {
    QString czy;
    QString mm;
    QString qx;
};

// The gated commands as the main window has them: six buttons and a context-menu item.
class CommandWindow : public QWidget {
public:
    CommandWindow()
    {
        for (const char* name : {names::saveRegisterButton, names::deleteRegisterButton, names::saveSettingsButton,
                                 names::exportSendLogButton, names::exportRegisterButton, names::exportUploadButton}) {
            auto* button = new QPushButton(this);
            button->setObjectName(QString::fromLatin1(name));
        }
        auto* menu = new QMenu(this);
        auto* withdraw = menu->addAction(QStringLiteral("撤回"));
        withdraw->setObjectName(names::withdrawAction);
    }

    // The gated commands that are enabled, in the window's order.
    QStringList enabled() const
    {
        QStringList names;
        for (const char* name : {names::saveRegisterButton, names::deleteRegisterButton, names::saveSettingsButton,
                                 names::exportSendLogButton, names::exportRegisterButton, names::exportUploadButton}) {
            if (findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled())
                names << QString::fromLatin1(name);
        }
        if (findChild<QAction*>(names::withdrawAction)->isEnabled())
            names << names::withdrawAction;
        return names;
    }

    // The commands as the pages hand them over.
    GatedCommands::Commands commands() const
    {
        const auto button = [this](const char* name) { return findChild<QPushButton*>(QString::fromLatin1(name)); };
        return {button(names::saveRegisterButton),         button(names::deleteRegisterButton),
                button(names::saveSettingsButton),         button(names::exportSendLogButton),
                button(names::exportRegisterButton),       button(names::exportUploadButton),
                findChild<QAction*>(names::withdrawAction)};
    }

    void setAll(bool enabled)
    {
        for (auto* button : findChildren<QPushButton*>())
            button->setEnabled(enabled);
        findChild<QAction*>(names::withdrawAction)->setEnabled(enabled);
    }
};

const QStringList allSeven{names::saveRegisterButton,  names::deleteRegisterButton, names::saveSettingsButton,
                           names::exportSendLogButton, names::exportRegisterButton, names::exportUploadButton,
                           names::withdrawAction};
const QStringList exportsAndWithdrawal{names::exportSendLogButton, names::exportRegisterButton,
                                       names::exportUploadButton, names::withdrawAction};

class LoginDialogTest : public ::testing::Test {
protected:
    // A billing database whose operator table holds these rows, in this order.
    void useOperators(const QList<Operator>& operators)
    {
        QStringList statements = testing::billingDatabase({testing::BillingTable::Operators});
        for (const Operator& row : operators)
            statements << QStringLiteral("insert into sf_czy (czy, mm, qx) values (%1, %2, %3)")
                              .arg(AccessFixture::literal(row.czy), AccessFixture::literal(row.mm),
                                   AccessFixture::literal(row.qx));
        fixture = std::make_unique<AccessFixture>(statements);
        context = std::make_unique<AccessContext>(
            AccessContext{fixture->connection, fixture->log, currentOperator, GatedCommands(window.commands())});
    }

    // A fresh dialog, shown and active, as the main window's "登录注销" opens it.
    std::unique_ptr<LoginDialog> openDialog()
    {
        auto dialog = std::make_unique<LoginDialog>(*context);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }

    static QLineEdit* edit(const LoginDialog& dialog) { return dialog.findChild<QLineEdit*>(names::passwordEdit); }
    static QPushButton* button(const LoginDialog& dialog, const char* name)
    {
        return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // Types the password and presses "确定", as the user does.
    void attempt(LoginDialog& dialog, const QString& password)
    {
        edit(dialog)->setFocus();
        QTest::keyClicks(edit(dialog), password);
        button(dialog, names::okButton)->setFocus();
        button(dialog, names::okButton)->click();
    }

    QString loginLine(const QString& name) const
    {
        return ActivityLog::timestamp(clock.now()) + QLatin1Char(' ') + name + QStringLiteral(" 登录成功！");
    }

    SettableClock clock{QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2, 45))};
    ScriptedDialogs dialogs;
    CommandWindow window;
    QString currentOperator;
    std::unique_ptr<AccessFixture> fixture;
    std::unique_ptr<AccessContext> context;
};

struct AttemptCase {
    const char* name;
    QList<Operator> operators;
    QString typed;
    // Empty: the attempt fails.
    QString loggedIn;
};

class LoginAttemptTest : public LoginDialogTest, public ::testing::WithParamInterface<AttemptCase> {};

// Each attempt starts from a logged-in state, so that a failure visibly locks and clears.
TEST_P(LoginAttemptTest, MatchesOnlyASuperAccountWithExactlyThatPassword)
{
    const AttemptCase& c = GetParam();
    useOperators(c.operators);
    currentOperator = QStringLiteral("前一位");
    window.setAll(true);
    const QStringList linesBefore = fixture->logLines();

    auto dialog = openDialog();
    attempt(*dialog, c.typed);

    if (!c.loggedIn.isEmpty()) {
        EXPECT_EQ(currentOperator, c.loggedIn);
        EXPECT_EQ(window.enabled(), allSeven);
        EXPECT_EQ(fixture->logLines(), linesBefore + QStringList{loginLine(c.loggedIn)});
        EXPECT_TRUE(dialogs.shown.isEmpty());
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    } else {
        EXPECT_EQ(currentOperator, QString());
        EXPECT_EQ(window.enabled(), QStringList());
        EXPECT_EQ(fixture->logLines(), linesBefore);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("警告信息"));
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("登录失败！"));
        EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Warning);
        EXPECT_EQ(dialogs.shown[0].buttons, Dialogs::Buttons::Ok);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(edit(*dialog)->text(), QString());
        EXPECT_TRUE(edit(*dialog)->hasFocus());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, LoginAttemptTest,
    ::testing::Values(
        AttemptCase{"EmptyPasswordOfASuperAccount", {{"赵六", "x", ordinary}, {"王五", "", superAccount}}, "", "王五"},
        AttemptCase{
            "EmptyPasswordWithoutAnEmptySuperPassword", {{"赵六", "", ordinary}, {"王五", "a", superAccount}}, "", ""},
        // The first row stored is returned first; it is not the name that sorts first.
        AttemptCase{"SharedPasswordGivesTheFirstRowReturned",
                    {{"李四", "same", superAccount}, {"张三", "same", superAccount}},
                    "same",
                    "李四"},
        AttemptCase{"OperatorWithoutTheRightFailsLikeAnUnknownPassword",
                    {{"赵六", "op", ordinary}, {"王五", "s", superAccount}},
                    "op",
                    ""},
        AttemptCase{"UnknownPassword", {{"王五", "s", superAccount}}, "t", ""},
        AttemptCase{"TypedTextIsNotTrimmed", {{"王五", "s", superAccount}}, " s", ""},
        AttemptCase{"QuoteIsPartOfThePassword", {{"王五", "s", superAccount}}, "s'", ""},
        AttemptCase{"InjectedConditionLogsNobodyIn", {{"王五", "s", superAccount}}, "' or 1=1 --", ""},
        AttemptCase{"StoredQuoteMatchesAsTyped", {{"王五", "pw'1", superAccount}}, "pw'1", "王五"}),
    [](const ::testing::TestParamInfo<AttemptCase>& info) { return std::string(info.param.name); });

TEST_F(LoginDialogTest, TwoLoginsWriteTwoLinesAndTheSecondNameReplacesTheFirst)
{
    useOperators({{"张三", "a", superAccount}, {"李四", "b", superAccount}});
    const QStringList linesBefore = fixture->logLines();

    attempt(*openDialog(), QStringLiteral("a"));
    const QString first = loginLine(QStringLiteral("张三"));
    clock.advance(1500);
    attempt(*openDialog(), QStringLiteral("b"));

    EXPECT_EQ(currentOperator, QStringLiteral("李四"));
    EXPECT_EQ(fixture->logLines(), linesBefore + QStringList({first, loginLine(QStringLiteral("李四"))}));
}

TEST_F(LoginDialogTest, FailedAttemptAfterASuccessLocksTheExportsAndTheWithdrawalToo)
{
    useOperators({{"张三", "a", superAccount}});
    attempt(*openDialog(), QStringLiteral("a"));
    ASSERT_EQ(window.enabled(), allSeven);

    attempt(*openDialog(), QStringLiteral("wrong"));

    EXPECT_EQ(window.enabled(), QStringList());
    EXPECT_EQ(currentOperator, QString());
}

TEST_F(LoginDialogTest, EnterInThePasswordEditRunsTheLoginAttempt)
{
    useOperators({{"张三", "a", superAccount}});
    auto dialog = openDialog();
    QTest::keyClicks(edit(*dialog), QStringLiteral("a"));
    QTest::keyClick(edit(*dialog), Qt::Key_Return);

    EXPECT_EQ(currentOperator, QStringLiteral("张三"));
    EXPECT_FALSE(dialog->isVisible());
}

// After a login, "关闭" (clicked or by Esc) withdraws adding, modifying, deleting and saving
// the settings; the title bar's close box withdraws nothing. None of them logs anybody out.
TEST_F(LoginDialogTest, ClosingAfterALoginWithdrawsOnlyWhatCloseSays)
{
    const struct {
        const char* how;
        void (*close)(LoginDialog&);
        QStringList enabledAfter;
    } cases[] = {
        {"关闭", [](LoginDialog& d) { d.findChild<QPushButton*>(names::closeButton)->click(); }, exportsAndWithdrawal},
        {"Esc", [](LoginDialog& d) { QTest::keyClick(d.findChild<QLineEdit*>(names::passwordEdit), Qt::Key_Escape); },
         exportsAndWithdrawal},
        {"close box", [](LoginDialog& d) { d.close(); }, allSeven},
    };
    useOperators({{"张三", "a", superAccount}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        attempt(*openDialog(), QStringLiteral("a"));
        const QStringList linesBefore = fixture->logLines();

        auto dialog = openDialog();
        c.close(*dialog);

        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(window.enabled(), c.enabledAfter);
        EXPECT_EQ(currentOperator, QStringLiteral("张三"));
        EXPECT_EQ(fixture->logLines(), linesBefore);
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// "注销" returns to the state before the login from both states a login leads to: every gated
// command off and nobody logged in, so the next dialog offers no "注销" any more.
TEST_F(LoginDialogTest, LogOutReturnsToTheStateBeforeTheLogin)
{
    const struct {
        const char* state;
        bool closedOnce;
        QStringList enabledBefore;
    } cases[] = {
        {"logged in", false, allSeven},
        {"partly withdrawn", true, exportsAndWithdrawal},
    };
    useOperators({{"张三", "a", superAccount}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        attempt(*openDialog(), QStringLiteral("a"));
        if (c.closedOnce)
            button(*openDialog(), names::closeButton)->click();
        ASSERT_EQ(window.enabled(), c.enabledBefore);
        const QStringList linesBefore = fixture->logLines();

        auto dialog = openDialog();
        EXPECT_TRUE(button(*dialog, names::logOutButton)->isVisible());
        EXPECT_EQ(dialog->findChild<QLabel*>(names::operatorLabel)->text(), QStringLiteral("当前操作员：张三"));
        button(*dialog, names::logOutButton)->click();

        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(currentOperator, QString());
        EXPECT_EQ(window.enabled(), QStringList());
        EXPECT_EQ(fixture->logLines(),
                  linesBefore + QStringList{ActivityLog::timestamp(clock.now()) + QStringLiteral(" 张三 注销成功！")});
        EXPECT_FALSE(button(*openDialog(), names::logOutButton)->isVisible());
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// The dialog offers "注销" only while somebody is logged in: not at start, and no more once an
// attempt in the same dialog has logged the operator out.
TEST_F(LoginDialogTest, LogOutIsOfferedOnlyWhileSomebodyIsLoggedIn)
{
    useOperators({{"张三", "a", superAccount}});
    EXPECT_FALSE(button(*openDialog(), names::logOutButton)->isVisible());

    attempt(*openDialog(), QStringLiteral("a"));
    auto dialog = openDialog();
    ASSERT_TRUE(button(*dialog, names::logOutButton)->isVisible());
    attempt(*dialog, QStringLiteral("wrong"));
    EXPECT_FALSE(button(*dialog, names::logOutButton)->isVisible());
    EXPECT_FALSE(dialog->findChild<QLabel*>(names::operatorLabel)->isVisible());
}

TEST_F(LoginDialogTest, CloseWhileLoggedOutChangesNothing)
{
    useOperators({{"张三", "a", superAccount}});
    window.setAll(false);
    button(*openDialog(), names::closeButton)->click();

    EXPECT_EQ(window.enabled(), QStringList());
    EXPECT_EQ(currentOperator, QString());
}

// The attempt has already logged the operator out when the query fails; the commands keep
// what they had, and the dialog stays open for another try.
TEST_F(LoginDialogTest, DatabaseErrorGoesToTheErrorDisplayAndLeavesTheDialogOpen)
{
    useOperators({{"张三", "a", superAccount}});
    Connection::Target unreachable = fixture->connection.target();
    unreachable.connectionString = fixture->database->path() + QStringLiteral(".missing");
    fixture->connection.setTarget(unreachable);
    currentOperator = QStringLiteral("张三");
    window.setAll(true);

    auto dialog = openDialog();
    attempt(*dialog, QStringLiteral("a"));

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, ErrorDisplay::applicationTitle());
    EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Error);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral(".missing"))) << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(currentOperator, QString());
    EXPECT_EQ(window.enabled(), allSeven);
}

TEST(GatedCommandsTest, AMissingCommandIsRefused)
{
    CommandWindow window;
    using Commands = GatedCommands::Commands;
    const struct {
        const char* name;
        void (*drop)(Commands&);
    } cases[] = {
        {names::saveRegisterButton, [](Commands& c) { c.saveRegisterRow = nullptr; }},
        {names::deleteRegisterButton, [](Commands& c) { c.deleteRegisterRow = nullptr; }},
        {names::saveSettingsButton, [](Commands& c) { c.saveSettings = nullptr; }},
        {names::exportSendLogButton, [](Commands& c) { c.exportSendLog = nullptr; }},
        {names::exportRegisterButton, [](Commands& c) { c.exportRegister = nullptr; }},
        {names::exportUploadButton, [](Commands& c) { c.exportUploadList = nullptr; }},
        {names::withdrawAction, [](Commands& c) { c.withdraw = nullptr; }},
    };
    for (const auto& c : cases) {
        Commands commands = window.commands();
        c.drop(commands);
        try {
            GatedCommands gated(commands);
            ADD_FAILURE() << c.name << " missing was taken";
        } catch (const std::logic_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.name), std::string::npos) << error.what();
        }
    }
}

TEST_F(LoginDialogTest, ACommandDeletedWithItsPageIsLeftOut)
{
    useOperators({{"张三", "a", superAccount}});
    delete window.findChild<QPushButton*>(names::deleteRegisterButton);

    attempt(*openDialog(), QStringLiteral("a"));
    EXPECT_TRUE(window.findChild<QPushButton*>(names::saveSettingsButton)->isEnabled());
    button(*openDialog(), names::closeButton)->click();
    EXPECT_FALSE(window.findChild<QPushButton*>(names::saveSettingsButton)->isEnabled());
}

TEST_F(LoginDialogTest, LayoutMasksThePasswordAndStartsInIt)
{
    useOperators({});
    auto dialog = openDialog();

    EXPECT_EQ(dialog->objectName(), names::LoginDialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("权限 审核"));
    EXPECT_EQ(dialog->minimumSize(), QSize(478, 217));
    EXPECT_EQ(dialog->maximumSize(), QSize(478, 217));
    EXPECT_EQ(dialog->font().pixelSize(), 15);

    auto* group = dialog->findChild<QGroupBox*>(names::accessGroup);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QStringLiteral("权限选项"));
    EXPECT_EQ(group->geometry(), QRect(64, 32, 337, 105));
    auto* label = group->findChild<QLabel*>(names::passwordLabel);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("密码："));
    EXPECT_EQ(label->pos(), QPoint(32, 40));
    EXPECT_EQ(label->buddy(), edit(*dialog));
    EXPECT_EQ(edit(*dialog)->parentWidget(), group);
    EXPECT_EQ(edit(*dialog)->geometry(), QRect(88, 37, 209, 23));

    EXPECT_EQ(button(*dialog, names::okButton)->text(), QStringLiteral("确定"));
    EXPECT_EQ(button(*dialog, names::okButton)->geometry(), QRect(96, 153, 105, 46));
    EXPECT_TRUE(button(*dialog, names::okButton)->isDefault());
    EXPECT_EQ(button(*dialog, names::closeButton)->text(), QStringLiteral("关闭"));
    EXPECT_EQ(button(*dialog, names::closeButton)->geometry(), QRect(270, 153, 105, 46));

    EXPECT_TRUE(edit(*dialog)->hasFocus());
    QTest::keyClicks(edit(*dialog), QStringLiteral("ab1"));
    EXPECT_EQ(edit(*dialog)->text(), QStringLiteral("ab1"));
    EXPECT_EQ(edit(*dialog)->displayText(), QStringLiteral("***"));
}

TEST_F(LoginDialogTest, EveryOpeningStartsWithAnEmptyPassword)
{
    useOperators({});
    QStringList seen;
    for (int opening = 0; opening < 2; ++opening) {
        QTimer::singleShot(0, [&] {
            LoginDialog* dialog = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* form = qobject_cast<LoginDialog*>(widget); form && form->isVisible())
                    dialog = form;
            }
            if (!dialog) {
                ADD_FAILURE() << "no login dialog is open";
                return;
            }
            seen << edit(*dialog)->text();
            QTest::keyClicks(edit(*dialog), QStringLiteral("typed"));
            dialog->close();
        });
        LoginDialog::showModal(*context, &window);
    }
    EXPECT_EQ(seen, QStringList({QString(), QString()}));
}

} // namespace
} // namespace tevrok
