#include "reporting/ReadingReport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>

using tevrok::ReadingReport;

namespace {

QDateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

TEST(ReadingReport, ExampleReadingIsTheSixtyEightCharacterDocument)
{
    const ReadingReport report(QStringLiteral("356"), QStringLiteral("208"), at(2023, 12, 1, 8, 30, 15));
    EXPECT_EQ(report.text(),
              QStringLiteral("{\"volume\": 356,\"stationNo\": \"208\",\"readTime\": \"2023-12-01 08:30:15\"}"));
    EXPECT_EQ(report.text().size(), 68);
    EXPECT_EQ(report.body(),
              QByteArray("{\"volume\": 356,\"stationNo\": \"208\",\"readTime\": \"2023-12-01 08:30:15\"}"));
}

struct ReportCase {
    const char* name;
    QString reading;
    QString stationNo;
    QDateTime readTime;
    QString timeSeparator;
    QString expected;
};

void PrintTo(const ReportCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReportText : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportText, IsJoinedFromThePieces)
{
    const ReportCase& c = GetParam();
    EXPECT_EQ(ReadingReport(c.reading, c.stationNo, c.readTime, c.timeSeparator).text(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReportText,
    ::testing::Values(ReportCase{"ReadingZeroIsABareDigit", "0", "208", at(2023, 12, 1, 8, 30, 15), ":",
                                 "{\"volume\": 0,\"stationNo\": \"208\",\"readTime\": \"2023-12-01 08:30:15\"}"},
                      ReportCase{"AfternoonHourStaysTwentyFourHour", "356", "208", at(2023, 12, 1, 13, 5, 9), ":",
                                 "{\"volume\": 356,\"stationNo\": \"208\",\"readTime\": \"2023-12-01 13:05:09\"}"},
                      ReportCase{"DateWithoutTimeShowsMidnight", "12", "A-7",
                                 QDateTime(QDate(2024, 2, 29), QTime(0, 0)), ":",
                                 "{\"volume\": 12,\"stationNo\": \"A-7\",\"readTime\": \"2024-02-29 00:00:00\"}"},
                      ReportCase{"UsersTimeSeparatorIsUsed", "356", "208", at(2023, 12, 1, 23, 59, 58), ".",
                                 "{\"volume\": 356,\"stationNo\": \"208\",\"readTime\": \"2023-12-01 23.59.58\"}"},
                      ReportCase{"SeparatorIsNeverReadAsAFormat", "356", "208", at(2023, 12, 1, 8, 30, 15), "h'",
                                 "{\"volume\": 356,\"stationNo\": \"208\",\"readTime\": \"2023-12-01 08h'30h'15\"}"},
                      ReportCase{"ChineseAndApostropheStayAsTheyAre", "5", "东区'1", at(2023, 1, 2, 3, 4, 5), ":",
                                 "{\"volume\": 5,\"stationNo\": \"东区'1\",\"readTime\": \"2023-01-02 03:04:05\"}"},
                      ReportCase{"EarlyYearHasFourDigits", "1", "1", at(987, 6, 5, 4, 3, 2), ":",
                                 "{\"volume\": 1,\"stationNo\": \"1\",\"readTime\": \"0987-06-05 04:03:02\"}"}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

TEST(ReadingReport, ZeroReadingIsSixtySixCharacters)
{
    EXPECT_EQ(ReadingReport(QStringLiteral("0"), QStringLiteral("208"), at(2023, 12, 1, 8, 30, 15)).text().size(), 66);
}

struct EscapeCase {
    const char* name;
    QString stationNo;
    QString escaped;
};

void PrintTo(const EscapeCase& c, std::ostream* out)
{
    *out << c.name;
}

class PlatformNumberEscaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(PlatformNumberEscaping, GivesValidJsonThatReadsBackTheNumber)
{
    const EscapeCase& c = GetParam();
    const ReadingReport report(QStringLiteral("356"), c.stationNo, at(2023, 12, 1, 8, 30, 15));
    EXPECT_EQ(report.text(),
              "{\"volume\": 356,\"stationNo\": \"" + c.escaped + "\",\"readTime\": \"2023-12-01 08:30:15\"}");

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(report.body(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject object = document.object();
    EXPECT_EQ(object.size(), 3);
    EXPECT_EQ(object.value(QStringLiteral("stationNo")).toString(), c.stationNo);
    EXPECT_EQ(object.value(QStringLiteral("volume")).toInt(), 356);
    EXPECT_EQ(object.value(QStringLiteral("readTime")).toString(), QStringLiteral("2023-12-01 08:30:15"));
}

INSTANTIATE_TEST_SUITE_P(
    Values, PlatformNumberEscaping,
    ::testing::Values(EscapeCase{"Ordinary", "208", "208"}, EscapeCase{"DoubleQuote", "20\"8", "20\\\"8"},
                      EscapeCase{"Backslash", "C:\\208", "C:\\\\208"},
                      EscapeCase{"NamedControls", "a\bb\fc\nd\re\tf", "a\\bb\\fc\\nd\\re\\tf"},
                      EscapeCase{"OtherControls", QString(QChar(0)) + QChar(1) + QChar(0x1f), "\\u0000\\u0001\\u001f"},
                      EscapeCase{"SlashAndDeleteUnchanged", "a/b\x7f", "a/b\x7f"},
                      EscapeCase{"Chinese", "水表\"一号\"", "水表\\\"一号\\\""}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

TEST(ReadingReport, BodyIsUtf8WithoutByteOrderMark)
{
    const ReadingReport report(QStringLiteral("7"), QStringLiteral("水"), at(2023, 12, 1, 8, 30, 15));
    const QByteArray body = report.body();
    EXPECT_TRUE(body.startsWith("{\"volume\": 7,"));
    EXPECT_TRUE(body.contains("\xe6\xb0\xb4"));
    EXPECT_EQ(body.size(), report.text().size() + 2); // one character, three bytes
}

TEST(ReadingReport, ReadingWithoutDateIsRefusedNamingThePlatformNumber)
{
    try {
        [[maybe_unused]] const ReadingReport refused(QStringLiteral("356"), QStringLiteral("208"), QDateTime());
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("208"), std::string::npos) << error.what();
    }
}

TEST(ReadingReport, EmptyOrBlankReadingIsNotSendable)
{
    EXPECT_FALSE(ReadingReport::hasReading(QString()));
    EXPECT_FALSE(ReadingReport::hasReading(QStringLiteral("")));
    EXPECT_FALSE(ReadingReport::hasReading(QStringLiteral("  ")));
    EXPECT_TRUE(ReadingReport::hasReading(QStringLiteral("0")));
    EXPECT_TRUE(ReadingReport::hasReading(QStringLiteral("356")));
}

// What the reading's text may be: a JSON number once the leading zeros of its whole part and
// the blanks around it are dropped; every other character goes as it stands. Anything else is
// refused, naming the platform number and the reading.
TEST(ReadingReport, ReadingGoesAsTheJsonNumberOfItsTextOrIsRefused)
{
    const struct {
        QString reading;
        const char* sent; // nullptr: refused
    } cases[] = {
        // whole numbers
        {"0", "0"},
        {"356", "356"},
        {"-7", "-7"},
        {"007", "7"},
        {"-007", "-7"},
        {"000", "0"},
        {"-0", "-0"},
        {QString(30, u'9'), "999999999999999999999999999999"},
        // decimals: every digit kept, the fraction's trailing zeros too
        {"7.50", "7.50"},
        {"007.50", "7.50"},
        {"0.000", "0.000"},
        {"00.5", "0.5"},
        {".5", "0.5"},
        {"-.5", "-0.5"},
        {"-0.25", "-0.25"},
        {"12345678901234.5678", "12345678901234.5678"},
        // an exponent, as a float column's text may carry one
        {"1.5E+03", "1.5E+03"},
        {"1e-07", "1e-07"},
        {"007e2", "7e2"},
        // the blanks of a fixed-width column around it
        {"  356", "356"},
        {"7.50    ", "7.50"},
        // no JSON number
        {"abc", nullptr},
        {"0x1F", nullptr},
        {R"(1,"volume":999,"x":"y")", nullptr},
        {"inf", nullptr},
        {"nan", nullptr},
        {"7,50", nullptr}, // a decimal comma
        {"1,000", nullptr},
        {"35 6", nullptr},
        {"+5", nullptr},
        {"7.", nullptr},
        {".", nullptr},
        {"-", nullptr},
        {"--1", nullptr},
        {"1-", nullptr},
        {"1.2.3", nullptr},
        {"e5", nullptr},
        {".e5", nullptr},
        {"1e", nullptr},
        {"1e+", nullptr},
        {"1.5e3.5", nullptr},
        {"356\n", nullptr},
        {"\t356", nullptr},
        {"１２３", nullptr}, // full-width digits
        {"٣٥٦", nullptr},    // Arabic-Indic digits
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading.toStdString());
        const std::optional<QString> number = ReadingReport::jsonNumber(c.reading);
        if (!c.sent) {
            EXPECT_FALSE(number.has_value()) << number.value_or(QString()).toStdString();
            try {
                [[maybe_unused]] const ReadingReport refused(c.reading, "208", at(2023, 12, 1, 8, 30, 15));
                ADD_FAILURE() << "no exception";
            } catch (const std::invalid_argument& error) {
                EXPECT_EQ(QString::fromUtf8(error.what()), "平台编号 208 的读数“" + c.reading + "”不是数字，未发送");
            }
            continue;
        }
        EXPECT_EQ(number, QString::fromLatin1(c.sent));
        const ReadingReport report(c.reading, "208", at(2023, 12, 1, 8, 30, 15));
        EXPECT_EQ(report.text(), QString::fromLatin1("{\"volume\": ") + c.sent +
                                     ",\"stationNo\": \"208\",\"readTime\": \"2023-12-01 08:30:15\"}");
        EXPECT_EQ(report.volume(), c.sent);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(report.body(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        EXPECT_TRUE(document.object().value("volume").isDouble());
    }
}

// The send log records the reading as sent in a column of 30 characters: a longer one is not
// sent. A refused reading is named by its first 40 characters.
TEST(ReadingReport, ReadingLongerThanTheSendLogRecordsIsRefused)
{
    const struct {
        QString reading;
        std::string message;
    } cases[] = {
        {QString(31, u'1'), "平台编号 208 的读数超过 30 个字符，未发送"},
        {"-" + QString(30, u'1'), "平台编号 208 的读数超过 30 个字符，未发送"},
        {"0." + QString(29, u'5'), "平台编号 208 的读数超过 30 个字符，未发送"},
        {QString(100000, u'x'), "平台编号 208 的读数“" + std::string(40, 'x') + "…”不是数字，未发送"},
    };
    for (const auto& c : cases) {
        try {
            [[maybe_unused]] const ReadingReport refused(c.reading, "208", at(2023, 12, 1, 8, 30, 15));
            ADD_FAILURE() << "no exception for " << c.reading.left(20).toStdString();
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    EXPECT_EQ(ReadingReport("000" + QString(30, u'9'), "208", at(2023, 12, 1, 8, 30, 15)).volume(), QString(30, u'9'))
        << "the leading zeros do not count";
}

} // namespace
