// A register save in the running window that would put another customer over a row: one that
// gives a ledger number a second register row is refused with a message naming the row that
// has it; one that changes an existing row's ledger number and name asks first, naming both,
// and changes nothing on Cancel. Judged by what the window shows and by the register table.
#include "DayLog.h"
#include "MainWindowPoints.h"
#include "ProgramInstallation.h"
#include "ProgramProcess.h"
#include "ProgramTest.h"
#include "ScreenText.h"
#include "XInput.h"

#include <thread>
#include <tuple>

namespace tevrok::testing {
namespace {

using namespace std::chrono_literals;
using Register = MainWindowPoints::RegisterPage;

const QString registerRows =
    QStringLiteral("select stationNo, tzh, hm, dz, autobit from qarvo_yhinfo order by stationNo");

class ProgramRegisterSave : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Two customers in the register (00120001 with 0001 用户1, 00120002 with 0002 用户2), both
        // in billing, and a third only in billing.
        installation_.addAutomaticCustomers(2, QDateTime::currentDateTime().addSecs(-3600));
        for (const auto& [tzh, hm, dz] :
             {std::tuple{"0001", "用户1", "测试路1号"}, std::tuple{"0002", "用户2", "测试路2号"},
              std::tuple{"0009", "新户", "新路9号"}})
            installation_.execute(QStringLiteral("insert into sf_yh (tzh, hm, dz) values (?, ?, ?)"),
                                  {QString::fromUtf8(tzh), QString::fromUtf8(hm), QString::fromUtf8(dz)});
        installation_.addSuperAccount(QStringLiteral("管理员"), QStringLiteral("pw-7"));
        before_ = installation_.rows(registerRows);
        ASSERT_EQ(before_.size(), 2);

        program_ = std::make_unique<ProgramProcess>(installation_, display());
        input_ = std::make_unique<XInput>(display());
        DayLog log(installation_.folder());
        window_ = input_->waitForWindow(program_->pid(), QStringLiteral("dezaviz"), 20s);
        ASSERT_FALSE(window_.isEmpty()) << program_->output().toStdString();
        ASSERT_TRUE(log.waitFor(QStringLiteral(" 定时上报：未开启"), 20s)) << log.dump().toStdString();

        input_->click(window_, MainWindowPoints::loginButton);
        ASSERT_FALSE(input_->waitForWindow(program_->pid(), QStringLiteral("权限 审核"), 10s).isEmpty());
        input_->type(QStringLiteral("pw-7"));
        input_->key(QStringLiteral("Return"));
        ASSERT_TRUE(log.waitFor(QStringLiteral(" 管理员 登录成功！"), 15s)) << log.dump().toStdString();
        input_->click(window_, MainWindowPoints::registerPageButton);
    }

    // The title of the message box the program shows beside its main window, waiting up to
    // `timeout` for one (with `title`, when one is named); empty when none comes.
    QString messageBox(std::chrono::milliseconds timeout = 5s, const QString& title = {}) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            for (const QString& shown : input_->windowTitles(program_->pid()))
                if (!shown.contains(QStringLiteral("dezaviz")) && (title.isEmpty() || shown == title))
                    return shown;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return {};
    }

    // Waits until the program shows no message box.
    bool messageBoxClosed() const
    {
        for (int i = 0; i < 50; ++i) {
            if (input_->windowTitles(program_->pid()).size() == 1)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The first row's panel with "自动生成" unticked and the ledger number `tzh` looked up in
    // billing, then "添加/修改"; returns the title of the message box that comes up.
    QString saveFirstRowWithLedger(const QString& tzh)
    {
        input_->click(window_, Register::firstRow);
        input_->click(window_, Register::generateNumber);
        input_->click(window_, Register::ledgerNumber);
        input_->key(QStringLiteral("ctrl+a"));
        input_->type(tzh);
        input_->click(window_, Register::lookUp);
        input_->click(window_, Register::save);
        return messageBox();
    }

    ProgramInstallation installation_;
    QList<QStringList> before_;
    std::unique_ptr<ProgramProcess> program_;
    std::unique_ptr<XInput> input_;
    QString window_;
};

// The first row, an automatic customer, given the ledger number of the second: the operator is
// asked for the new customer over the row, then for the second row of that ledger, which names
// the row that has it; Cancel there saves nothing.
TEST_F(ProgramRegisterSave, ALedgerNumberAnotherAutomaticRowHasIsAskedForNamingThatRow)
{
    ASSERT_EQ(saveFirstRowWithLedger(QStringLiteral("0002")), QStringLiteral("询问"));
    input_->key(QStringLiteral("Return"));
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(messageBox(), QStringLiteral("询问"));
    ScreenText::expectShown(
        display(), QStringLiteral("register-second-row"),
        QStringLiteral("台账号“0002”已登记在平台编号“00120002”（用户2）下。自动上传按台账号取收费系统"
                       "的抄表数据，两行都是自动模式时，两个平台编号会上报同样的读数。确定再登记一行吗？"),
        {QStringLiteral("台账号“0002”"), QStringLiteral("平台编号“00120002”（用户2）")});
    input_->key(QStringLiteral("Escape"));
    ASSERT_TRUE(messageBoxClosed());
    // No "更新成功！" follows: nothing was saved.
    EXPECT_TRUE(messageBox(2s).isEmpty());
    EXPECT_EQ(installation_.rows(registerRows), before_);
}

TEST_F(ProgramRegisterSave, ANewLedgerAndNameOverARowAreAskedForFirstAndCancelChangesNothing)
{
    const QString question = QStringLiteral(
        "平台编号“00120001”的用户将由台账号“0001”、用户名称“用户1”改为台账号“0009”、用户名称“新户”，确定修改吗？");
    const QString box = saveFirstRowWithLedger(QStringLiteral("0009"));
    ScreenText::expectShown(display(), QStringLiteral("register-ask"), question,
                            {QStringLiteral("平台编号“00120001”"), QStringLiteral("台账号“0001”、用户名称“用户1”"),
                             QStringLiteral("“0009”、用户名称“新户”")});
    ASSERT_EQ(box, QStringLiteral("询问"));
    input_->key(QStringLiteral("Escape"));
    ASSERT_TRUE(messageBoxClosed());
    EXPECT_TRUE(messageBox(2s).isEmpty());
    EXPECT_EQ(installation_.rows(registerRows), before_);

    // Asked again and confirmed, the row is the new customer's.
    input_->click(window_, Register::save);
    ASSERT_EQ(messageBox(), QStringLiteral("询问"));
    input_->key(QStringLiteral("Return"));
    ASSERT_EQ(messageBox(5s, QStringLiteral("提示")), QStringLiteral("提示"));
    QList<QStringList> after = before_;
    after[0] = {QStringLiteral("00120001"), QStringLiteral("0009"), QStringLiteral("新户"), QStringLiteral("新路9号"),
                QStringLiteral("1")};
    EXPECT_EQ(installation_.rows(registerRows), after);
    input_->key(QStringLiteral("Return"));
}

} // namespace
} // namespace tevrok::testing
