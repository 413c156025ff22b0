#include "data/RowStore.h"
#include "qtcompat/Utf8.h"
#include "qtcompat/ValueType.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <gtest/gtest.h>

#include <limits>

using tevrok::ByteView;
using tevrok::nullOf;
using tevrok::RowStore;

namespace {

// Type, nullness and value as a driver hands them over; a null QString inside a variant is
// another value than an empty one, since binding it gives SQL NULL.
void expectSame(const QVariant& got, const QVariant& stored, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(got.isValid(), stored.isValid());
    EXPECT_EQ(got.userType(), stored.userType());
    EXPECT_EQ(got.isNull(), stored.isNull());
    if (stored.userType() == QMetaType::QString) {
        EXPECT_EQ(got.toString().isNull(), stored.toString().isNull());
    }
    EXPECT_EQ(got, stored);
}

TEST(RowStore, EveryKindOfCellComesBackAsStored)
{
    struct Case {
        const char* what;
        QVariant value;
    };
    const Case cases[] = {
        {"invalid", QVariant()},
        {"NULL text", nullOf(QMetaType::QString)},
        {"NULL integer", nullOf(QMetaType::Int)},
        {"NULL bit", nullOf(QMetaType::Bool)},
        {"NULL date-time", nullOf(QMetaType::QDateTime)},
        {"null string", QVariant(QString())},
        {"empty text", QVariant(QStringLiteral(""))},
        {"ascii", QVariant(QStringLiteral("2024-03-01 08:00:00"))},
        {"latin-1", QVariant(QStringLiteral("caf\u00e9 \u00ff"))},
        {"chinese", QVariant(QStringLiteral("幸福路12号"))},
        {"surrogate pair and a lone half", QVariant(QString::fromUtf16(u"\U0001F600 \xD800x"))},
        {"latin-1 text as long as a length in the tag goes", QVariant(QString(63, u'\u00e9'))},
        {"latin-1 text one longer", QVariant(QString(64, u'\u00e9'))},
        {"long text", QVariant(QString(70000, u'水'))},
        {"zero", QVariant(0)},
        {"negative int", QVariant(-123456)},
        {"int extremes", QVariant(std::numeric_limits<int>::min())},
        {"int max", QVariant(std::numeric_limits<int>::max())},
        {"longlong extremes", QVariant(std::numeric_limits<qlonglong>::min())},
        {"longlong max", QVariant(std::numeric_limits<qlonglong>::max())},
        {"double", QVariant(-12.375)},
        {"true", QVariant(true)},
        {"false", QVariant(false)},
        {"date-time", QVariant(QDateTime(QDate(2024, 3, 1), QTime(8, 0, 1)))},
        {"date", QVariant(QDate(2024, 2, 29))},
        {"bytes", QVariant(QByteArray("\0\1x", 3))},
    };
    RowStore store;
    QVariantList all;
    for (const Case& c : cases)
        all.append(c.value);
    store.appendRow(all);
    for (const Case& c : cases)
        store.appendRow({c.value, c.value});
    store.squeeze();

    ASSERT_EQ(store.size(), int(std::size(cases)) + 1);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        expectSame(store.value(0, i), cases[i].value, cases[i].what);
        expectSame(store.value(i + 1, 1), cases[i].value, cases[i].what);
    }
    const QVariantList row = store.row(0);
    ASSERT_EQ(row.size(), all.size());
    for (int i = 0; i < row.size(); ++i)
        expectSame(row[i], all[i], cases[i].what);
}

TEST(RowStore, TextsAndWholeNumbersAppendAsTheyReadAndOthersAreLeftToTheValue)
{
    const QVariantList cells = {QStringLiteral("P0012"),
                                QStringLiteral("幸福路12号"),
                                QString(),
                                QStringLiteral(""),
                                -42,
                                qlonglong(1) << 40,
                                std::numeric_limits<int>::min(),
                                2.5,
                                true,
                                nullOf(QMetaType::QString),
                                QVariant(),
                                QDate(2024, 3, 1)};
    RowStore store;
    store.appendRow(cells);
    for (int column = 0; column < cells.size(); ++column) {
        QString out = QStringLiteral(">");
        const bool appended = store.appendText(0, column, out);
        const int type = cells[column].userType();
        const bool text = type == QMetaType::QString && !cells[column].isNull();
        const bool whole = type == QMetaType::Int || type == QMetaType::LongLong;
        EXPECT_EQ(appended, text || whole) << column;
        EXPECT_EQ(out, appended ? QStringLiteral(">") + cells[column].toString() : QStringLiteral(">")) << column;
    }
    QString out;
    EXPECT_FALSE(store.appendText(1, 0, out));
    EXPECT_FALSE(store.appendText(0, int(cells.size()), out));
}

TEST(RowStore, OutsideTheRowsAndCellsIsInvalid)
{
    RowStore store;
    store.appendRow({1, QStringLiteral("a")});
    store.appendRow({});
    for (const auto& [row, column] : {std::pair{-1, 0}, {2, 0}, {0, 2}, {0, -1}, {1, 0}})
        EXPECT_FALSE(store.value(row, column).isValid()) << row << "," << column;
    EXPECT_TRUE(store.row(1).isEmpty());
    EXPECT_TRUE(store.row(5).isEmpty());
}

TEST(RowStore, RowsOfMoreThan127CellsKeepEveryCell)
{
    QVariantList wide;
    for (int i = 0; i < 300; ++i)
        wide.append(i % 2 ? QVariant(QStringLiteral("c%1").arg(i)) : QVariant(i));
    RowStore store;
    store.appendRow(wide);
    store.appendRow({QStringLiteral("after")});
    EXPECT_EQ(store.row(0), wide);
    EXPECT_EQ(store.value(1, 0), QStringLiteral("after"));
}

TEST(RowStore, ReplacedAndRemovedRowsLeaveTheOthers)
{
    RowStore store;
    for (int i = 0; i < 4; ++i)
        store.appendRow({i, QStringLiteral("行%1").arg(i)});
    store.replaceRow(1, {QStringLiteral("新的一行，比原来长"), 2.5, QVariant()});
    store.removeRow(2);
    ASSERT_EQ(store.size(), 3);
    EXPECT_EQ(store.row(0), (QVariantList{0, QStringLiteral("行0")}));
    EXPECT_EQ(store.row(1), (QVariantList{QStringLiteral("新的一行，比原来长"), 2.5, QVariant()}));
    EXPECT_EQ(store.row(2), (QVariantList{3, QStringLiteral("行3")}));
}

TEST(RowStore, ACopyKeepsTheRowsItWasTakenWith)
{
    RowStore store;
    store.appendRow({1, QStringLiteral("一")});
    store.appendRow({2, QStringLiteral("二")});
    const RowStore copy = store;
    store.replaceRow(0, {10, QStringLiteral("十")});
    store.removeRow(1);
    store.appendRow({3, QStringLiteral("三")});

    ASSERT_EQ(copy.size(), 2);
    EXPECT_EQ(copy.row(0), (QVariantList{1, QStringLiteral("一")}));
    EXPECT_EQ(copy.row(1), (QVariantList{2, QStringLiteral("二")}));
    EXPECT_EQ(store.row(0), (QVariantList{10, QStringLiteral("十")}));
    EXPECT_EQ(store.row(1), (QVariantList{3, QStringLiteral("三")}));

    store.clear();
    EXPECT_TRUE(store.isEmpty());
    EXPECT_EQ(copy.size(), 2);
}

TEST(RowStore, TextTakesOneByteACharacterWhenItCanAndTwoOtherwise)
{
    RowStore ascii;
    RowStore chinese;
    for (int i = 0; i < 1000; ++i) {
        ascii.appendRow({QString(100, u'a')});
        chinese.appendRow({QString(100, u'水')});
    }
    ascii.squeeze();
    chinese.squeeze();
    // 100 or 200 bytes of text a row, a few of bookkeeping and the row's position.
    EXPECT_LE(ascii.byteSize(), 1000 * (100 + 4 + qsizetype(sizeof(qsizetype))));
    EXPECT_LE(chinese.byteSize(), 1000 * (200 + 4 + qsizetype(sizeof(qsizetype))));
}

// Cells handed over as a database keeps them: UTF-8 texts, whole numbers, reals and NULLs read
// back as the variants a driver would have given, and texts append as they read.
TEST(RowStore, CellsFromUtf8BytesAndNumbersReadAsTheirVariants)
{
    // 63 and 64 bytes: the longest text whose length goes in its tag, and one longer.
    const QString texts[] = {QStringLiteral(""),
                             QStringLiteral("2024-03-01 08:00:00"),
                             QStringLiteral("café"),
                             QStringLiteral("幸福路12号"),
                             QString::fromUtf16(u"\U0001F600 x"),
                             QString(21, u'水'),
                             QString(21, u'水') + u'x',
                             QString(63, u'a'),
                             QString(64, u'a')};
    RowStore store;
    store.startRow();
    for (const QString& text : texts) {
        const QByteArray utf8 = text.toUtf8();
        store.appendUtf8(utf8.constData(), utf8.size());
    }
    store.appendLongLong(std::numeric_limits<qlonglong>::min());
    store.appendReal(-0.125);
    store.appendNull(QMetaType::QString);
    store.endRow();

    int column = 0;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        expectSame(store.value(0, column), QVariant(text), "text");
        QString out = QStringLiteral(">");
        EXPECT_TRUE(store.appendText(0, column, out));
        EXPECT_EQ(out, QStringLiteral(">") + text);
        ++column;
    }
    expectSame(store.value(0, column++), QVariant(std::numeric_limits<qlonglong>::min()), "whole number");
    expectSame(store.value(0, column++), QVariant(-0.125), "real");
    expectSame(store.value(0, column++), nullOf(QMetaType::QString), "NULL");
    EXPECT_EQ(store.row(0).size(), column);
}

// A text written out as UTF-8 straight from the store must be the bytes its characters give
// (a lone surrogate as the replacement character), whichever way the store keeps it, broken
// UTF-8 from a database included.
TEST(RowStore, ReaderReadsAsUtf8WhatItAppendsAsText)
{
    const QVariantList variants = {QStringLiteral("P0012"),
                                   QStringLiteral("caf\u00e9 \u00ff\u0080x"),
                                   QStringLiteral("幸福路12号"),
                                   QString::fromUtf16(u"\U0001F600 \xD800x\xDC00 \xD800\xD800\xDC00\xD800"),
                                   QString(QChar(0xFEFF)) + QStringLiteral("mark"),
                                   QString(),
                                   QStringLiteral(""),
                                   -42,
                                   std::numeric_limits<qlonglong>::min(),
                                   2.5,
                                   true,
                                   nullOf(QMetaType::QString),
                                   QVariant(),
                                   QDate(2024, 3, 1)};
    const QByteArray bytes[] = {
        "",
        "2024-03-01 08:00:00",
        "\xE5\xB9\xB8\xE7\xA6\x8F",                             // 幸福
        "\xEF\xBB\xBF\xE5\xB9\xB8",                             // a byte-order mark first
        "\xEF\xBB\xBF\xEF\xBB\xBFx",                            // two of them
        "\xEF\xBB\xBF",                                         // nothing but the mark
        "x\xEF\xBB\xBF",                                        // one inside
        "\xEF\xBF\xBE\xF4\x8F\xBF\xBF\xF0\x90\x80\x80",         // U+FFFE, U+10FFFF, U+10000
        QByteArray("a\0b", 3),                                  // NUL
        "\xC0\x80|\xED\xA0\x80|\xF4\x90\x80\x80|\xE4\xB8|\xFF", // overlong, surrogate, too high, cut, never
        "\x80\xBFx\xE5\xB9",                                    // stray continuations, cut at the end
        "\xEF\xBB\xBF\xFF",                                     // a mark before a broken byte
    };
    RowStore store;
    store.startRow();
    for (const QVariant& value : variants)
        store.appendCell(value);
    for (const QByteArray& text : bytes)
        store.appendUtf8(text.constData(), text.size());
    store.endRow();
    store.appendRow({QStringLiteral("another row")});

    RowStore::Reader reader(store);
    const int cells = int(variants.size() + qsizetype(std::size(bytes)));
    // The reader finds the places of a row's cells as far as they are read: read forward, then
    // backward, then every other one.
    QList<int> order;
    for (int column = 0; column < cells; ++column)
        order << column;
    for (int column = cells; column-- > 0;)
        order << column;
    for (int column = 0; column < cells; column += 2)
        order << column;
    for (const int column : order) {
        if (column % 5 == 0) {
            // A read of another row in between.
            ByteView other;
            QByteArray scratch;
            ASSERT_TRUE(reader.readUtf8(1, 0, other, scratch));
            EXPECT_EQ(other, "another row");
        }
        QString text = QStringLiteral(">");
        const bool appended = store.appendText(0, column, text);
        ByteView utf8;
        QByteArray scratch = "left over";
        EXPECT_EQ(reader.readUtf8(0, column, utf8, scratch), appended) << column;
        if (appended) {
            QByteArray expected(tevrok::utf8::roomFor(text.size()), '\0');
            expected.truncate(tevrok::utf8::append(expected.data(), text) - expected.constData());
            EXPECT_EQ(">" + utf8.toByteArray(), expected) << column;
        }
    }
    ByteView utf8;
    QByteArray scratch;
    EXPECT_FALSE(reader.readUtf8(2, 0, utf8, scratch));
    EXPECT_FALSE(reader.readUtf8(1, 1, utf8, scratch));
    EXPECT_FALSE(reader.readUtf8(0, cells, utf8, scratch));
    EXPECT_FALSE(reader.readUtf8(0, -1, utf8, scratch));
}

} // namespace
