#include "platform/ScriptStart.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using tevrok::platform::ScriptStart;

namespace {

QByteArray awaitFile(const QString& path)
{
    for (int i = 0; i < 200; ++i) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray content = file.readAll();
            if (content.endsWith('\n'))
                return content;
        }
        QThread::msleep(25);
    }
    return {};
}

} // namespace

TEST(ScriptStart, ScriptRunsInTheCurrentDirectoryAndIsNotWaitedFor)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    QDir().mkdir("update files");
    QFile script("update files/run it.sh");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("sleep 1\npwd > finished.txt\n");
    script.close();

    QElapsedTimer started;
    started.start();
    const bool result = ScriptStart::start("update files/run it.sh");
    const qint64 returnedAfter = started.elapsed();
    QDir::setCurrent(previous);

    EXPECT_TRUE(result);
    EXPECT_LT(returnedAfter, 800) << "the call waited for the script";
    EXPECT_EQ(awaitFile(folder.filePath("finished.txt")).trimmed(),
              QFileInfo(folder.path()).canonicalFilePath().toUtf8());
}
