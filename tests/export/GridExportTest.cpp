#include "ExportReader.h"
#include "fixtures/SendLogDatabase.h"
#include "qtcompat/ValueType.h"

#include "data/DataSetModel.h"
#include "export/ExportCellForm.h"
#include "export/ExportFormat.h"
#include "export/GridExport.h"
#include "export/GridExportTable.h"
#include "export/ListExportTable.h"
#include "export/StoredDateTime.h"
#include "fixtures/FileSizeLimit.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/SettableClock.h"
#include "log/ActivityLog.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace tevrok {
namespace {

using testing::ScriptedDialogs;
using Shown = ScriptedDialogs::Shown;

const QString excelEntry = QStringLiteral("Excel 文档 (*.xls)");
const QString csvEntry = QStringLiteral("Comma separated values (*.csv)");
const QString success = QStringLiteral("导出成功  ");
const QString overwriteQuestion = QStringLiteral("文件名已存在，是否覆盖   ");

// Notes the application's cursor whenever a value is read, that is while the file is written.
class CursorWatchingTable : public ListExportTable {
public:
    using ListExportTable::ListExportTable;
    QVariant value(int row, int column) const override
    {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        cursors.append(cursor ? cursor->shape() : Qt::ArrowCursor);
        return ListExportTable::value(row, column);
    }
    mutable QList<Qt::CursorShape> cursors;
};

CursorWatchingTable registerTable(int rows)
{
    CursorWatchingTable table(QStringLiteral("用户信息表"), {"序号", "平台编号", "用户名"});
    for (int row = 1; row <= rows; ++row)
        table.appendRow({row, QStringLiteral("P%1").arg(row), QStringLiteral("用户%1").arg(row)});
    table.setFooter({QVariant(), rows});
    return table;
}

// The send log grid's columns as the page lays them out; three are hidden, and the readings
// and volumes are numbers kept as texts.
QList<GridColumn> sendLogColumns()
{
    return {
        {"序号", "xh", 46, true},
        {"发送日期", "sendtime", 162, true},
        {"撤回时间", "unsendtime", 75, false},
        {"平台编号", "stationNo", 93, true},
        {"台账号", "tzh", 70, true},
        {"用户名", "hm", 158, true},
        {"地址", "dz", 88, true},
        {"查表日期", "readTime", 186, true},
        {"读数", "volume", 80, true, {}, GridColumn::Form::NumberText},
        {"水量", "sl", 82, true, {}, GridColumn::Form::NumberText},
        {"发送串", "sendJson", 678, true},
        {"返回结果", "returnjson", 259, true},
        {"撤回串", "unsendjson", 183, false},
        {"撤回返回", "retrununjson", 149, false},
    };
}

class GridExportTest : public ::testing::Test {
protected:
    GridExportTest()
    {
        exporter.setFileOpener([this](const QString& path) { opened << path; });
        // Each test starts as a run without an export.
        GridExport::setLastFolder(QString());
    }

    QString out(const QString& name) const { return outDir.filePath(name); }
    QStringList logLines() const { return log.lines(); }
    QString logLine(const QString& title, int rows) const
    {
        return QStringLiteral("2024-03-01 09:20:00.000 --- 张三 导出：") + title + QString::number(rows) +
               QStringLiteral("条");
    }
    void expectNothingDone()
    {
        EXPECT_TRUE(logLines().isEmpty());
        EXPECT_TRUE(opened.isEmpty());
        for (const Shown& box : dialogs.shown)
            EXPECT_NE(box.text, success);
    }

    ScriptedDialogs dialogs;
    testing::SettableClock clock{QDateTime(QDate(2024, 3, 1), QTime(9, 20))};
    QTemporaryDir logDir;
    QTemporaryDir outDir;
    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    ActivityLog log{&memo, &autoSaveTimer, &idleCloseTimer, logDir.path()};
    GridExport exporter{log};
    QStringList opened;
};

TEST_F(GridExportTest, AnEmptyListShowsNothingAndLogsNothing)
{
    const CursorWatchingTable empty = registerTable(0);
    exporter.run(nullptr, empty, QStringLiteral("用户信息表"), QStringLiteral("张三"));

    // A grid whose query was never opened has no rows either.
    SendLogDatabase database(2);
    DataSetModel model(database.dataSet());
    DataGrid grid;
    grid.setModel(&model);
    grid.setColumns(sendLogColumns());
    exporter.run(grid, QStringLiteral("发送记录表"), QStringLiteral("张三"));

    EXPECT_TRUE(dialogs.fileRequests.isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty());
    expectNothingDone();
}

TEST_F(GridExportTest, ExcelEntryWritesTheTitleAsXlsReportsOpensAndLogs)
{
    const CursorWatchingTable table = registerTable(3);
    dialogs.chooseFile(out(QStringLiteral("用户信息表")), excelEntry);
    exporter.run(nullptr, table, QStringLiteral("用户信息表"), QStringLiteral("张三"));

    ASSERT_EQ(dialogs.fileRequests.size(), 1);
    const Dialogs::SaveFileRequest& request = dialogs.fileRequests.first();
    EXPECT_EQ(request.folder, "用户信息表") << "the file name is preset to the title";
    EXPECT_EQ(request.filter, "Excel 文档 (*.xls);;Text files (*.txt);;Comma separated values (*.csv);;"
                              "HTML file (*.htm);;Word 文档 (*.rtf)");
    EXPECT_EQ(request.selectedFilter, excelEntry);

    const QString path = out(QStringLiteral("用户信息表.xls"));
    ASSERT_TRUE(QFile::exists(path));
    const QJsonArray rows = ExportReader::firstSheetRows(ExportReader::read("xls", path));
    EXPECT_EQ(rows.size(), 5) << "titles, three rows and the footer";

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, "提示");
    EXPECT_EQ(dialogs.shown[0].text, success);
    EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(opened, QStringList{path});
    EXPECT_EQ(logLines(), QStringList{logLine("用户信息表", 3)});

    ASSERT_FALSE(table.cursors.isEmpty());
    EXPECT_EQ(table.cursors.count(Qt::WaitCursor), table.cursors.size()) << "busy while writing";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(GridExportTest, TheSaveDialogOpensWhereTheLastWrittenExportWent)
{
    ASSERT_TRUE(QDir(outDir.path()).mkdir(QStringLiteral("报表")));
    const QString folder = out(QStringLiteral("报表"));
    dialogs.chooseFile(folder + QStringLiteral("/用户信息表"), csvEntry);
    exporter.run(nullptr, registerTable(2), QStringLiteral("用户信息表"), QStringLiteral("张三"));
    // Another grid's export, cancelled, then one whose file cannot be written: neither moves it.
    dialogs.chooseFile(QString(), csvEntry);
    exporter.run(nullptr, registerTable(2), QStringLiteral("发送记录表"), QStringLiteral("张三"));
    dialogs.chooseFile(out(QStringLiteral("没有的目录/发送记录表")), csvEntry);
    exporter.run(nullptr, registerTable(2), QStringLiteral("发送记录表"), QStringLiteral("张三"));
    dialogs.chooseFile(out(QStringLiteral("上报信息记录表")), csvEntry);
    exporter.run(nullptr, registerTable(2), QStringLiteral("上报信息记录表"), QStringLiteral("张三"));

    QStringList presets;
    for (const Dialogs::SaveFileRequest& request : dialogs.fileRequests)
        presets << request.folder;
    EXPECT_EQ(presets,
              QStringList({QStringLiteral("用户信息表"), folder + QStringLiteral("/发送记录表"),
                           folder + QStringLiteral("/发送记录表"), folder + QStringLiteral("/上报信息记录表")}));
    EXPECT_EQ(GridExport::lastFolder(), QFileInfo(outDir.path()).absoluteFilePath());
}

TEST_F(GridExportTest, ExtensionIsAppendedUnlessTheLastThreeCharactersAreIt)
{
    struct Case {
        QString chosen;
        QString entry;
        QString written;
    };
    const Case cases[] = {
        {"report.xlsx", excelEntry, "report.xlsx.xls"},
        {"reportxls", excelEntry, "reportxls"},
        {"名单", csvEntry, "名单.csv"},
        {"名单.TXT", "Text files (*.txt)", "名单.TXT"},
        {"名单.txt", "Word 文档 (*.rtf)", "名单.txt.rtf"},
        {"页面", "HTML file (*.htm)", "页面.htm"},
    };
    const CursorWatchingTable table = registerTable(2);
    for (const Case& c : cases) {
        dialogs.chooseFile(out(c.chosen), c.entry);
        exporter.run(nullptr, table, QStringLiteral("用户信息表"), QStringLiteral("张三"));
        EXPECT_TRUE(QFile::exists(out(c.written))) << c.written.toStdString();
        EXPECT_EQ(opened.last(), out(c.written));
    }
    EXPECT_EQ(QDir(outDir.path()).entryList(QDir::Files).size(), std::size(cases));
}

TEST(ExportFormat, ExtensionRuleComparesAsciiLettersOnly)
{
    struct Case {
        QString chosen;
        ExportFormat::Type type;
        QString result;
    };
    const Case cases[] = {
        {"a.XlS", ExportFormat::Xls, "a.XlS"},
        {"a.xls ", ExportFormat::Xls, "a.xls .xls"},
        // U+017F folds to "s" in Unicode, but is no ASCII letter.
        {"a.xlſ", ExportFormat::Xls, "a.xlſ.xls"},
        {"xl", ExportFormat::Xls, "xl.xls"},
        {"", ExportFormat::Csv, ".csv"},
        {"c:/目录.rtf/名单", ExportFormat::Rtf, "c:/目录.rtf/名单.rtf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportFormat::withExtension(c.chosen, c.type), c.result) << c.chosen.toStdString();
}

TEST_F(GridExportTest, CancelOnTheOverwriteQuestionLeavesTheFile)
{
    const QString path = out(QStringLiteral("用户信息表.csv"));
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old contents");
    existing.close();

    dialogs.chooseFile(path, csvEntry);
    dialogs.answer(Dialogs::Answer::Cancel);
    exporter.run(nullptr, registerTable(3), QStringLiteral("用户信息表"), QStringLiteral("张三"));

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, "提示");
    EXPECT_EQ(dialogs.shown[0].text, overwriteQuestion);
    EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(dialogs.shown[0].buttons, Dialogs::Buttons::OkCancel);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "old contents");
    expectNothingDone();
}

TEST_F(GridExportTest, OkOnTheOverwriteQuestionReplacesTheFile)
{
    const QString path = out(QStringLiteral("用户信息表.csv"));
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old contents that are longer than the new file would be if it were only appended to");
    existing.close();

    dialogs.chooseFile(path, csvEntry);
    dialogs.answer(Dialogs::Answer::Ok);
    exporter.run(nullptr, registerTable(1), QStringLiteral("用户信息表"), QStringLiteral("张三"));

    const QJsonArray rows = ExportReader::read("csv", path)["rows"].toArray();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].toArray(), (QJsonArray{"1", "P1", "用户1"}));
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].text, success);
    EXPECT_EQ(logLines(), QStringList{logLine("用户信息表", 1)});
}

TEST_F(GridExportTest, AFileThatCannotBeWrittenShowsErrorAndRestoresTheCursor)
{
    // Root ignores file permissions: a missing folder and a folder in the file's place fail
    // for everyone, as a file held open by a spreadsheet program does on Windows.
    // The box says in Chinese what failed and why, then the system's own text.
    ASSERT_TRUE(QDir(outDir.path()).mkdir(QStringLiteral("占用.csv")));
    const struct {
        QString target;
        const char* cause;
    } cases[] = {{out(QStringLiteral("没有的目录/用户信息表.csv")), "：文件或文件夹不存在。详细信息："},
                 {out(QStringLiteral("占用.csv")), "：这是一个文件夹，不是文件。详细信息："}};
    for (const auto& [target, cause] : cases) {
        dialogs.shown.clear();
        QList<const QCursor*> cursorAtBox;
        dialogs.whileShown = [&](const Shown&) { cursorAtBox << QGuiApplication::overrideCursor(); };
        dialogs.chooseFile(target, csvEntry);
        exporter.run(nullptr, registerTable(2), QStringLiteral("用户信息表"), QStringLiteral("张三"));

        ASSERT_FALSE(dialogs.shown.isEmpty()) << target.toStdString();
        const Shown& error = dialogs.shown.last();
        EXPECT_EQ(error.caption, "错误");
        EXPECT_EQ(error.icon, Dialogs::Icon::Error);
        EXPECT_TRUE(error.text.startsWith(QStringLiteral("无法创建文件“") + QDir::toNativeSeparators(target) +
                                          QStringLiteral("”") + QString::fromUtf8(cause)))
            << error.text.toStdString();
        EXPECT_EQ(cursorAtBox.last(), nullptr) << "the error is shown with the normal cursor";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        expectNothingDone();
    }
}

#if !defined(_WIN32)
// A full disk while the file is written: the box says why, no success follows, nothing is
// logged, and the file that was to be replaced keeps its old bytes.
TEST_F(GridExportTest, AFullDiskLeavesTheOldFileAndShowsTheError)
{
    const QString path = out(QStringLiteral("用户信息表.csv"));
    const QByteArray old = "序号,平台编号,用户名\r\n1,P0,用户0\r\n";
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write(old);
    existing.close();

    dialogs.chooseFile(path, csvEntry);
    dialogs.answer(Dialogs::Answer::Ok);
    {
        const FileSizeLimit fullDisk(16);
        exporter.run(nullptr, registerTable(3), QStringLiteral("用户信息表"), QStringLiteral("张三"));
    }

    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].caption, "错误");
    EXPECT_EQ(dialogs.shown[1].icon, Dialogs::Icon::Error);
    // The size limit plays the full disk; the system says "File too large" of it.
    EXPECT_TRUE(dialogs.shown[1].text.startsWith(QStringLiteral("无法写入文件“") + QDir::toNativeSeparators(path) +
                                                 QStringLiteral("”：文件超出了磁盘或系统允许的大小。详细信息：")))
        << dialogs.shown[1].text.toStdString();
    expectNothingDone();
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), old);
    EXPECT_EQ(QDir(outDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("用户信息表.csv")});
}
#endif

TEST_F(GridExportTest, ACancelledDialogOrABlankNameDoesNothing)
{
    for (const QString& chosen : {QString(), QStringLiteral("   ")}) {
        dialogs.chooseFile(chosen, excelEntry);
        exporter.run(nullptr, registerTable(2), QStringLiteral("用户信息表"), QStringLiteral("张三"));
    }
    EXPECT_EQ(dialogs.fileRequests.size(), 2);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(QDir(outDir.path()).isEmpty());
    expectNothingDone();
}

TEST_F(GridExportTest, CancelWhileWritingLeavesTheOldFileAndEndsWithoutAWord)
{
    const QString path = out(QStringLiteral("用户信息表.xls"));
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old contents");
    existing.close();
    // Long enough that the writing thread is still at it when the window first waits.
    const CursorWatchingTable table = registerTable(200000);

    dialogs.chooseFile(path, excelEntry);
    dialogs.answer(Dialogs::Answer::Ok);
    bool pressed = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* progress = qobject_cast<QProgressDialog*>(widget)) {
                progress->findChild<QPushButton*>()->click();
                pressed = true;
            }
        }
    });
    exporter.run(nullptr, table, QStringLiteral("用户信息表"), QStringLiteral("张三"));

    EXPECT_TRUE(pressed) << "a progress dialog with a cancel button was up";
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "old contents");
    EXPECT_EQ(QDir(outDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"用户信息表.xls"})
        << "no partial copy is left beside it";
    ASSERT_EQ(dialogs.shown.size(), 1) << "only the overwrite question";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    expectNothingDone();
}

TEST(StoredDateTime, ReadsWhatQtReadsInTheStoredFormWithoutTheTimeZone)
{
    const QString texts[] = {
        "2024-03-01 09:20:00", "2024-02-29 23:59:59",   "1899-12-31 00:00:00",
        "9999-12-31 23:59:59", "2023-02-29 00:00:00",   "2024-13-01 00:00:00",
        "2024-00-10 00:00:00", "2024-03-01 24:00:00",   "2024-03-01 09:60:00",
        "2024-03-01 09:20:60", "2024-03-01T09:20:00",   "2024/03/01 09:20:00",
        "2024-03-01 09:20",    "2024-03-01 09:20:00.5", "２０２４-03-01 09:20:00",
        "2024-03-01 9:20:000", "+024-03-01 09:20:00",   "",
    };
    for (const QString& text : texts) {
        const QDateTime qt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QDateTime read = StoredDateTime::parse(text);
        EXPECT_EQ(read.isValid(), qt.isValid()) << text.toStdString();
        if (qt.isValid()) {
            EXPECT_EQ(read.date(), qt.date()) << text.toStdString();
            EXPECT_EQ(read.time(), qt.time()) << text.toStdString();
            EXPECT_EQ(read.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), text);
        }
    }
}

// The send log grid over a real data set.
class SendLogExportTest : public GridExportTest {
protected:
    SendLogExportTest()
    {
        database.open();
        grid.setModel(&model);
        grid.setColumns(sendLogColumns());
        grid.setFooterCountField(QStringLiteral("stationNo"));
    }

    SendLogDatabase database{3};
    DataSetModel model{database.dataSet()};
    DataGrid grid;
};

TEST_F(SendLogExportTest, HiddenColumnsAreNotExported)
{
    dialogs.chooseFile(out(QStringLiteral("发送记录表")), csvEntry);
    exporter.run(grid, QStringLiteral("发送记录表"), QStringLiteral("张三"));

    const QString path = out(QStringLiteral("发送记录表.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains("HIDDEN"));
    EXPECT_FALSE(bytes.contains("2024-03-02")) << "the withdrawal time is hidden";

    const QJsonArray rows = ExportReader::read("csv", path)["rows"].toArray();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{"序号", "发送日期", "平台编号", "台账号", "用户名", "地址", "查表日期",
                                             "读数", "水量", "发送串", "返回结果"}));
    EXPECT_EQ(rows[2].toArray(),
              (QJsonArray{"2", "2024-03-01 09:02:00", "P0002", "T-2", "用户2", SendLogDatabase::address(2),
                          "2024-02-29 00:00:00", "102", "2", "{\"stationNo\":\"P0002\"}", "{\"code\":0}"}));
    EXPECT_EQ(rows[4].toArray(), (QJsonArray{"", "", "3", "", "", "", "", "", "", "", ""})) << "the footer's count";
    EXPECT_EQ(logLines(), QStringList{logLine("发送记录表", 3)});
}

TEST_F(SendLogExportTest, WorkbookHasNumbersAndDatesOfTheStoredValues)
{
    dialogs.chooseFile(out(QStringLiteral("发送记录表.XLS")), excelEntry);
    exporter.run(grid, QStringLiteral("发送记录表"), QStringLiteral("张三"));

    const QJsonObject read = ExportReader::read("xls", out(QStringLiteral("发送记录表.XLS")));
    const QJsonArray row = ExportReader::firstSheetRows(read).at(1).toArray();
    ASSERT_EQ(row.size(), 11);
    EXPECT_EQ(row[0], (QJsonObject{{"number", 1}}));
    EXPECT_EQ(row[1], (QJsonObject{{"date", "2024-03-01 09:01:00"}})) << "SQLite's date text is a date";
    EXPECT_EQ(row[2], (QJsonObject{{"text", "P0001"}}));
    EXPECT_EQ(row[7], (QJsonObject{{"number", 101}})) << "the reading's text is a number";
    EXPECT_EQ(row[8], (QJsonObject{{"number", 1}})) << "the volume's text is a number";
    EXPECT_EQ(row[6], (QJsonObject{{"date", "2024-02-29 00:00:00"}}));
    EXPECT_EQ(ExportReader::firstSheetRows(read).at(4).toArray().at(2), QJsonValue(QJsonObject{{"number", 3}}));
}

TEST_F(SendLogExportTest, EveryFileHoldsTheBytesOfTheGridAsItShows)
{
    // The export writes from rows taken when it starts; the grid read cell by cell through its
    // model gives the same file, in each layout and format, also while a row is being edited.
    const QList<GridColumn> numbered = {{"序号", "", 40, true},
                                        {"台账号", "tzh", 70, false},
                                        {"平台编号", "stationNo", 90, true},
                                        {"没有的字段", "nosuchfield", 90, true},
                                        {"查表日期", "readTime", 186, true}};
    const QList<QList<GridColumn>> layouts = {sendLogColumns(), numbered};
    int exported = 0;
    for (const bool editing : {false, true}) {
        if (editing) {
            database.dataSet().edit();
            database.dataSet().setValue(QStringLiteral("stationNo"), QStringLiteral("改过的"));
            database.dataSet().setValue(QStringLiteral("readTime"), QStringLiteral("2024-04-01 08:00:00"));
        }
        for (const QList<GridColumn>& layout : layouts) {
            grid.setColumns(layout);
            for (int type = 0; type < ExportFormat::count; ++type) {
                const auto format = static_cast<ExportFormat::Type>(type);
                const QString name = QStringLiteral("表%1.").arg(++exported) + ExportFormat::extension(format);
                dialogs.chooseFile(out(name), ExportFormat::filterEntries().at(type));
                exporter.run(grid, QStringLiteral("发送记录表"), QStringLiteral("张三"));

                QByteArray expected;
                QBuffer buffer(&expected);
                buffer.open(QIODevice::WriteOnly);
                ExportFormat::write(format, GridExportTable(grid, QStringLiteral("发送记录表")), buffer);
                QFile written(out(name));
                ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << name.toStdString();
                const QByteArray bytes = written.readAll();
                EXPECT_EQ(bytes, expected) << name.toStdString() << (editing ? " while editing" : "");
                if (editing && format == ExportFormat::Csv) {
                    EXPECT_TRUE(bytes.contains(QStringLiteral("改过的").toUtf8()));
                    EXPECT_TRUE(bytes.contains("2024-04-01 08:00:00"));
                }
            }
        }
    }
    database.dataSet().cancel();
}

// Texts that read as a plain decimal number are written as that number; anything a number
// would change stays the text it is.
TEST(ExportCellForm, ANumberKeptAsTextIsWrittenAsTheNumber)
{
    const struct {
        QVariant stored;
        QVariant written;
    } cases[] = {
        {QStringLiteral("101"), QVariant(qlonglong(101))},
        {QStringLiteral("-3"), QVariant(qlonglong(-3))},
        {QStringLiteral("0012"), QVariant(qlonglong(12))},
        {QStringLiteral("12.50"), QVariant(12.5)},
        {QStringLiteral("-0.25"), QVariant(-0.25)},
        {QStringLiteral("123456789012345"), QVariant(qlonglong(123456789012345))},
        // Sixteen digits are more than a spreadsheet's number keeps.
        {QStringLiteral("1234567890123456"), QStringLiteral("1234567890123456")},
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral(" 12"), QStringLiteral(" 12")},
        {QStringLiteral("+12"), QStringLiteral("+12")},
        {QStringLiteral("1,000"), QStringLiteral("1,000")},
        {QStringLiteral("12."), QStringLiteral("12.")},
        {QStringLiteral(".5"), QStringLiteral(".5")},
        {QStringLiteral("1e3"), QStringLiteral("1e3")},
        {QStringLiteral("-"), QStringLiteral("-")},
        {nullOf(QMetaType::QString), nullOf(QMetaType::QString)},
        {QVariant(7), QVariant(7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        const QVariant written = ExportCellForm::value(GridColumn::Form::NumberText, c.stored);
        EXPECT_EQ(written.userType(), c.written.userType());
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(written.isNull(), c.written.isNull());
        EXPECT_EQ(ExportCellForm::value(GridColumn::Form::Stored, c.stored), c.stored);
    }
}

// A flag is written as the grid shows it, whichever type the server gives it.
TEST(ExportCellForm, AFlagIsWrittenAsYesOrNo)
{
    const struct {
        QVariant stored;
        QVariant written;
    } cases[] = {
        {QVariant(true), QStringLiteral("是")},
        {QVariant(false), QStringLiteral("否")},
        {QVariant(1), QStringLiteral("是")},
        {QVariant(0), QStringLiteral("否")},
        {QVariant(qlonglong(1)), QStringLiteral("是")},
        {nullOf(QMetaType::Int), nullOf(QMetaType::Int)},
        {QVariant(), QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        const QVariant written = ExportCellForm::value(GridColumn::Form::YesNo, c.stored);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(ExportTable::isEmpty(written), ExportTable::isEmpty(c.written));
    }
}

TEST(GridExportTable, RowNumberColumnCountsRowsAndHiddenColumnsAreLeftOut)
{
    SendLogDatabase database(3);
    database.open();
    DataSetModel model(database.dataSet());
    DataGrid grid;
    grid.setModel(&model);
    grid.setColumns({{"序号", "", 40, true},
                     {"台账号", "tzh", 70, true},
                     {"平台编号", "stationNo", 90, true},
                     {"用户名", "hm", 100, true}});
    grid.setFooterCountField(QStringLiteral("STATIONNO"));
    grid.setColumnVisible(1, false);

    const GridExportTable table(grid, QStringLiteral("上报信息记录表"));
    EXPECT_EQ(table.caption(), "上报信息记录表");
    ASSERT_EQ(table.columnCount(), 3);
    EXPECT_EQ(table.columnTitle(0), "序号");
    EXPECT_EQ(table.columnTitle(1), "平台编号");
    EXPECT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.value(2, 0), QVariant(3));
    EXPECT_EQ(table.value(1, 1), QVariant("P0002"));
    EXPECT_EQ(table.value(0, 2), QVariant("用户1"));
    EXPECT_EQ(table.footerValue(1), QVariant(3));
    EXPECT_TRUE(ExportTable::isEmpty(table.footerValue(0)));
    EXPECT_TRUE(ExportTable::isEmpty(table.footerValue(2)));
}

} // namespace
} // namespace tevrok
