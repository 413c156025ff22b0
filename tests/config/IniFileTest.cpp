#include "config/IniFile.h"

#include "fixtures/FileSizeLimit.h"
#include "platform/CodePage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

#if !defined(_WIN32)
#include <unistd.h>
#endif

using tevrok::IniFile;
using tevrok::platform::CodePage;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("tumbel.ini")) const { return dir_.filePath(name); }

    void writeBytes(const QByteArray& bytes, const QString& name = QStringLiteral("tumbel.ini")) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readBytes(const QString& name = QStringLiteral("tumbel.ini")) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    static QByteArray gbk(const char* utf8)
    {
        const std::string bytes = CodePage::fromUtf8(utf8, "GBK");
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }

    QTemporaryDir dir_;
};

struct ReadCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    const char* expected; // nullptr: the default
};

const ReadCase readCases[] = {
    {"NamesIgnoreAsciiCase", "[Option]\r\nMyData=db\r\n", "OPTION", "mydata", "db"},
    {"NamesIgnoreUnicodeCase", "[Ärger]\r\nSchlüssel=v\r\nΣίγμα=w\r\n", "äRGER", "SCHLÜSSEL", "v"},
    {"GreekNamesFoldToo", "[Ärger]\r\nSchlüssel=v\r\nΣίγμα=w\r\n", "ärger", "σίγμα", "w"},
    {"BlanksAroundNamesAndValues", "  [option]  \r\n\t my key \t=  a value \t\r\n", "option", "my key", "a value"},
    {"BlanksInsideBrackets", "[ option ]\r\nk=v\r\n", "option", "k", "v"},
    {"DoubleQuotesRemoved", "[s]\r\nk=\"  spaced  \"\r\n", "s", "k", "  spaced  "},
    {"SingleQuotesRemoved", "[s]\r\nk='x'\r\n", "s", "k", "x"},
    {"UnmatchedQuotesKept", "[s]\r\nk=\"x'\r\n", "s", "k", "\"x'"},
    {"LoneQuoteKept", "[s]\r\nk=\"\r\n", "s", "k", "\""},
    {"InnerQuotesKept", "[s]\r\nk=a\"b\"\r\n", "s", "k", "a\"b\""},
    {"EqualsInsideValue", "[s]\r\nurl=http://h/p?a=b\r\n", "s", "url", "http://h/p?a=b"},
    {"EmptyValueIsNotTheDefault", "[s]\r\nk=\r\n", "s", "k", ""},
    {"CommentLineIgnored", "[s]\r\n;k=commented\r\n  ;k=indented\r\nk=real\r\n", "s", "k", "real"},
    {"CommentedOutKeyIsMissing", "[s]\r\n;k=commented\r\n", "s", "k", nullptr},
    {"FirstKeyWins", "[s]\r\nk=first\r\nK=second\r\n", "s", "k", "first"},
    {"FirstSectionWins", "[s]\r\nk=first\r\n[t]\r\n[S]\r\nk=second\r\n", "s", "k", "first"},
    {"KeyOfAnotherSection", "[s]\r\na=1\r\n[t]\r\nk=2\r\n", "s", "k", nullptr},
    {"KeyBeforeAnySection", "k=1\r\n[s]\r\na=2\r\n", "s", "k", nullptr},
    {"MissingSection", "[s]\r\nk=1\r\n", "t", "k", nullptr},
    {"LineWithoutEqualsIsNoKey", "[s]\r\nk\r\n", "s", "k", nullptr},
    {"LfLineEnds", "[s]\nk=lf\n", "s", "k", "lf"},
    {"CrLineEnds", "[s]\rk=cr\r", "s", "k", "cr"},
    {"LastLineWithoutLineEnd", "[s]\r\nk=end", "s", "k", "end"},
    {"Utf8MarkBeforeFirstSection", "\xEF\xBB\xBF[s]\r\nk=marked\r\n", "s", "k", "marked"},
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class IniFileRead : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniFileRead, FindsTheValueAsTheProfileFunctionsDo)
{
    const ReadCase& c = GetParam();
    writeBytes(c.file);
    const QString value =
        IniFile(path()).readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("<default>"));
    EXPECT_EQ(value, c.expected ? QString::fromUtf8(c.expected) : QStringLiteral("<default>"));
}

INSTANTIATE_TEST_SUITE_P(Cases, IniFileRead, ::testing::ValuesIn(readCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing file holds no key; a folder in the file's place is no missing file (its defaults
// would name SQL Server as the provider) but an error that names it.
TEST_F(IniFileTest, MissingFileGivesTheDefaultAndAFolderInItsPlaceIsAnError)
{
    EXPECT_EQ(IniFile(path()).readString("s", "k", "d"), "d");
    try {
        IniFile(dir_.path()).readString("s", "k", "d");
        ADD_FAILURE() << "a folder read as a file";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(
            QString::fromUtf8(error.what()),
            QStringLiteral("无法读取文件“%1”：这是一个文件夹，不是文件。").arg(QDir::toNativeSeparators(dir_.path())));
    }
}

TEST_F(IniFileTest, ValueIsCutAt2047Characters)
{
    writeBytes("[s]\r\nlong=\"" + QByteArray(3000, 'x') + "\"\r\nexact=" + QByteArray(2047, 'y') + "\r\n");
    const IniFile ini(path());
    EXPECT_EQ(ini.readString("s", "long", ""), QString(2047, u'x'));
    EXPECT_EQ(ini.readString("s", "exact", ""), QString(2047, u'y'));
}

TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow)
{
    const IniFile ini(path());
    writeBytes("[s]\r\nk=1\r\n");
    EXPECT_EQ(ini.readString("s", "k", ""), "1");
    writeBytes("[s]\r\nk=2\r\n");
    EXPECT_EQ(ini.readString("s", "k", ""), "2");
}

TEST_F(IniFileTest, ReadIntegerFollowsDelphi)
{
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {"12", 12},
        {"-7", -7},
        {"+5", 5},
        {"  9  ", 9},
        {"$1F", 31},
        {"0x1f", 31},
        {"0X10", 16},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -99},
        {"$100000000", -99},
        {"12a", -99},
        {"1.5", -99},
        {"yes", -99},
        {"", -99},
        {"$", -99},
        {"0x", -99},
        {"-", -99},
        {"$G", -99},
        {"1 2", -99},
    };
    for (const auto& c : cases) {
        writeBytes(QByteArray("[s]\r\nk=") + c.value + "\r\n");
        EXPECT_EQ(IniFile(path()).readInteger("s", "k", -99), c.expected) << c.value;
    }
    EXPECT_EQ(IniFile(path()).readInteger("s", "missing", 42), 42);
}

// The billing system keeps its own keys, comments and sections in the file.
const QByteArray billingFile = "; billing system settings\r\n"
                               "[option]\r\n"
                               "my=SRV01\r\n"
                               "  MyData = billing  \r\n"
                               "; the login's password, Base64\r\n"
                               "password=YWJj\r\n"
                               "dsopen=1\r\n"
                               "\r\n"
                               "[billing]\r\n"
                               "PrintCopies=2\r\n"
                               "mydata=not this one\r\n"
                               "\t\r\n";

TEST_F(IniFileTest, WriteChangesOnlyTheKeysLine)
{
    const struct {
        const char* section;
        const char* key;
        const char* value;
        QByteArray oldLine;
        QByteArray newLine;
    } cases[] = {
        {"OPTION", "mydata", "newdb", "  MyData = billing  ", "MyData=newdb"},
        {"option", "DSOPEN", "0", "dsopen=1", "dsopen=0"},
        {"Billing", "mydata", "", "mydata=not this one", "mydata="},
    };
    for (const auto& c : cases) {
        writeBytes(billingFile);
        IniFile(path()).writeString(c.section, c.key, c.value);
        QByteArray expected = billingFile;
        expected.replace(expected.indexOf(c.oldLine), c.oldLine.size(), c.newLine);
        EXPECT_EQ(readBytes(), expected) << c.key;
    }
}

TEST_F(IniFileTest, WriteAddsWhatIsMissing)
{
    const struct {
        const char* what;
        QByteArray before;
        const char* section;
        QByteArray after;
    } cases[] = {
        {"key after the section's last non-blank line", billingFile, "option",
         QByteArray(billingFile).replace("dsopen=1\r\n", "dsopen=1\r\ndstime=0:10:00\r\n")},
        {"key at the end of the last section", billingFile, "billing",
         QByteArray(billingFile).replace("mydata=not this one\r\n", "mydata=not this one\r\ndstime=0:10:00\r\n")},
        {"key after a last line without line end", "[option]\r\nmy=a", "option", "[option]\r\nmy=a\r\ndstime=0:10:00"},
        {"key under a bare header", "[option]\r\n[other]\r\n", "option", "[option]\r\ndstime=0:10:00\r\n[other]\r\n"},
        {"section at the end of the file", billingFile, "tevrok", billingFile + "[tevrok]\r\ndstime=0:10:00\r\n"},
        {"section after a last line without line end", "[a]\r\nk=v", "option",
         "[a]\r\nk=v\r\n[option]\r\ndstime=0:10:00\r\n"},
        {"LF endings followed", "[a]\nk=v\n", "option", "[a]\nk=v\n[option]\ndstime=0:10:00\n"},
        {"mixed endings get CR LF", "[a]\nk=v\r\n", "a", "[a]\nk=v\r\ndstime=0:10:00\r\n"},
        {"empty file", "", "option", "[option]\r\ndstime=0:10:00\r\n"},
    };
    for (const auto& c : cases) {
        writeBytes(c.before);
        IniFile(path()).writeString(c.section, "dstime", "0:10:00");
        EXPECT_EQ(readBytes(), c.after) << c.what;
    }
}

TEST_F(IniFileTest, WriteCreatesTheFile)
{
    IniFile ini(path());
    ini.writeString("option", "dsopen", "0");
    EXPECT_EQ(readBytes(), "[option]\r\ndsopen=0\r\n");
    EXPECT_EQ(ini.readString("option", "dsopen", ""), "0");
}

TEST_F(IniFileTest, WriteKeepsAnEditMadeByAnotherProgram)
{
    IniFile ini(path());
    ini.writeString("option", "a", "1");
    writeBytes(readBytes() + "[billing]\r\nx=y\r\n");
    ini.writeString("option", "a", "2");
    EXPECT_EQ(readBytes(), "[option]\r\na=2\r\n[billing]\r\nx=y\r\n");
}

TEST_F(IniFileTest, GbkFileRoundTrips)
{
    // A byte pair that is no GBK character must survive a write to another line unchanged.
    const QByteArray before = gbk("; 计费系统\r\n[option]\r\nmydata=水务数据\r\n") + "junk=\x80\xFF\r\n";
    writeBytes(before);
    IniFile ini(path(), "GBK");
    EXPECT_EQ(ini.readString("option", "mydata", ""), QStringLiteral("水务数据"));
    ini.writeString("option", "user", QStringLiteral("管理员"));
    EXPECT_EQ(readBytes(), before + gbk("user=管理员\r\n"));
    EXPECT_EQ(ini.readString("option", "user", ""), QStringLiteral("管理员"));
    ini.writeString("option", "mydata", QStringLiteral("新库"));
    EXPECT_EQ(readBytes(),
              gbk("; 计费系统\r\n[option]\r\nmydata=新库\r\n") + "junk=\x80\xFF\r\n" + gbk("user=管理员\r\n"));
}

TEST_F(IniFileTest, Utf8MarkIsKept)
{
    writeBytes("\xEF\xBB\xBF[option]\r\nmy=a\r\n");
    IniFile ini(path(), "GBK"); // the mark decides over the code page
    ini.writeString("option", "my", QStringLiteral("服务器"));
    EXPECT_EQ(readBytes(), QByteArray("\xEF\xBB\xBF[option]\r\nmy=") + QStringLiteral("服务器").toUtf8() + "\r\n");
}

TEST_F(IniFileTest, Utf16FileIsReadAndWrittenAsUtf16)
{
    const auto utf16 = [](const QString& text) {
        QByteArray bytes;
        for (const QChar c : text) {
            bytes += char(c.unicode() & 0xFF);
            bytes += char(c.unicode() >> 8);
        }
        return bytes;
    };
    writeBytes("\xFF\xFE" + utf16(QStringLiteral("[option]\r\nmy=服务器\r\n")));
    IniFile ini(path());
    EXPECT_EQ(ini.readString("option", "my", ""), QStringLiteral("服务器"));
    ini.writeString("option", "user", QStringLiteral("管理员"));
    EXPECT_EQ(readBytes(), "\xFF\xFE" + utf16(QStringLiteral("[option]\r\nmy=服务器\r\nuser=管理员\r\n")));
}

// Read as if it had no keys, a UTF-16 file in a form the profile functions cannot read would
// give every default silently (the provider sqlserver among them): an error naming the file.
TEST_F(IniFileTest, Utf16WithoutItsMarkOrBigEndianIsAnErrorNamingTheFile)
{
    const auto utf16 = [](const QString& text, bool bigEndian) {
        QByteArray bytes;
        for (const QChar c : text) {
            const char low = char(c.unicode() & 0xFF);
            const char high = char(c.unicode() >> 8);
            bytes += bigEndian ? high : low;
            bytes += bigEndian ? low : high;
        }
        return bytes;
    };
    const QString text = QStringLiteral("[tevrok]\r\nprovider=sqlite\r\n");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"big-endian with its mark", "\xFE\xFF" + utf16(text, true)},
        {"big-endian without a mark", utf16(text, true)},
        {"little-endian without a mark", utf16(text, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.bytes);
        try {
            IniFile(path()).readString("tevrok", "provider", "sqlserver");
            ADD_FAILURE() << "read without an error";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_EQ(
                message.rfind(
                    QStringLiteral("无法读取文件“%1”。详细信息：").arg(QDir::toNativeSeparators(path())).toStdString(),
                    0),
                0u)
                << message;
            EXPECT_NE(message.find("UTF-16"), std::string::npos) << message;
        }
    }
}

TEST_F(IniFileTest, FailedWriteNamesTheFile)
{
    writeBytes("not a folder", "plain");
    const QString cases[] = {
        path("plain/tumbel.ini"),   // the parent is a regular file
        path("missing/tumbel.ini"), // the parent does not exist
        dir_.path(),                // the path is a folder
    };
    for (const QString& target : cases) {
        try {
            IniFile(target).writeString("option", "dsopen", "0");
            ADD_FAILURE() << "no error writing " << target.toStdString();
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "Unable to write to " + QDir::toNativeSeparators(target).toStdString());
        }
    }
    EXPECT_EQ(readBytes("plain"), "not a folder");
}

#if !defined(_WIN32)
// The billing system's keys must survive a full disk: the write fails with the file as it was.
TEST_F(IniFileTest, FullDiskLeavesTheFileWholeAndRaises)
{
    const QByteArray billing = "[option]\r\nmydata=sfdata\r\nmy=SRV01\\SQLEXPRESS\r\nuser=sa\r\npassword=MTIz\r\n"
                               "printer=EPSON LQ-630K\r\ndsopen=0\r\n\r\n[report]\r\ntitle=receipt\r\nzoom=100\r\n";
    writeBytes(billing);
    {
        const FileSizeLimit fullDisk(64);
        try {
            IniFile(path()).writeString("option", "dstime", "0:10:00");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "Unable to write to " + QDir::toNativeSeparators(path()).toStdString());
        }
    }
    EXPECT_EQ(readBytes(), billing);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"tumbel.ini"});
}

// A shared installation: the file may be written, its folder takes no new file.
TEST_F(IniFileTest, WritableFileInReadOnlyFolderIsWrittenInPlace)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may create files in any folder; FileReplacement's tests play the refusing folder";
    writeBytes(billingFile);
    QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    IniFile ini(path());
    ini.writeString("option", "dsopen", "0");
    ini.writeString("option", "dstime", "0:10:00");
    QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QByteArray expected = billingFile;
    expected.replace("dsopen=1\r\n", "dsopen=0\r\ndstime=0:10:00\r\n");
    EXPECT_EQ(readBytes(), expected);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"tumbel.ini"});
}
#endif

TEST_F(IniFileTest, ValueThatWouldBreakTheLineIsRefused)
{
    writeBytes(billingFile);
    IniFile ini(path());
    EXPECT_THROW(ini.writeString("option", "password", "YWJj\r\nZGVm"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("option", "a=b", "v"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("option", "", "v"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("a]b", "k", "v"), std::invalid_argument);
    EXPECT_EQ(readBytes(), billingFile);
}

} // namespace
