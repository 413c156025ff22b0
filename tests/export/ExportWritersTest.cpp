#include "ExportReader.h"
#include "ExportSamples.h"
#include "qtcompat/ValueType.h"

#include "data/RowStore.h"
#include "export/ExportFormat.h"
#include "export/ExportJob.h"
#include "export/ExportSnapshot.h"
#include "export/ListExportTable.h"
#include "export/XlsWriter.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <utility>

namespace tevrok {
namespace {

const QString& hostile = ExportSamples::hostile;
const QString& beyondBmp = ExportSamples::beyondBmp;
const QStringList& titles = ExportSamples::titles;

ListExportTable sampleTable()
{
    return ExportSamples::table();
}

// The sample as a grid shows it, titles first and the footer last.
QList<QStringList> sampleTexts()
{
    return {
        titles,
        {"1", "P001", "张三", "北京路1号", "1234", "2024-03-01 08:30:15", "True"},
        {"2", "P002", hostile, beyondBmp, "-5", "2023-12-31 23:59:59", "False"},
        {"3", "0042", "", "", "2.5", "2024-01-02", ""},
        {"", "3", "", "", "", "", ""},
    };
}

// count copies of value (Qt 5's QList has no such constructor).
template <typename T> QList<T> filled(int count, const T& value)
{
    QList<T> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(value);
    return list;
}

QList<QStringList> strings(const QJsonArray& rows)
{
    QList<QStringList> out;
    for (const QJsonValue row : rows) {
        QStringList cells;
        for (const QJsonValue cell : row.toArray())
            cells << cell.toString();
        out << cells;
    }
    return out;
}

QString written(ExportFormat::Type type, const ExportTable& table, const QTemporaryDir& dir)
{
    QString path = dir.filePath(QStringLiteral("out.") + ExportFormat::extension(type));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot create the test file");
    ExportFormat::write(type, table, file);
    return path;
}

class TextFormats : public ::testing::TestWithParam<ExportFormat::Type> {};

TEST_P(TextFormats, EveryRowTitlesAndFooterReadBackIntact)
{
    QTemporaryDir dir;
    const ExportFormat::Type type = GetParam();
    const QString path = written(type, sampleTable(), dir);
    const QJsonObject read = ExportReader::read(ExportFormat::extension(type), path);

    QList<QStringList> rows;
    switch (type) {
    case ExportFormat::Txt:
    case ExportFormat::Csv:
        EXPECT_TRUE(read["bom"].toBool()) << "spreadsheet programs need the mark to read UTF-8";
        EXPECT_TRUE(read["crlfEnd"].toBool());
        rows = strings(read["rows"].toArray());
        break;
    case ExportFormat::Htm:
        EXPECT_EQ(read["unexpected"].toArray(), QJsonArray()) << "a value's markup became markup";
        EXPECT_EQ(read["charset"].toString(), "utf-8");
        EXPECT_EQ(read["title"].toString(), "用户信息表");
        rows = strings(read["head"].toArray()) + strings(read["body"].toArray()) + strings(read["foot"].toArray());
        break;
    case ExportFormat::Rtf:
        EXPECT_EQ(read["paragraphs"].toArray().first().toString(), "用户信息表");
        rows = strings(read["rows"].toArray());
        break;
    case ExportFormat::Xls:
        FAIL() << "read as a workbook below";
    }

    QList<QStringList> expected = sampleTexts();
    if (type == ExportFormat::Rtf) {
        // RTF has one kind of line break: CR LF comes back as LF.
        expected[2][2].replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    ASSERT_EQ(rows.size(), expected.size());
    for (qsizetype row = 0; row < rows.size(); ++row)
        EXPECT_EQ(rows.at(row), expected.at(row)) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(Writers, TextFormats,
                         ::testing::Values(ExportFormat::Txt, ExportFormat::Csv, ExportFormat::Htm, ExportFormat::Rtf),
                         [](const auto& info) { return ExportFormat::extension(info.param).toStdString(); });

QJsonValue text(const QString& value)
{
    return QJsonObject{{"text", value}};
}
QJsonValue number(double value)
{
    return QJsonObject{{"number", value}};
}
QJsonValue date(const QString& value)
{
    return QJsonObject{{"date", value}};
}
QJsonValue boolean(bool value)
{
    return QJsonObject{{"bool", value}};
}

TEST(XlsWriter, WorkbookOpensCleanlyWithTypedCells)
{
    QTemporaryDir dir;
    const QJsonObject read = ExportReader::read("xls", written(ExportFormat::Xls, sampleTable(), dir));
    EXPECT_EQ(read["log"].toString(), "") << "the reader complained about the file";
    EXPECT_EQ(read["container"].toArray(), QJsonArray());
    const QJsonArray sheets = read["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 1);
    const QJsonObject sheet = sheets.first().toObject();
    EXPECT_EQ(sheet["name"].toString(), "用户信息表");
    EXPECT_TRUE(sheet["boldTitles"].toBool());

    QJsonArray titleRow;
    for (const QString& title : titles)
        titleRow.append(text(title));
    const QJsonValue empty = QJsonValue::Null;
    const QJsonArray expected = {
        titleRow,
        QJsonArray{number(1), text("P001"), text("张三"), text("北京路1号"), number(1234), date("2024-03-01 08:30:15"),
                   boolean(true)},
        QJsonArray{number(2), text("P002"), text(hostile), text(beyondBmp), number(-5), date("2023-12-31 23:59:59"),
                   boolean(false)},
        QJsonArray{number(3), text("0042"), empty, empty, number(2.5), date("2024-01-02 00:00:00"), empty},
        QJsonArray{empty, number(3), empty, empty, empty, empty, empty},
    };
    const QJsonArray rows = sheet["rows"].toArray();
    ASSERT_EQ(rows.size(), expected.size());
    for (qsizetype row = 0; row < rows.size(); ++row)
        EXPECT_EQ(rows.at(row), expected.at(row)) << "row " << row;
}

TEST(XlsWriter, NumbersBeyondTheCompactFormKeepTheirValue)
{
    ListExportTable table(QStringLiteral("数"), {"值"});
    const QList<double> values = {536870911.0, 536870912.0, -536870912.0, -536870913.0, 0.1, 1e15, -2.75};
    for (const double value : values)
        table.appendRow({value});
    table.appendRow({qlonglong(9007199254740LL)});
    QTemporaryDir dir;
    const QJsonArray rows =
        ExportReader::firstSheetRows(ExportReader::read("xls", written(ExportFormat::Xls, table, dir)));
    // Titles and values; the empty footer row holds no cells.
    ASSERT_EQ(rows.size(), values.size() + 2);
    for (qsizetype i = 0; i < values.size(); ++i)
        EXPECT_EQ(rows.at(i + 1)[0], number(values.at(i))) << values.at(i);
    EXPECT_EQ(rows.at(values.size() + 1)[0], number(9007199254740.0));
}

TEST(XlsWriter, LongTextsAreStoredAcrossContinueRecords)
{
    // Longer than one record (8224 bytes), with surrogate pairs where a split could fall,
    // and one text longer than a cell may hold.
    QString longText;
    while (longText.size() < 20000)
        longText += QStringLiteral("中文ab🚰");
    const QString tooLong(40000, u'x');
    ListExportTable table(QStringLiteral("长"), {"文本"});
    for (int i = 0; i < 3; ++i)
        table.appendRow({longText + QString::number(i)});
    table.appendRow({tooLong});
    QTemporaryDir dir;
    const QJsonObject read = ExportReader::read("xls", written(ExportFormat::Xls, table, dir));
    EXPECT_EQ(read["log"].toString(), "");
    const QJsonArray rows = ExportReader::firstSheetRows(read);
    ASSERT_EQ(rows.size(), 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows.at(i + 1)[0], text(longText + QString::number(i))) << i;
    EXPECT_EQ(rows.at(4)[0], text(tooLong.left(XlsWriter::maxTextLength)));
}

// Rows written per sheet, titles included, for lists around and beyond one sheet.
struct SheetSplit {
    int dataRows;
    QList<int> sheetRows;
};

void PrintTo(const SheetSplit& split, std::ostream* os)
{
    *os << split.dataRows << " data rows";
}

class XlsSheets : public ::testing::TestWithParam<SheetSplit> {};

TEST_P(XlsSheets, LongListContinuesOnFurtherSheets)
{
    const SheetSplit split = GetParam();
    const ListExportTable table = ExportSamples::sendLog(split.dataRows);
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));

    QTemporaryDir dir;
    const QString path = written(ExportFormat::Xls, table, dir);
    const QJsonObject read = ExportReader::read("xls", path);
    EXPECT_EQ(read["log"].toString(), "");
    EXPECT_EQ(read["container"].toArray(), QJsonArray());
    if (split.dataRows > 100000) {
        EXPECT_GT(QFileInfo(path).size(), 109 * 128 * 512) << "large enough to need DIFAT sectors";
    }
    const QJsonArray sheets = read["sheets"].toArray();
    ASSERT_EQ(sheets.size(), split.sheetRows.size());
    int next = 1;
    for (qsizetype s = 0; s < sheets.size(); ++s) {
        const QJsonObject sheet = sheets.at(s).toObject();
        const QJsonArray rows = sheet["rows"].toArray();
        ASSERT_EQ(rows.size(), split.sheetRows.at(s)) << "sheet " << s;
        EXPECT_EQ(sheet["name"].toString(),
                  s == 0 ? QStringLiteral("发送记录表") : QStringLiteral("发送记录表 (%1)").arg(s + 1));
        EXPECT_EQ(rows.at(0)[1], text("平台编号")) << "every sheet starts with the titles";
        const bool lastSheet = s + 1 == sheets.size();
        const qsizetype dataEnd = lastSheet ? rows.size() - 1 : rows.size();
        // Spot checks: the first and the last data row of the sheet continue the numbering.
        if (dataEnd > 1) {
            EXPECT_EQ(rows.at(1)[0], number(next));
            const int lastNumber = next + int(dataEnd) - 2;
            EXPECT_EQ(rows.at(dataEnd - 1)[1], text(QStringLiteral("编号%1").arg(lastNumber)));
            EXPECT_EQ(rows.at(dataEnd - 1)[2], date(start.addSecs(lastNumber - 1).toString("yyyy-MM-dd HH:mm:ss")));
            next = lastNumber + 1;
        }
        if (lastSheet) {
            EXPECT_EQ(rows.at(rows.size() - 1)[1], number(split.dataRows)) << "the footer ends the last sheet";
        }
    }
    EXPECT_EQ(next, split.dataRows + 1) << "every row was written once";
}

INSTANTIATE_TEST_SUITE_P(Writers, XlsSheets,
                         ::testing::Values(SheetSplit{65534, {65536}}, SheetSplit{65535, {65536, 2}},
                                           SheetSplit{140000, {65536, 65536, 8932}}),
                         [](const auto& info) { return "rows" + std::to_string(info.param.dataRows); });

TEST(XlsWriter, WorkbookStreamIsPaddedOutOfTheMiniStream)
{
    ListExportTable table(QStringLiteral("小"), {"a"});
    table.appendRow({1});
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    XlsWriter::write(table, buffer);
    const QByteArray file = buffer.data();
    ASSERT_EQ(file.left(8), QByteArray::fromHex("D0CF11E0A1B11AE1"));
    // Header, eight stream sectors (4096 bytes), the directory and one FAT sector.
    EXPECT_EQ(file.size(), 512 + 4096 + 512 + 512);
    EXPECT_LT(XlsWriter::workbookStream(table).size(), 4096);
}

// The writers take a snapshot's cells apart without a QVariant, and the text ones read their
// texts as UTF-8 without a QString; each must come out as its value and its text do, stored
// date-time texts as date-times, whatever kind the cell was stored as.
// A list that holds only the rows it has shown (three here) exports every row: the writers read
// the further ones as they come to them, a writer that reads the rows again (the workbook's and
// the RTF's sizing) has them again, and the reading ends on the thread that wrote.
TEST(ExportSnapshot, FurtherRowsAreWrittenAfterTheHeldOnesInEveryFormat)
{
    // What the job's pages saw; the pages themselves go with the job's snapshot.
    struct Seen {
        int restarts = 0;
        QThread* endedOn = nullptr;
    };
    struct Pages : ExportSnapshot::FurtherRows {
        explicit Pages(Seen& seen) : seen(seen) {}
        RowStore next() override
        {
            RowStore rows;
            for (int i = 0; i < 2 && given < 4; ++i)
                rows.appendRow({QStringLiteral("R%1").arg(4 + given++)});
            return rows;
        }
        void restart() override
        {
            given = 0;
            ++seen.restarts;
        }
        void end() override { seen.endedOn = QThread::currentThread(); }
        Seen& seen;
        int given = 0;
    };
    RowStore held;
    for (int i = 1; i <= 3; ++i)
        held.appendRow({QStringLiteral("R%1").arg(i)});
    QStringList expected;
    for (int i = 1; i <= 7; ++i)
        expected << QStringLiteral("R%1").arg(i);
    QTemporaryDir dir;
    for (int type = 0; type < ExportFormat::count; ++type) {
        const auto format = static_cast<ExportFormat::Type>(type);
        SCOPED_TRACE(ExportFormat::extension(format).toStdString());
        Seen further;
        auto pages = std::make_unique<Pages>(further);
        const QString path = dir.filePath(QStringLiteral("rows.") + ExportFormat::extension(format));
        ExportJob job(std::make_unique<ExportSnapshot>(QStringLiteral("发送记录表"), QStringList{"编号"}, held,
                                                       std::move(pages), 7, QList<int>{0}, QVariantList{7}, false),
                      format, path);
        QThread* writer = nullptr;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            writer = QThread::currentThread();
            job.run();
        }));
        thread->start();
        thread->wait();
        ASSERT_EQ(job.outcome(), ExportJob::Outcome::Written) << job.error().toStdString();
        EXPECT_EQ(further.endedOn, writer);
        const QJsonObject read = ExportReader::read(ExportFormat::extension(format), path);
        QList<QStringList> rows;
        if (format == ExportFormat::Xls) {
            const QJsonArray sheetRows = read["sheets"].toArray().first().toObject()["rows"].toArray();
            for (const QJsonValue row : sheetRows)
                rows << QStringList{row.toArray().first().toObject()["text"].toString()};
        } else if (format == ExportFormat::Htm) {
            rows = strings(read["body"].toArray());
            rows.prepend(QStringList{"编号"});
            rows.append(QStringList());
        } else {
            rows = strings(read["rows"].toArray());
        }
        ASSERT_GE(rows.size(), 8);
        QStringList written;
        for (qsizetype row = 1; row <= 7; ++row)
            written << rows.at(row).value(0);
        EXPECT_EQ(written, expected);
        if (format == ExportFormat::Xls || format == ExportFormat::Rtf) {
            EXPECT_GE(further.restarts, 1) << "read once where the writer reads twice";
        }
    }
}

TEST(ExportSnapshot, CellsAreTakenApartAsTheirValuesAre)
{
    const QVariantList cells = {
        QVariant(),
        nullOf(QMetaType::QString),
        nullOf(QMetaType::Int),
        QVariant(QString()),
        QStringLiteral(""),
        QStringLiteral("P0012"),
        QStringLiteral("幸福路12号"),
        QStringLiteral("101"),
        QStringLiteral("-12.50"),
        QStringLiteral("2024-03-01 08:00:00"),
        QStringLiteral("1899-12-31 23:59:59"),
        QStringLiteral("2024-02-30 08:00:00"),
        QStringLiteral("2024-03-01T08:00:00"),
        QStringLiteral("２０２４-03-01 08:00:00"),
        -42,
        std::numeric_limits<int>::min(),
        qlonglong(1) << 40,
        std::numeric_limits<qlonglong>::max(),
        2.5,
        std::numeric_limits<double>::quiet_NaN(),
        true,
        false,
        QDateTime(QDate(2024, 3, 1), QTime(8, 30, 15)),
        QDate(2024, 2, 29),
        QByteArray("\0\1x", 3),
    };
    RowStore rows;
    rows.appendRow(cells);
    rows.appendRow(cells);
    // A data set reads its texts from SQLite as UTF-8.
    rows.startRow();
    for (const QVariant& value : cells) {
        if (value.userType() == QMetaType::QString && !value.toString().isNull()) {
            const QByteArray utf8 = value.toString().toUtf8();
            rows.appendUtf8(utf8.constData(), utf8.size());
        } else {
            rows.appendCell(value);
        }
    }
    rows.endRow();
    QStringList titles;
    QList<int> columns;
    for (int column = 0; column < cells.size(); ++column) {
        titles << QString::number(column);
        columns << column;
    }
    titles << "序号"
           << "没有";
    columns << ExportSnapshot::rowNumberColumn << ExportSnapshot::noColumn;
    for (const auto& [storedDates, form] :
         {std::pair(true, GridColumn::Form::Stored), std::pair(false, GridColumn::Form::Stored),
          std::pair(true, GridColumn::Form::NumberText)}) {
        const ExportSnapshot snapshot(QStringLiteral("表"), titles, rows, columns, {}, storedDates,
                                      filled(int(columns.size()), form));
        ExportCell cell;
        for (int row = 0; row < snapshot.rowCount(); ++row) {
            std::vector<ByteView> fields(size_t(snapshot.columnCount()));
            std::vector<QByteArray> scratch(size_t(snapshot.columnCount()), "left over");
            snapshot.rowUtf8(row, fields.data(), scratch.data());
            for (int column = 0; column < snapshot.columnCount(); ++column) {
                SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column << ", stored dates "
                                                << storedDates << ", form " << int(form));
                EXPECT_EQ(fields[column], snapshot.cellText(row, column).toUtf8());
                ExportCell expected;
                ExportTable::takeApart(snapshot.value(row, column), expected);
                snapshot.readCell(row, column, cell);
                ASSERT_EQ(cell.kind, expected.kind);
                switch (expected.kind) {
                case ExportCell::Kind::Text:
                    EXPECT_EQ(cell.text, expected.text);
                    break;
                case ExportCell::Kind::Number:
                    EXPECT_TRUE(cell.number == expected.number ||
                                (std::isnan(cell.number) && std::isnan(expected.number)))
                        << cell.number << " instead of " << expected.number;
                    break;
                case ExportCell::Kind::Bool:
                    EXPECT_EQ(cell.truth, expected.truth);
                    break;
                case ExportCell::Kind::DateTime:
                    EXPECT_EQ(cell.time, expected.time);
                    [[fallthrough]];
                case ExportCell::Kind::Date:
                    EXPECT_EQ(cell.date, expected.date);
                    break;
                case ExportCell::Kind::Other:
                    EXPECT_EQ(cell.value, expected.value);
                    break;
                case ExportCell::Kind::Empty:
                    break;
                }
            }
        }
        ExportCell outside;
        snapshot.readCell(snapshot.rowCount(), 0, outside);
        EXPECT_EQ(outside.kind, ExportCell::Kind::Empty);
    }
}

// A field is quoted when it holds the delimiter, a double quote, CR or LF anywhere, however long
// it is; nothing else, the other format's delimiter and the bytes of Chinese characters
// included, makes it quoted.
TEST(DelimitedText, EveryFieldThatNeedsQuotesGetsThemWhereverTheCharacterIs)
{
    // 丢 上 不 三 丬: UTF-8 bytes that are a quote, LF, CR, tab and comma with the high bit set.
    const QString plain = QStringLiteral("ab丢上不三丬xyz0123456789");
    for (const ExportFormat::Type type : {ExportFormat::Csv, ExportFormat::Txt}) {
        const QChar delimiter = type == ExportFormat::Csv ? u',' : u'\t';
        const QChar other = type == ExportFormat::Csv ? u'\t' : u',';
        QList<QString> fields;
        for (qsizetype length = 0; length <= 20; ++length) {
            const QString text = plain.left(length);
            fields << text << text + other;
            for (qsizetype at = 0; at <= text.size(); ++at)
                for (const QChar special : {delimiter, QChar(u'"'), QChar(u'\r'), QChar(u'\n')})
                    fields << QString(text).insert(at, special);
        }
        fields << QStringLiteral("\"\"") << QStringLiteral("a\"\"\"b\"");
        ListExportTable table(QStringLiteral("表"), {QStringLiteral("字段"), QStringLiteral("后")});
        for (const QString& field : fields)
            table.appendRow({field, QStringLiteral("后")});
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ExportFormat::write(type, table, buffer);

        QByteArray expected = "\xEF\xBB\xBF字段" + QString(delimiter).toUtf8() + "后\r\n";
        for (const QString& field : fields) {
            const bool quoted =
                field.contains(delimiter) || field.contains(u'"') || field.contains(u'\r') || field.contains(u'\n');
            const QString written = quoted ? u'"' + QString(field).replace(u'"', QStringLiteral("\"\"")) + u'"' : field;
            expected += (written + delimiter + QStringLiteral("后\r\n")).toUtf8();
        }
        expected += QString(delimiter).toUtf8() + "\r\n";
        EXPECT_EQ(bytes, expected) << ExportFormat::extension(type).toStdString();
    }
}

TEST(ExportWriters, DeviceErrorsAreThrown)
{
    for (int type = 0; type < ExportFormat::count; ++type) {
        QBuffer readOnly;
        readOnly.open(QIODevice::ReadOnly);
        EXPECT_THROW(ExportFormat::write(ExportFormat::Type(type), sampleTable(), readOnly), std::runtime_error)
            << ExportFormat::extension(ExportFormat::Type(type)).toStdString();
    }
}

} // namespace
} // namespace tevrok
