// The Windows build's export writers, run under Wine, write the bytes this build writes for
// the same tables, so that what the export tests read back here holds for Windows too.
#include "ExportSamples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tevrok {
namespace {

// A file that cannot be opened reads as empty, so the comparison of the two folders' file names is
// what tells a missing file from an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(WindowsExport, WindowsBuildWritesTheBytesOfThisBuild)
{
    const QString program = QStringLiteral(TEVROK_WINDOWS_EXPORT_SAMPLES);
    if (!QFileInfo::exists(program)) {
        const std::string missing = "no " + program.toStdString() + " (scripts/build-windows makes it)";
        // FAIL returns from the test, so the skip below is reached only while the variable is
        // unset; set to an empty value it still counts as set.
        if (qEnvironmentVariableIsSet("TEVROK_REQUIRE_WINDOWS"))
            FAIL() << missing;
        GTEST_SKIP() << missing;
    }
    QTemporaryDir here;
    QTemporaryDir windows;
    ASSERT_TRUE(here.isValid() && windows.isValid());
    ExportSamples::writeAll(here.path());

    QProcess samples;
    // The environment given to a process replaces the inherited one, so it starts as a copy of
    // this process's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TEVROK_WINE_FOLDER"), QStringLiteral(TEVROK_WINE_FOLDER));
    samples.setProcessEnvironment(environment);
    samples.setProcessChannelMode(QProcess::MergedChannels);
    samples.start(QStringLiteral(TEVROK_WINE_RUN), {program, windows.path()});
    // Four minutes in milliseconds; a program that could not be started also ends up here, with
    // the reason in errorString().
    ASSERT_TRUE(samples.waitForFinished(240000)) << samples.errorString().toStdString();
    ASSERT_EQ(samples.exitCode(), 0) << samples.readAll().toStdString();

    const QStringList files = QDir(here.path()).entryList(QDir::Files, QDir::Name);
    // Without a fixed count, an empty folder would let the loop below pass with nothing compared.
    ASSERT_EQ(files.size(), 6);
    EXPECT_EQ(QDir(windows.path()).entryList(QDir::Files, QDir::Name), files);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray expected = fileBytes(here.filePath(name));
        const QByteArray written = fileBytes(windows.filePath(name));
        EXPECT_EQ(written.size(), expected.size());
        qsizetype first = 0;
        // Stops at the first differing byte or at the end of the shorter array: "abc" against
        // "abcd" gives 3, and the message then shows nothing instead of 64.
        while (first < written.size() && first < expected.size() && written[first] == expected[first])
            ++first;
        EXPECT_TRUE(written == expected) << "first difference at byte " << first << ": "
                                         << written.mid(first, 40).toHex(' ').toStdString() << " instead of "
                                         << expected.mid(first, 40).toHex(' ').toStdString();
    }
}

} // namespace
} // namespace tevrok
