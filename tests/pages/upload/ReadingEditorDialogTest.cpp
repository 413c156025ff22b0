// The reading editor on a real register in a SQLite file, with the upload list the main window
// selects in manual mode.
#include "pages/upload/ReadingEditorDialog.h"

#include "data/SqlDialect.h"
#include "fixtures/DatabaseFile.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/SettableClock.h"
#include "fixtures/WidgetNames.h"
#include "pages/upload/ReadingEditorContext.h"
#include "reporting/ReadingReport.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/RecordNavigator.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace names = tevrok::testing::names;

namespace tevrok {
namespace {

using testing::ScriptedDialogs;
using testing::SettableClock;
using Button = RecordNavigator::Button;

// The fixture's table creation, the manual selection and the editor's context take their SQL from
// here, so they agree on one dialect. It returns a reference, which the context's callback passes
// on.
const SqlDialect& sqlite()
{
    return SqlDialect::forProvider(Connection::Provider::Sqlite);
}

// The fixture's clock stands on this day, so expected dates can be written out: seven days back is
// 2024-05-03, sixty days back is 2024-03-11.
const QDate today(2024, 5, 10);
// Built from today, so it has to stay below it: globals of one source file are initialised in the
// order of their definitions.
const QDate yesterday = today.addDays(-1);

// The register row's reading, volume and reading date as stored.
struct Stored {
    // Kept as text, so a comparison sees exactly what the register gives back, including the time
    // part of the date.
    QString zs;
    QString sl;
    QString cbrq;
    bool operator==(const Stored&) const = default;
};

// GoogleTest finds this through the namespace of Stored and uses it for failed comparisons. In
// another namespace it would be passed over and the row printed in GoogleTest's fallback form.
void PrintTo(const Stored& row, std::ostream* out)
{
    *out << '{' << row.zs.toStdString() << ", " << row.sl.toStdString() << ", " << row.cbrq.toStdString() << '}';
}

// These three repeat the fixture's inserts and have to be changed together with them. In the list
// they stand as rows 1, 2 and 3, although the inserts come in another order.
const Stored stored101{"100", "5", "2024-04-01 08:00:00"};
const Stored stored102{"200", "6", "2024-04-02 08:00:00"};
const Stored stored103{"300", "7", "2024-04-03 08:00:00"};

// The dialog's controls, found by their object names.
struct Editor {
    // Holds only a reference and plain pointers to widgets the dialog owns, so an Editor may be a
    // temporary, but must not be used after its dialog is gone.
    explicit Editor(const ReadingEditorDialog& dialog) : dialog_(dialog) {}

    // Reports a missing control under its name and still returns the null pointer, since the
    // ASSERT macros cannot be used in a function that returns a value. A test that goes on to use
    // the control would then crash after the report.
    template <class Widget> Widget* find(const char* name) const
    {
        // Searches the whole tree below the dialog and matches type as well as name, so a control
        // of the right name but another class counts as missing.
        auto* widget = dialog_.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Must stay the first member: the initialisers below call find, which reads it, and members
    // are initialised in the order of their declaration.
    const ReadingEditorDialog& dialog_;
    RecordNavigator* navigator = find<RecordNavigator>(names::navigator);
    QGroupBox* readingGroup = find<QGroupBox>(names::readingGroup);
    QLabel* customerNameText = find<QLabel>(names::customerNameText);
    QLabel* customerAddressText = find<QLabel>(names::customerAddressText);
    QLabel* ledgerText = find<QLabel>(names::ledgerText);
    QLabel* platformNumberText = find<QLabel>(names::platformNumberText);
    QLineEdit* readingEdit = find<QLineEdit>(names::readingEdit);
    QLineEdit* volumeEdit = find<QLineEdit>(names::volumeEdit);
    QDateEdit* readingDate = find<QDateEdit>(names::readingDate);
    QPushButton* saveReadingButton = find<QPushButton>(names::saveReadingButton);
    QPushButton* okButton = find<QPushButton>(names::okButton);
    QPushButton* closeButton = find<QPushButton>(names::closeButton);
};

// Each test gets a fresh register with stations 101, 102 and 103 in the manual list and 201
// outside it. The tests either build the dialog themselves or go through doubleClick, which also
// covers the mode checks and the new selection after closing.
class ReadingEditorDialogTest : public ::testing::Test {
protected:
    // Each insert is one literal split over two lines.
    // NOLINTBEGIN(bugprone-suspicious-missing-comma)
    ReadingEditorDialogTest()
        : database({sqlite().createRegisterTable(),
                    "insert into qarvo_yhinfo values ('102', 'T002', '李四', '青山镇二号', 0, 200, 6, "
                    "'2024-04-02 08:00:00')",
                    "insert into qarvo_yhinfo values ('201', 'T009', '赵六', '河西村', 1, 900, 9, "
                    "'2024-04-09 08:00:00')",
                    "insert into qarvo_yhinfo values ('101', 'T001', '张三', '青山镇一号', 0, 100, 5, "
                    "'2024-04-01 08:00:00')",
                    "insert into qarvo_yhinfo values ('103', 'T003', '王五', NULL, 0, 300, 7, "
                    "'2024-04-03 08:00:00')"})
    // NOLINTEND(bugprone-suspicious-missing-comma)
    {
        // The target has to be set before the first selection, which already reads through this
        // connection.
        connection.setTarget({Connection::Provider::Sqlite, database.path(), {}});
        select();
        // The fixture's own selection does not count: a test that never calls select itself sees
        // only the selections the editor asked for.
        selections = 0;
    }

    // The selection as the main window runs it in manual mode.
    void select()
    {
        // Counted here because this function is also the context's last callback, so calls by a
        // test and calls by the editor both show up.
        ++selections;
        list.setSql(sqlite().selectManualCandidates());
        list.open();
    }

    // Reads through a data set of its own, so the answer is what the register holds, not what the
    // list has in its rows or in a pending edit.
    Stored stored(const QString& stationNo)
    {
        DataSet row(connection);
        row.setStatement({QStringLiteral("select zs, sl, cbrq from qarvo_yhinfo where stationNo=?"), {stationNo}});
        row.open();
        return {row.text(QStringLiteral("zs")), row.text(QStringLiteral("sl")), row.text(QStringLiteral("cbrq"))};
    }
    // Runs beside the list, which keeps the values it read before until select is called. Tests
    // use this both to play another workstation and to put rows back between cases.
    void changeBehindTheList(const QString& statement)
    {
        DataSet change(connection);
        change.setSql(statement);
        change.execute();
    }

    // Replaces the whole text by key events, as a user would. QLineEdit emits textEdited for these
    // but not for setText, so code that listens for user input takes notice.
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        // Nothing to type: the selection is deleted, as a clerk empties the edit.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // The button belongs to the dialog, so the pointer stays good after the temporary Editor is
    // gone.
    static QToolButton* navigatorButton(ReadingEditorDialog& dialog, Button which)
    {
        return Editor(dialog).navigator->button(which);
    }
    // The names come in the order of the navigator's children, and callers compare whole lists, so
    // the expected names must be given in that order: first, prior, next, last, post, cancel.
    static QStringList enabledNavigatorButtons(ReadingEditorDialog& dialog)
    {
        QStringList names;
        for (QToolButton* button : Editor(dialog).navigator->findChildren<QToolButton*>()) {
            if (button->isEnabled())
                names << button->objectName();
        }
        return names;
    }

    // Opens the editor as a double-click does; while it is shown, act runs on it and the
    // dialog is then closed if act left it open. Returns whether a dialog was shown.
    bool doubleClick(const std::function<void(ReadingEditorDialog&)>& act)
    {
        bool shown = false;
        // Queued before open is called, because open returns only once the dialog is closed; the
        // timer fires inside the dialog's event loop. The lambda refers to locals of this
        // function, so it has to run before the function returns.
        QTimer::singleShot(0, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<ReadingEditorDialog*>(widget);
                // Other top-level widgets give a null cast, and an editor that exists but is not
                // shown does not count as opened.
                if (dialog == nullptr || !dialog->isVisible())
                    continue;
                // Noted before act runs, since act may close the dialog.
                shown = true;
                act(*dialog);
                // Without this a dialog that act left open would keep its event loop running and
                // the test would hang.
                if (dialog->isVisible())
                    dialog->reject();
            }
        });
        const bool opened = ReadingEditorDialog::open(context, nullptr);
        // A dialog that was not opened leaves the timer to run now, finding nothing.
        QApplication::processEvents();
        // The result of open is held against what was really seen on the screen, so each caller
        // gets this check as well.
        EXPECT_EQ(opened, shown);
        return opened;
    }

    // The time of day is deliberately not midnight: a stored time of 00:00:00 can then not have
    // come from the clock.
    SettableClock clock{QDateTime(today, QTime(14, 30, 5))};
    ScriptedDialogs dialogs;
    // The order of these members matters: the constructor needs the database's path for the
    // connection, the list is built on the connection, and the context below refers to both.
    // Destruction runs the other way round.
    DatabaseFile database;
    Connection connection;
    DataSet list{connection};
    // The context reads this flag and the next through callbacks, so a test may change them after
    // the context was built.
    bool manual = true;
    bool sending = false;
    int selections = 0;
    // The dialect callback names its return type because a lambda would otherwise deduce a value
    // and return a copy instead of the reference.
    ReadingEditorContext context{list,
                                 connection,
                                 []() -> const SqlDialect& { return sqlite(); },
                                 [this] { return manual; },
                                 [this] { return sending; },
                                 [this] { select(); }};
};

TEST_F(ReadingEditorDialogTest, ShowsTheCurrentRowWithTheFocusOnTheReading)
{
    // A row other than the first, so that the values shown must come from the list's current row.
    list.moveTo(2);
    ReadingEditorDialog dialog(context);
    EXPECT_EQ(dialog.windowTitle(), "抄表水量");
    EXPECT_EQ(dialog.size(), QSize(585, 322));
    // Equal limits mean the user cannot resize the dialog.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.font().pixelSize(), 15);
    // Asks the dialog, not the application: the dialog is never shown here, so it has no keyboard
    // focus, but it remembers which child is to get it.
    EXPECT_EQ(dialog.focusWidget(), Editor(dialog).readingEdit);
    EXPECT_TRUE(Editor(dialog).okButton->isDefault());

    const std::pair<QLabel*, QString> shown[] = {{Editor(dialog).platformNumberText, "102"},
                                                 {Editor(dialog).customerNameText, "李四"},
                                                 {Editor(dialog).ledgerText, "T002"},
                                                 {Editor(dialog).customerAddressText, "青山镇二号"}};
    for (const auto& [label, text] : shown)
        EXPECT_EQ(label->text(), text) << label->objectName().toStdString();
    EXPECT_EQ(Editor(dialog).readingEdit->text(), "200");
    EXPECT_EQ(Editor(dialog).volumeEdit->text(), "6");
    // The address has no hint of its own: the group box's shows over it.
    EXPECT_EQ(Editor(dialog).customerAddressText->toolTip(), "");
    EXPECT_EQ(Editor(dialog).readingGroup->toolTip(), "点击复制地址");
}

TEST_F(ReadingEditorDialogTest, PickerSpansSixtyDaysUpToTodayAndStartsAtYesterdayEveryTime)
{
    {
        ReadingEditorDialog dialog(context);
        QDateEdit* picker = Editor(dialog).readingDate;
        EXPECT_EQ(picker->minimumDate(), today.addDays(-60));
        EXPECT_EQ(picker->maximumDate(), today);
        // Not the row's stored date.
        EXPECT_EQ(picker->date(), yesterday);
        // One day outside either end is pulled back to the limit: 2024-03-10 becomes 2024-03-11,
        // and 2024-05-11 becomes 2024-05-10.
        picker->setDate(today.addDays(-61));
        EXPECT_EQ(picker->date(), today.addDays(-60));
        picker->setDate(today.addDays(1));
        EXPECT_EQ(picker->date(), today);
    }
    // The first dialog was left at today and is destroyed by now. A new one starts at yesterday
    // again, so the picked date does not outlive its dialog.
    ReadingEditorDialog again(context);
    EXPECT_EQ(Editor(again).readingDate->date(), yesterday);
}

TEST_F(ReadingEditorDialogTest, SavingOnlyADateWritesItAtMidnightAndMovesToTheNextRow)
{
    ReadingEditorDialog dialog(context);
    const QDate picked = today.addDays(-7);
    // Picking a date is enough to put the row into edit state, with no text typed.
    Editor(dialog).readingDate->setDate(picked);
    EXPECT_EQ(list.state(), DataSet::State::Edit);
    EXPECT_TRUE(navigatorButton(dialog, Button::Post)->isEnabled());

    Editor(dialog).saveReadingButton->click();

    EXPECT_TRUE(dialogs.shown.isEmpty());
    // Reading and volume stay as they were, while the time part goes from 08:00:00 to 00:00:00.
    EXPECT_EQ(stored("101"), (Stored{"100", "5", "2024-05-03 00:00:00"}));
    EXPECT_EQ(stored("102"), stored102);
    EXPECT_EQ(stored("103"), stored103);
    EXPECT_EQ(list.recNo(), 2);
    EXPECT_EQ(list.state(), DataSet::State::Browse);
    EXPECT_EQ(Editor(dialog).platformNumberText->text(), "102");
    // The list was read again: the saved row shows the stored date.
    list.moveTo(1);
    EXPECT_EQ(list.text(QStringLiteral("cbrq")), "2024-05-03 00:00:00");
    // The next row is entered with the same date.
    EXPECT_EQ(Editor(dialog).readingDate->date(), picked);
}

TEST_F(ReadingEditorDialogTest, SavingTheLastRowWritesItAndStaysThere)
{
    ReadingEditorDialog dialog(context);
    navigatorButton(dialog, Button::Last)->click();
    type(Editor(dialog).readingEdit, QStringLiteral("333"));
    type(Editor(dialog).volumeEdit, QStringLiteral("12"));

    Editor(dialog).saveReadingButton->click();

    EXPECT_TRUE(dialogs.shown.isEmpty());
    // Nobody touched the picker, yet saving writes its starting date: 2024-04-03 08:00:00 becomes
    // 2024-05-09 00:00:00.
    EXPECT_EQ(stored("103"), (Stored{"333", "12", yesterday.toString(Qt::ISODate) + " 00:00:00"}));
    EXPECT_EQ(stored("102"), stored102);
    // There is no row after the third, so saving stays on it instead of moving on.
    EXPECT_EQ(list.recNo(), 3);
    EXPECT_EQ(Editor(dialog).readingEdit->text(), "333");
}

// One way of leaving a typed reading: the action, then what station 101 holds in the register
// afterwards, the list's row, and whether the dialog is gone.
struct LeaveCase {
    const char* name;
    std::function<void(ReadingEditorDialog&)> leave;
    Stored expected;
    int recNo;
    bool closed;
};

TEST_F(ReadingEditorDialogTest, ATypedReadingIsDiscardedByClosingAndKeptByTheNavigator)
{
    // Closing, Esc and the navigator's cancel leave the register alone. The navigator's next and
    // post write the reading but keep the stored date; only Enter, which saves through the OK
    // button, writes the picker's date too.
    const LeaveCase cases[] = {
        {"关闭", [](ReadingEditorDialog& d) { Editor(d).closeButton->click(); }, stored101, 1, true},
        {"Esc", [](ReadingEditorDialog& d) { QTest::keyClick(Editor(d).readingEdit, Qt::Key_Escape); }, stored101, 1,
         true},
        {"navigator cancel", [](ReadingEditorDialog& d) { navigatorButton(d, Button::Cancel)->click(); }, stored101, 1,
         false},
        {"navigator next",
         [](ReadingEditorDialog& d) { navigatorButton(d, Button::Next)->click(); },
         {"555", "5", stored101.cbrq},
         2,
         false},
        {"navigator post",
         [](ReadingEditorDialog& d) { navigatorButton(d, Button::Post)->click(); },
         {"555", "5", stored101.cbrq},
         1,
         false},
        // Enter presses "确定".
        {"Enter",
         [](ReadingEditorDialog& d) { QTest::keyClick(Editor(d).readingEdit, Qt::Key_Return); },
         {"555", "5", yesterday.toString(Qt::ISODate) + " 00:00:00"},
         2,
         true},
    };
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases may have saved 555 and a new date. The volume is never typed here, so it
        // needs no reset.
        changeBehindTheList(QStringLiteral("update qarvo_yhinfo set zs=100, cbrq='2024-04-01 08:00:00' "
                                           "where stationNo='101'"));
        // Has to follow the reset: a list still holding the old values would differ from the
        // register, and posting the row would fail as in
        // ASaveWhosePostFailsChangesNoDateAndStaysOnTheRow. It also goes back to row 1.
        select();
        ReadingEditorDialog dialog(context);
        dialog.show();
        type(Editor(dialog).readingEdit, QStringLiteral("555"));
        EXPECT_EQ(list.state(), DataSet::State::Edit);

        c.leave(dialog);

        EXPECT_TRUE(dialogs.shown.isEmpty());
        EXPECT_EQ(stored("101"), c.expected);
        EXPECT_EQ(list.state(), DataSet::State::Browse);
        EXPECT_EQ(list.recNo(), c.recNo);
        EXPECT_EQ(dialog.isVisible(), !c.closed);
        // The edit follows the list in each case: 100 after a discard, 555 after posting in place,
        // 200 once the list stands on row 2.
        EXPECT_EQ(Editor(dialog).readingEdit->text(), list.text(QStringLiteral("zs")));
    }
}

TEST_F(ReadingEditorDialogTest, OkSavesClosesAndTheListStartsAgainAtItsFirstRow)
{
    list.moveTo(2);
    const QDate picked = today.addDays(-7);
    ASSERT_TRUE(doubleClick([&](ReadingEditorDialog& dialog) {
        EXPECT_EQ(Editor(dialog).platformNumberText->text(), "102");
        type(Editor(dialog).readingEdit, QStringLiteral("555"));
        Editor(dialog).readingDate->setDate(picked);
        Editor(dialog).okButton->click();
        EXPECT_FALSE(dialog.isVisible());
    }));

    EXPECT_TRUE(dialogs.shown.isEmpty());
    // Saving and closing together run the selection once; the list's reading after a save does not
    // go through this callback.
    EXPECT_EQ(selections, 1);
    // The selection after closing starts at the first row. In the Enter case above, where the
    // dialog was built directly and not through open, the list stays on row 2.
    EXPECT_EQ(list.recNo(), 1);
    EXPECT_EQ(list.state(), DataSet::State::Browse);
    list.moveTo(2);
    EXPECT_EQ(list.text(QStringLiteral("zs")), "555");
    EXPECT_EQ(list.text(QStringLiteral("cbrq")), "2024-05-03 00:00:00");
    // The next send reports the corrected reading at the start of the picked day.
    const ReadingReport report(list.text(QStringLiteral("zs")), list.text(QStringLiteral("stationNo")),
                               list.dateTime(QStringLiteral("cbrq")));
    // The report's volume is the meter reading zs, here 555, and not the volume column sl.
    EXPECT_EQ(report.text(), R"({"volume": 555,"stationNo": "102","readTime": "2024-05-03 00:00:00"})");
}

TEST_F(ReadingEditorDialogTest, ClosingWithoutSavingReselectsTheStoredList)
{
    list.moveTo(3);
    ASSERT_TRUE(doubleClick([&](ReadingEditorDialog& dialog) {
        type(Editor(dialog).readingEdit, QStringLiteral("555"));
        Editor(dialog).closeButton->click();
    }));
    // The list is selected anew even though nothing was saved, so it leaves row 3 and no trace of
    // the typed 555 remains in it.
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(list.recNo(), 1);
    EXPECT_EQ(stored("103"), stored103);
}

TEST_F(ReadingEditorDialogTest, ADoubleClickOpensNothingInAutomaticModeOnAnEmptyListOrWhileSending)
{
    // Each case sets up one obstacle alone; the end of the loop takes all of them away again,
    // whichever was set.
    const struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"automatic mode", [this] { manual = false; }},
        {"empty list",
         [this] {
             // The manual selection takes only rows whose autobit is 0, so this leaves it with
             // none.
             changeBehindTheList(QStringLiteral("update qarvo_yhinfo set autobit=1"));
             select();
         }},
        {"closed list", [this] { list.close(); }},
        {"send sequence running", [this] { sending = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Reset after arranging, because the empty list case runs a selection of its own.
        selections = 0;
        EXPECT_FALSE(doubleClick([](ReadingEditorDialog&) {}));
        EXPECT_EQ(selections, 0);
        manual = true;
        sending = false;
        // Station 201 is left out because it was inserted with autobit 1 and must stay outside the
        // manual list. The selection after it also opens the list that one case closed.
        changeBehindTheList(QStringLiteral("update qarvo_yhinfo set autobit=0 where stationNo<>'201'"));
        select();
    }
}

TEST_F(ReadingEditorDialogTest, AQuantityThatIsNotAWholeNumberIsRefusedNamingItsFieldAndStaysInItsEdit)
{
    // Beside the data layer's refusal of what is not a whole number, which names the field it is
    // about: a reading is never empty, said in a warning of the editor's own.
    const auto reading = [](ReadingEditorDialog& d) { return Editor(d).readingEdit; };
    const auto volume = [](ReadingEditorDialog& d) { return Editor(d).volumeEdit; };
    const struct {
        std::function<QLineEdit*(ReadingEditorDialog&)> edit;
        QString typed;
        QString caption;
        QString text;
        Dialogs::Icon icon;
    } refusals[] = {
        {reading, QStringLiteral("12a"), ErrorDisplay::applicationTitle(),
         QStringLiteral("水表读数：'12a' 不是有效的整数."), Dialogs::Icon::Error},
        {volume, QStringLiteral("7x"), ErrorDisplay::applicationTitle(),
         QStringLiteral("当月用量：'7x' 不是有效的整数."), Dialogs::Icon::Error},
        {reading, QString(), QStringLiteral("警告信息"), QStringLiteral("水表读数不能为空！"), Dialogs::Icon::Warning},
        {reading, QStringLiteral("  "), QStringLiteral("警告信息"), QStringLiteral("水表读数不能为空！"),
         Dialogs::Icon::Warning},
    };
    const struct {
        const char* name;
        std::function<void(ReadingEditorDialog&)> command;
    } commands[] = {
        {"保存", [](ReadingEditorDialog& d) { Editor(d).saveReadingButton->click(); }},
        {"确定", [](ReadingEditorDialog& d) { Editor(d).okButton->click(); }},
        {"navigator next", [](ReadingEditorDialog& d) { navigatorButton(d, Button::Next)->click(); }},
        {"navigator post", [](ReadingEditorDialog& d) { navigatorButton(d, Button::Post)->click(); }},
    };
    // Every refused text is tried with every command that would write the row, sixteen passes in
    // all, so no way of saving gets round the check.
    for (const auto& refusal : refusals)
        for (const auto& c : commands) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(refusal.typed.toStdString());
            dialogs.shown.clear();
            ReadingEditorDialog dialog(context);
            dialog.show();
            QLineEdit* edit = refusal.edit(dialog);
            type(edit, refusal.typed);

            c.command(dialog);

            // Exactly one message: the refusal stops the command, and no second message follows
            // from it. The assertion also guards the indexing below.
            ASSERT_EQ(dialogs.shown.size(), 1);
            EXPECT_EQ(dialogs.shown[0].caption, refusal.caption);
            EXPECT_EQ(dialogs.shown[0].text, refusal.text);
            EXPECT_EQ(dialogs.shown[0].icon, refusal.icon);
            // The text stays as typed, even when it is only blanks, so the user can correct it in
            // place.
            EXPECT_EQ(edit->text(), refusal.typed);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(list.recNo(), 1);
            EXPECT_EQ(stored("101"), stored101);
            // A whole number then goes through.
            type(edit, QStringLiteral(" 42 "));
            Editor(dialog).saveReadingButton->click();
            EXPECT_EQ(dialogs.shown.size(), 1);
            // The number lands in the column of the edit it was typed in, zs for the reading and
            // sl for the volume, without the blanks around it.
            EXPECT_EQ(edit == Editor(dialog).readingEdit ? stored("101").zs : stored("101").sl, "42");
            // The save wrote the date along with the number, so all three columns are put back.
            // The selection after it returns to row 1, where the next pass starts.
            changeBehindTheList(QStringLiteral("update qarvo_yhinfo set zs=100, sl=5, cbrq='2024-04-01 08:00:00' "
                                               "where stationNo='101'"));
            select();
        }
}

// The data layer takes any whole number: a negative reading is saved as typed, without a word.
TEST_F(ReadingEditorDialogTest, ANegativeReadingIsSavedAsTyped)
{
    ReadingEditorDialog dialog(context);
    dialog.show();
    type(Editor(dialog).readingEdit, QStringLiteral("-5"));
    Editor(dialog).saveReadingButton->click();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(stored("101").zs, "-5");
}

TEST_F(ReadingEditorDialogTest, ASaveWhosePostFailsChangesNoDateAndStaysOnTheRow)
{
    ReadingEditorDialog dialog(context);
    // Another workstation changed the row since the list was read.
    changeBehindTheList(QStringLiteral("update qarvo_yhinfo set zs=999 where stationNo='101'"));
    type(Editor(dialog).readingEdit, QStringLiteral("555"));

    Editor(dialog).saveReadingButton->click();

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, ErrorDisplay::applicationTitle());
    EXPECT_TRUE(dialogs.shown[0].text.startsWith("Row cannot be located")) << dialogs.shown[0].text.toStdString();
    // The other workstation's 999 survives, and the date is still the old one: it is not written
    // on its own when posting the row fails.
    EXPECT_EQ(stored("101"), (Stored{"999", "5", stored101.cbrq}));
    EXPECT_EQ(list.recNo(), 1);
    // The edit stays pending with its text, so the user can still cancel it or try again.
    EXPECT_EQ(list.state(), DataSet::State::Edit);
    EXPECT_EQ(Editor(dialog).readingEdit->text(), "555");
}

TEST_F(ReadingEditorDialogTest, NavigatorButtonsFollowTheListsPositionAndEditState)
{
    ReadingEditorDialog dialog(context);
    dialog.show();
    // The steps run in this order on one dialog, and each starts from the state the one before
    // left behind, so none can be moved or dropped alone.
    const struct {
        const char* step;
        std::function<void()> act;
        QStringList enabled;
    } steps[] = {
        {"opened on the first row", [] {}, {names::nextRecord, names::lastRecord}},
        {"typing",
         [&] { type(Editor(dialog).volumeEdit, QStringLiteral("8")); },
         {names::nextRecord, names::lastRecord, names::postEdit, names::cancelEdit}},
        {"next",
         [&] { navigatorButton(dialog, Button::Next)->click(); },
         {names::firstRecord, names::priorRecord, names::nextRecord, names::lastRecord}},
        {"last", [&] { navigatorButton(dialog, Button::Last)->click(); }, {names::firstRecord, names::priorRecord}},
        {"a date picked",
         [&] { Editor(dialog).readingDate->setDate(today.addDays(-3)); },
         {names::firstRecord, names::priorRecord, names::postEdit, names::cancelEdit}},
        {"cancel", [&] { navigatorButton(dialog, Button::Cancel)->click(); }, {names::firstRecord, names::priorRecord}},
        {"first", [&] { navigatorButton(dialog, Button::First)->click(); }, {names::nextRecord, names::lastRecord}},
        // The list is read again and taken back to the row after the saved one.
        {"saved on the first row",
         [&] { Editor(dialog).saveReadingButton->click(); },
         {names::firstRecord, names::priorRecord, names::nextRecord, names::lastRecord}},
        {"saved on the second row",
         [&] { Editor(dialog).saveReadingButton->click(); },
         {names::firstRecord, names::priorRecord, names::nextRecord, names::lastRecord}},
        {"next on the last row",
         [&] { navigatorButton(dialog, Button::Next)->click(); },
         {names::firstRecord, names::priorRecord}},
        {"the list closed", [&] { list.close(); }, {}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        // Next and last stay enabled after the save on the second row, although the list then
        // stands on the third. They go off only once next has been tried there, whereas the last
        // button turns them off at once.
        EXPECT_EQ(enabledNavigatorButtons(dialog), s.enabled);
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // The saves wrote the date picked on the way.
    const QString picked = today.addDays(-3).toString(Qt::ISODate) + " 00:00:00";
    // The 8 was posted by the navigator's next. The date is 2024-05-07, picked on the third row:
    // cancelling there dropped the row's edit but left the picker as it was, and the later saves
    // wrote it.
    EXPECT_EQ(stored("101"), (Stored{"100", "8", picked}));
    EXPECT_EQ(stored("102"), (Stored{stored102.zs, stored102.sl, picked}));
    // With the list closed there is no current row, so the labels are emptied and do not keep the
    // last values.
    EXPECT_EQ(Editor(dialog).platformNumberText->text(), "");
}

TEST_F(ReadingEditorDialogTest, ClickingAValueCopiesItsShownText)
{
    // The third station was inserted with a NULL address, which gives the empty text among the
    // cases below.
    list.moveTo(3);
    ReadingEditorDialog dialog(context);
    dialog.show();
    const std::pair<QLabel*, QString> labels[] = {{Editor(dialog).platformNumberText, "103"},
                                                  {Editor(dialog).customerNameText, "王五"},
                                                  {Editor(dialog).ledgerText, "T003"},
                                                  // An empty address copies an empty text.
                                                  {Editor(dialog).customerAddressText, ""}};
    for (const auto& [label, text] : labels) {
        SCOPED_TRACE(label->objectName().toStdString());
        dialogs.shown.clear();
        // A known text beforehand tells copying an empty address apart from copying nothing.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].caption, "提示信息");
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("成功复制:") + text);
        EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Information);
    }
    // From the keyboard as well.
    dialogs.shown.clear();
    // The clipboard still holds the empty address from the loop's last pass, so T003 can only come
    // from this key press.
    QTest::keyClick(Editor(dialog).ledgerText, Qt::Key_Space);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "T003");
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, "成功复制:T003");
}

TEST_F(ReadingEditorDialogTest, LeavingAnEditForAnotherFieldWritesIt)
{
    ReadingEditorDialog dialog(context);
    dialog.show();
    dialog.activateWindow();
    // Moving the focus works on the real keyboard focus, which only a widget of the active window
    // has; without the wait the checks below would depend on the window system's timing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    Editor(dialog).readingEdit->setFocus();
    type(Editor(dialog).readingEdit, QStringLiteral("12a"));
    Editor(dialog).volumeEdit->setFocus();
    QApplication::processEvents();

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, "水表读数：'12a' 不是有效的整数.");
    // The refusal brings the focus back to the refused edit, so the user cannot move on past it.
    EXPECT_EQ(QApplication::focusWidget(), Editor(dialog).readingEdit);

    type(Editor(dialog).readingEdit, QStringLiteral("555"));
    Editor(dialog).volumeEdit->setFocus();
    // Still the one message from before: the corrected value is taken without another.
    EXPECT_EQ(dialogs.shown.size(), 1);
    // Leaving the edit has put the number into the list's current row, while the row itself is
    // still being edited and waits for a post.
    EXPECT_EQ(list.integer(QStringLiteral("zs")), 555);
    EXPECT_EQ(list.state(), DataSet::State::Edit);
    // Written to the row, not yet to the register.
    EXPECT_EQ(stored("101"), stored101);
}

} // namespace
} // namespace tevrok
