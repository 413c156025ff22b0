// The withdrawal command's steps against a page of its own making: which fields it fills in
// which order, what it does on a missing field and on a page that never stops loading.
#include "withdrawal/Withdrawal.h"

#include "fixtures/ScriptedDialogs.h"
#include "log/ActivityLog.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tevrok {
namespace {

// A page holding the named elements, busy for a number of looks (or forever), recording every
// value set.
class FakePage : public WithdrawalPage {
public:
    FakePage(std::set<QString> elements, int busyLooks) : elements_(std::move(elements)), busyLooks_(busyLooks) {}

    void navigate(const QString& address) override { navigated = address; }
    bool isBusy() override
    {
        ++looks;
        return busyLooks_ < 0 || looks <= busyLooks_;
    }
    void setFirstElementValue(const QString& elementName, const QString& value) override
    {
        if (!elements_.count(elementName))
            throw std::runtime_error("no element " + elementName.toStdString());
        set.emplace_back(elementName, value);
    }
    bool isOpen() override { return true; }

    QString navigated;
    int looks = 0;
    std::vector<std::pair<QString, QString>> set;

private:
    std::set<QString> elements_;
    int busyLooks_;
};

const QString address = QStringLiteral("http://127.0.0.1:9990/waterConservation/useWater/");
const QString apiKey = QStringLiteral("k\"e'y\\1");
// Text that ends a string literal or a script element if it is pasted into script.
const QString report = QStringLiteral("{\"note\":\"'); window.ran = 1; ('\",\"tail\":\"</script><script>x()</script>\","
                                      "\"hm\":\"张三\n李四\"}");

const std::set<QString> allFields{QStringLiteral("TextBox1"), QStringLiteral("TextBox2"), QStringLiteral("TextBox3")};

TEST(WithdrawalFill, FillsInOrderUpToWhatThePageHasAndPausesWhereItStops)
{
    using Set = std::vector<std::pair<QString, QString>>;
    const Set everything{{QStringLiteral("TextBox1"), address},
                         {QStringLiteral("TextBox2"), apiKey},
                         {QStringLiteral("TextBox3"), report}};
    struct Case {
        const char* what;
        std::set<QString> elements;
        int busyLooks; // -1: the page never finishes loading
        Set expected;
        bool pauses; // the 2-second pause instead of the 500 ms after the fill
    };
    const Case cases[] = {
        {"the whole form, loaded at once", allFields, 0, everything, false},
        {"the whole form after three busy looks", allFields, 3, everything, false},
        {"no TextBox2", {QStringLiteral("TextBox1"), QStringLiteral("TextBox3")}, 0, {everything[0]}, true},
        {"no TextBox1", {QStringLiteral("TextBox2"), QStringLiteral("TextBox3")}, 0, {}, true},
        {"a page still loading at the limit, with the first two fields",
         {QStringLiteral("TextBox1"), QStringLiteral("TextBox2")},
         -1,
         {everything[0], everything[1]},
         true},
        {"a page still loading at the limit, with the whole form", allFields, -1, everything, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        testing::ScriptedDialogs dialogs;
        QPlainTextEdit memo;
        QTimer autoSaveTimer;
        QTimer idleCloseTimer;
        ActivityLog log{&memo, &autoSaveTimer, &idleCloseTimer, folder.filePath(QStringLiteral("log"))};
        int reloads = 0;
        Withdrawal command({log, [] { return address; }, [] { return apiKey; }, [] { return report; },
                            [&reloads] { ++reloads; }, nullptr},
                           QStringLiteral("http://127.0.0.1:9990/lumet.aspx"));
        FakePage* page = nullptr;
        command.setPageMaker([&] { return page = new FakePage(c.elements, c.busyLooks); });
        command.setBusyLimit(3000);

        QElapsedTimer clock;
        clock.start();
        EXPECT_NO_THROW(command.run());
        const qint64 elapsed = clock.elapsed();

        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->navigated, QStringLiteral("http://127.0.0.1:9990/lumet.aspx"));
        EXPECT_EQ(page->set, c.expected);
        // The pauses are measured on the tick counter, which on Windows moves in steps of 16 ms.
        if (c.busyLooks < 0) {
            EXPECT_GE(elapsed, 3000 + 2000 - 50);
        } else if (c.pauses) {
            EXPECT_GE(elapsed, 500 + 2000 - 50);
        } else {
            EXPECT_LT(elapsed, 500 * (c.busyLooks + 1) + 2000);
        }
        if (c.busyLooks > 0) {
            EXPECT_EQ(page->looks, c.busyLooks + 1) << "looks again every 500 ms until the page is ready";
        }
        EXPECT_EQ(dialogs.shown.size(), 1) << "only the question; a failed fill says nothing";
        EXPECT_EQ(reloads, 1);
        delete page;
    }
}

} // namespace
} // namespace tevrok
