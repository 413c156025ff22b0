/*
 * Gives a test a temporary folder as its working directory and moves raw bytes and SQL in and out
 * of it. The constructor remembers the earlier directory; the destructor body returns to it before
 * dir_ removes the folder. Database access goes straight to the folder's file, so a test can
 * prepare or inspect it without a window.
 */
#include "TestInstallation.h"

#include "fixtures/SqliteFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace tevrok::testing {

TestInstallation::TestInstallation() : previous_(QDir::currentPath())
{
    QDir::setCurrent(dir_.path());
}

TestInstallation::~TestInstallation()
{
    QDir::setCurrent(previous_);
}

void TestInstallation::write(const QString& name, const QByteArray& bytes) const
{
    // Parent folders are not created, so a test makes log/ first. A failed ASSERT leaves only this
    // method, not the calling test.
    QFile file(filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    file.write(bytes);
}

QByteArray TestInstallation::read(const QString& name) const
{
    QFile file(filePath(name));
    // A file that cannot be opened reads as empty, just like an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TestInstallation::execute(const QStringList& statements) const
{
    SqliteFile::execute(database(), statements);
}

QList<QStringList> TestInstallation::rows(const QString& select) const
{
    return SqliteFile::rows(database(), select);
}

const TestInstallation& sharedInstallation()
{
    // Built on the first call and kept until the program ends.
    static const auto installation = std::make_unique<TestInstallation>();
    return *installation;
}

} // namespace tevrok::testing
