// The record of the desktop shortcuts the program made, which the Windows uninstaller reads:
// its bytes, one note per shortcut, and a record that cannot be written.
#include "maintenance/ShortcutRecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tevrok::ShortcutRecord;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// UTF-16 little-endian with its byte-order mark and a CR LF after each line, as the
// uninstaller's FileReadUTF16LE reads it.
QByteArray utf16Lines(const QStringList& lines)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QString& line : lines) {
        for (const QChar c : line + QStringLiteral("\r\n")) {
            bytes += char(c.unicode() & 0xFF);
            bytes += char(c.unicode() >> 8);
        }
    }
    return bytes;
}

TEST(ShortcutRecord, NotesEachShortcutOnceInTheUninstallersForm)
{
    QTemporaryDir folder;
    const QString record = folder.filePath(ShortcutRecord::fileName);
    const QString first = QStringLiteral("C:\\Users\\clerk\\Desktop/青山县自来水公司zozudeda.lnk");
    const QString second = QStringLiteral("C:\\Users\\Public\\Desktop/zozudeda.lnk");
    EXPECT_TRUE(ShortcutRecord::paths(folder.path()).isEmpty());

    EXPECT_TRUE(ShortcutRecord::note(folder.path(), first));
    EXPECT_EQ(bytesOf(record), utf16Lines({first}));
    // Windows' file names ignore case: the same shortcut is not noted twice.
    EXPECT_TRUE(ShortcutRecord::note(folder.path(), first.toUpper()));
    EXPECT_TRUE(ShortcutRecord::note(folder.path(), second));
    EXPECT_EQ(bytesOf(record), utf16Lines({first, second}));
    EXPECT_EQ(ShortcutRecord::paths(folder.path()), QStringList({first, second}));
}

// A record that cannot be had is no reason to stop the start: false, and nothing written
// through a link into another file.
TEST(ShortcutRecord, ARecordThatCannotBeWrittenIsRefusedQuietly)
{
    QTemporaryDir folder;
    const QString record = folder.filePath(ShortcutRecord::fileName);
    ASSERT_TRUE(QDir().mkdir(record));
    EXPECT_FALSE(ShortcutRecord::note(folder.path(), QStringLiteral("C:/Desktop/x.lnk")));
    ASSERT_TRUE(QDir(record).removeRecursively());

    const QString elsewhere = folder.filePath(QStringLiteral("other.txt"));
    QFile other(elsewhere);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("someone else's\n");
    other.close();
    ASSERT_TRUE(QFile::link(elsewhere, record));
    EXPECT_FALSE(ShortcutRecord::note(folder.path(), QStringLiteral("C:/Desktop/x.lnk")));
    EXPECT_EQ(bytesOf(elsewhere), "someone else's\n");
}

} // namespace
