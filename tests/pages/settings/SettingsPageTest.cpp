#include "pages/settings/SettingsPage.h"

#include "config/Base64.h"
#include "config/Configuration.h"
#include "config/IniFile.h"
#include "data/DataSet.h"
#include "data/SqlDialect.h"
#include "fixtures/AccessFixture.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/SettableClock.h"
#include "fixtures/WidgetNames.h"
#include "widgets/ErrorDisplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace names = tevrok::testing::names;

namespace tevrok {
namespace {

using testing::AccessFixture;
using testing::ScriptedDialogs;
using testing::SettableClock;

const QString oldWeb = QStringLiteral("http://old.example/report");
const QString oldKey = QStringLiteral("old-key");
const QString oldCode = QStringLiteral("0001");

QStringList settingsTable()
{
    return {SqlDialect::forProvider(Connection::Provider::Sqlite).createSettingsTable(),
            QStringLiteral("insert into qarvo_ (web, apikey, gsid) values (%1, %2, %3)")
                .arg(AccessFixture::literal(oldWeb), AccessFixture::literal(oldKey), AccessFixture::literal(oldCode))};
}

class SettingsPageTest : public ::testing::Test {
protected:
    SettingsPageTest()
    {
        settings = std::make_unique<SettingsPage>(
            SettingsPage::Context{iniPath(), fixture.connection, query, fixture.log, formats, reporting, schedule});
        // As a super-account login leaves it.
        get<QPushButton>(names::saveSettingsButton)->setEnabled(true);
    }

    // A widget of the page by its object name.
    template <class T = QLineEdit> T* get(const char* name) const
    {
        return settings->findChild<T*>(QString::fromLatin1(name));
    }

    QString iniPath() const { return folder.filePath(QStringLiteral("tumbel.ini")); }

    void writeIni(const QByteArray& bytes) const
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray iniBytes() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString iniValue(const char* key) const
    {
        return IniFile(iniPath()).readString(QStringLiteral("option"), QString::fromLatin1(key), QStringLiteral("?"));
    }

    // web, apikey and gsid of the settings row, read on a connection of the test's own.
    QStringList storedRow()
    {
        Connection reader;
        reader.setTarget(fixture.connection.target());
        DataSet row(reader);
        row.setSql(QStringLiteral("select web, apikey, gsid from qarvo_"));
        row.open();
        EXPECT_EQ(row.recordCount(), 1);
        return {row.text(QStringLiteral("web")), row.text(QStringLiteral("apikey")), row.text(QStringLiteral("gsid"))};
    }

    void fill(const QString& web, const QString& key, const QString& code, bool uploadOn, QTime uploadTime)
    {
        get(names::reportingAddressEdit)->setText(web);
        get(names::apiKeyEdit)->setText(key);
        get(names::companyCodeEdit)->setText(code);
        get<QCheckBox>(names::dailyUploadSwitch)->setChecked(uploadOn);
        get<QTimeEdit>(names::dailyUploadTime)->setTime(uploadTime);
    }

    void showActive()
    {
        settings->show();
        QApplication::setActiveWindow(settings.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(settings.get()));
    }

    // A run whose formats differ from the program's own, so that the texts show which they follow.
    platform::LocaleFormats formats{"yyyy/M/d", "H:mm:ss"};
    SettableClock clock{QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2, 345))};
    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    AccessFixture fixture{settingsTable()};
    DataSet query{fixture.connection};
    ReportingSettings reporting;
    ScheduleSettings schedule;
    std::unique_ptr<SettingsPage> settings;
};

struct SaveCase {
    const char* name;
    bool uploadOn;
    QTime uploadTime;
    QString web;
    QString key;
    QString code;
    QString dstime;
    QString dsopen;
    QString lineText;
};

class SaveTest : public SettingsPageTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveTest, WritesTheScheduleTheRowAndItsOwnLogLine)
{
    const SaveCase& c = GetParam();
    fill(c.web, c.key, c.code, c.uploadOn, c.uploadTime);
    const QStringList linesBefore = fixture.logLines();

    get<QPushButton>(names::saveSettingsButton)->click();

    EXPECT_EQ(iniValue("dstime"), c.dstime);
    EXPECT_EQ(iniValue("dsopen"), c.dsopen);
    EXPECT_EQ(storedRow(), QStringList({c.web, c.key, c.code}));
    EXPECT_EQ(fixture.logLines(), linesBefore + QStringList{QStringLiteral("2024/3/5 9:07:02") + c.lineText});
    EXPECT_FALSE(fixture.logLines().join(u'\n').contains(c.key)) << "the API key is a secret";
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("提示信息"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("保存成功"));
    EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(dialogs.shown[0].buttons, Dialogs::Buttons::Ok);
}

INSTANTIATE_TEST_SUITE_P(Schedules, SaveTest,
                         ::testing::Values(SaveCase{"UploadOn", true, QTime(8, 30), "http://platform.example/report",
                                                    "k-123", "0571", "8:30:00", "1", " 定时上报时间：8:30:00"},
                                           SaveCase{"UploadOffStillWritesTheTime", false, QTime(7, 15, 30),
                                                    "http://platform.example/report", "k-123", "0571", "7:15:30", "0",
                                                    " 定时上报：未开启"},
                                           // Not trimmed.
                                           SaveCase{"TextsAreSavedAsTyped", false, QTime(0, 0), " http://x.example ",
                                                    "key with blanks ", "0045", "0:00:00", "0", " 定时上报：未开启"}),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// A run that started with a 12-hour long-time format writes the time that way; the next start
// reads the same time back instead of falling to midnight and rewriting it.
TEST_F(SettingsPageTest, TimeSavedInATwelveHourFormatIsReadAtTheNextStart)
{
    const struct {
        const char* format;
        const char* written;
    } cases[] = {{"AP h:mm:ss", "PM 2:30:05"}, {"h:mm:ss AP", "2:30:05 PM"}, {"hh:mm:ss ap", "02:30:05 pm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // The page keeps a reference to the formats: they must outlive it.
        const platform::LocaleFormats twelveHourFormats{"yyyy/M/d", c.format};
        SettingsPage saver({iniPath(), fixture.connection, query, fixture.log, twelveHourFormats, reporting, schedule});
        saver.dailyUploadTime()->setTime(QTime(14, 30, 5));
        saver.findChild<QLineEdit*>(names::companyCodeEdit)->setText(oldCode);
        saver.saveButton()->setEnabled(true);
        saver.saveButton()->click();
        ASSERT_EQ(iniValue("dstime"), QString::fromLatin1(c.written));

        IniFile ini(iniPath());
        std::optional<QTime> read;
        Configuration::read(
            ini, [](bool) {}, [&](QTime time) { read = time; });
        EXPECT_EQ(read, QTime(14, 30, 5));
        EXPECT_EQ(iniValue("dstime"), QString::fromLatin1(c.written)) << "rewritten at start";
    }
}

// Widths 500 and 50: the keys already written stay written, the row keeps its values, and
// neither the log line nor "保存成功" follows.
TEST_F(SettingsPageTest, ValueOverItsColumnWidthEndsTheSaveAfterTheKeys)
{
    const struct {
        const char* edit;
        int width;
    } columns[] = {{names::reportingAddressEdit, 500}, {names::apiKeyEdit, 50}};
    for (const auto& column : columns) {
        SCOPED_TRACE(column.edit);
        writeIni("[option]\r\ndsopen=1\r\ndstime=6:00:00\r\n");
        fill(oldWeb, oldKey, oldCode, false, QTime(7, 0));
        get(column.edit)->setText(QString(column.width + 1, u'9'));
        const QStringList linesBefore = fixture.logLines();
        dialogs.shown.clear();

        get<QPushButton>(names::saveSettingsButton)->click();

        EXPECT_EQ(iniValue("dstime"), QStringLiteral("7:00:00"));
        EXPECT_EQ(iniValue("dsopen"), QStringLiteral("0"));
        EXPECT_EQ(storedRow(), QStringList({oldWeb, oldKey, oldCode}));
        EXPECT_EQ(fixture.logLines(), linesBefore);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].caption, ErrorDisplay::applicationTitle());
        EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Error);
    }
}

// The company code is saved as typed, with the address, the key and the schedule: the field
// only says, beside it, that the code is usually four digits.
TEST_F(SettingsPageTest, ACompanyCodeOtherThanFourDigitsIsSavedAsTypedWithAHintBesideTheField)
{
    const struct {
        QString code;
        bool hint;
    } cases[] = {{"12ab", true}, {"123", true},   {"12345", true}, {" 1234", true},
                 {"", true},     {"0042", false}, {"9999", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        writeIni("[option]\r\ndsopen=1\r\ndstime=6:00:00\r\n");
        fill(QStringLiteral("http://new.example"), QStringLiteral("new-key"), c.code, false, QTime(7, 0));
        EXPECT_EQ(get(names::companyCodeEdit)->toolTip().isEmpty(), !c.hint);
        EXPECT_EQ(get(names::companyCodeEdit)->styleSheet().isEmpty(), !c.hint);
        dialogs.shown.clear();

        get<QPushButton>(names::saveSettingsButton)->click();

        EXPECT_EQ(iniValue("dsopen"), QStringLiteral("0"));
        EXPECT_EQ(storedRow(), QStringList({QStringLiteral("http://new.example"), QStringLiteral("new-key"), c.code}));
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("保存成功"));
    }
}

TEST_F(SettingsPageTest, UnwritableConfigurationEndsTheSaveBeforeTheRow)
{
    // tumbel.ini cannot be replaced where a folder stands in its place.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("tumbel.ini")));
    fill(QStringLiteral("http://new.example"), QStringLiteral("new-key"), QStringLiteral("0002"), true, QTime(8, 0));
    const QStringList linesBefore = fixture.logLines();

    get<QPushButton>(names::saveSettingsButton)->click();

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, ErrorDisplay::displayText(QStringLiteral("Unable to write to ") + iniPath()));
    EXPECT_EQ(storedRow(), QStringList({oldWeb, oldKey, oldCode}));
    EXPECT_EQ(fixture.logLines(), linesBefore);
}

TEST_F(SettingsPageTest, SaveKeepsTheBillingSystemsSectionsAndComments)
{
    writeIni("; written by the billing system\r\n"
             "[option]\r\n"
             "mydata=billing\r\n"
             "my=srv\\inst\r\n"
             "dsopen=0\r\n"
             "; the upload time\r\n"
             "dstime=0:10:00\r\n"
             "\r\n"
             "[print]\r\n"
             "; keep me\r\n"
             "copies=2\r\n");
    fill(oldWeb, oldKey, oldCode, true, QTime(8, 30));

    get<QPushButton>(names::saveSettingsButton)->click();

    EXPECT_EQ(iniBytes(), QByteArray("; written by the billing system\r\n"
                                     "[option]\r\n"
                                     "mydata=billing\r\n"
                                     "my=srv\\inst\r\n"
                                     "dsopen=1\r\n"
                                     "; the upload time\r\n"
                                     "dstime=8:30:00\r\n"
                                     "\r\n"
                                     "[print]\r\n"
                                     "; keep me\r\n"
                                     "copies=2\r\n"));
}

TEST_F(SettingsPageTest, EncoderWritesTheUtf8BytesOnOneLine)
{
    const struct {
        QString plain;
        QString encoded;
    } cases[] = {
        {QString(), QString()},
        // Three bytes per character of the basic plane.
        {QStringLiteral("水表"), QStringLiteral("5rC06KGo")},
        // Longer than a MIME line of 76 characters: no line break, so the value fits on one
        // line of tumbel.ini.
        {QString(57, u'a'), QStringLiteral("YWFh").repeated(19)},
        {QString(58, u'a'), QStringLiteral("YWFh").repeated(19) + QStringLiteral("YQ==")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain.toStdString());
        get(names::plainTextEdit)->setText(c.plain);
        get(names::encodedTextEdit)->setText(QStringLiteral("previous"));

        get<QPushButton>(names::encodeButton)->click();
        EXPECT_EQ(get(names::encodedTextEdit)->text(), c.encoded);

        get(names::plainTextEdit)->setText(QStringLiteral("previous"));
        get<QPushButton>(names::decodeButton)->click();
        EXPECT_EQ(get(names::plainTextEdit)->text(), c.plain);
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(SettingsPageTest, DecoderReportsWhyAndLeavesThePlainTextAlone)
{
    const QString malformed[] = {QStringLiteral("abc"), QStringLiteral("5rC0*KGo"), Base64::encode(QString()) + "=="};
    for (const QString& text : malformed) {
        SCOPED_TRACE(text.toStdString());
        QString reason;
        try {
            Base64::decodeStrict(text);
            ADD_FAILURE() << "malformed text decoded";
        } catch (const std::exception& error) {
            reason = ErrorDisplay::messageOf(error);
        }
        get(names::plainTextEdit)->setText(QStringLiteral("原文"));
        get(names::encodedTextEdit)->setText(text);
        dialogs.shown.clear();

        get<QPushButton>(names::decodeButton)->click();

        EXPECT_EQ(get(names::plainTextEdit)->text(), QStringLiteral("原文"));
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("错误信息"));
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("解密失败！") + reason);
        EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Error);
        EXPECT_EQ(dialogs.shown[0].buttons, Dialogs::Buttons::Ok);
    }
}

// The address, key and company code edits and the reporting settings say the same: what the
// program puts into the edits and what is typed there is what the next report reads.
TEST_F(SettingsPageTest, TheThreeEditsShowAndChangeTheReportingSettings)
{
    reporting = {QStringLiteral("http://a.example/"), QStringLiteral("key-a"), QStringLiteral("0042")};
    settings->showReportingSettings();
    EXPECT_EQ(get(names::reportingAddressEdit)->text(), QStringLiteral("http://a.example/"));
    EXPECT_EQ(get(names::apiKeyEdit)->text(), QStringLiteral("key-a"));
    EXPECT_EQ(get(names::companyCodeEdit)->text(), QStringLiteral("0042"));

    const struct {
        const char* edit;
        QString ReportingSettings::*field;
    } cases[] = {{names::reportingAddressEdit, &ReportingSettings::address},
                 {names::apiKeyEdit, &ReportingSettings::apiKey},
                 {names::companyCodeEdit, &ReportingSettings::companyCode}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        QLineEdit* edit = get(c.edit);
        edit->setReadOnly(false);
        edit->setFocus();
        edit->end(false);
        QTest::keyClicks(edit, QStringLiteral("9"));
        EXPECT_EQ(reporting.*c.field, edit->text());
        EXPECT_TRUE((reporting.*c.field).endsWith(QLatin1Char('9')));
    }
}

// The schedule the watch reads is what the switch and the picker show, saved or not.
TEST_F(SettingsPageTest, TheSwitchAndTheTimeShowAndChangeTheScheduleUnsaved)
{
    schedule = {true, QTime(6, 15)};
    settings->showScheduleSettings();
    EXPECT_TRUE(settings->dailyUploadSwitch()->isChecked());
    EXPECT_EQ(settings->dailyUploadTime()->time(), QTime(6, 15));
    EXPECT_FALSE(settings->dailyUploadTime()->isEnabled());

    settings->dailyUploadSwitch()->click();
    EXPECT_FALSE(schedule.on);
    ASSERT_TRUE(settings->dailyUploadTime()->isEnabled());
    settings->dailyUploadTime()->setCurrentSection(QDateTimeEdit::HourSection);
    settings->dailyUploadTime()->stepBy(1);
    EXPECT_EQ(schedule.time, QTime(7, 15));
    EXPECT_EQ(iniValue("dstime"), QStringLiteral("?")) << "nothing is written before 保存设置";
}

// A double-click or F2 unlocks the address or the key, as their tooltips say; tabbing or
// clicking away locks it again with the typed text kept. The key is in the clear only while it
// is unlocked.
TEST_F(SettingsPageTest, DoubleClickOrF2UnlocksAndLeavingLocksAgain)
{
    const auto doubleClick = [](QLineEdit* edit) { QTest::mouseDClick(edit, Qt::LeftButton); };
    const auto f2 = [](QLineEdit* edit) { QTest::keyClick(edit, Qt::Key_F2); };
    const auto tab = [](const SettingsPage&, QLineEdit* edit) { QTest::keyClick(edit, Qt::Key_Tab); };
    const auto click = [](const SettingsPage& page, QLineEdit*) {
        page.companyCodeEdit()->setFocus(Qt::MouseFocusReason);
    };
    const struct {
        const char* edit;
        bool secret;
        const char* toolTip;
        const char* unlocking;
        void (*unlock)(QLineEdit*);
        const char* leaving;
        void (*leave)(const SettingsPage&, QLineEdit*);
    } cases[] = {
        {names::reportingAddressEdit, false, "双击或按 F2 修改报送地址", "double-click", doubleClick, "Tab", tab},
        {names::reportingAddressEdit, false, "双击或按 F2 修改报送地址", "F2", f2, "click", click},
        {names::apiKeyEdit, true, "双击或按 F2 修改 APIkey", "double-click", doubleClick, "click", click},
        {names::apiKeyEdit, true, "双击或按 F2 修改 APIkey", "F2", f2, "Tab", tab},
    };
    showActive();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " unlocked by " + c.unlocking + ", left by " + c.leaving);
        QLineEdit* edit = get(c.edit);
        EXPECT_EQ(edit->toolTip(), QString::fromUtf8(c.toolTip));
        const QLineEdit::EchoMode locked = c.secret ? QLineEdit::Password : QLineEdit::Normal;
        edit->setText(QStringLiteral("abc"));
        edit->setFocus();
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_EQ(edit->echoMode(), locked);
        QTest::keyClicks(edit, QStringLiteral("x"));
        EXPECT_EQ(edit->text(), QStringLiteral("abc"));

        c.unlock(edit);
        EXPECT_FALSE(edit->isReadOnly());
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
        edit->end(false);
        QTest::keyClicks(edit, QStringLiteral("d"));

        c.leave(*settings, edit);
        EXPECT_FALSE(edit->hasFocus());
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_EQ(edit->echoMode(), locked);
        EXPECT_EQ(edit->text(), QStringLiteral("abcd"));
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// The operator clicks into the hour of the upload time and types "08", as in a Windows picker.
TEST_F(SettingsPageTest, ClickIntoTheUploadTimeHourAndTypingReplacesTheHour)
{
    auto* picker = get<QTimeEdit>(names::dailyUploadTime);
    picker->setTime(QTime(10, 30, 0));
    showActive();
    auto* text = picker->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    // Just right of the hour's first digit.
    const int y = text->height() / 2;
    int x = 0;
    while (x < text->width() && text->cursorPositionAt(QPoint(x, y)) == 0)
        ++x;

    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x, y));
    QTest::keyClicks(picker, QStringLiteral("08"));

    EXPECT_EQ(picker->time(), QTime(8, 30, 0));
}

} // namespace
} // namespace tevrok
