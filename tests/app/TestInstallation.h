#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tevrok::testing {

// An installation folder of the test's own: a temporary folder that holds the "executable"
// (tumbel.ini is looked for beside it) and is the working directory (the log goes to log/
// under it). The previous working directory is restored at the end.
class TestInstallation {
public:
    TestInstallation();
    ~TestInstallation();

    QString folder() const { return dir_.path(); }
    QString executable() const { return dir_.filePath(QStringLiteral("tevrok")); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;

    // The folder's SQLite database billing.db, reached outside the program's connection:
    // runs statements on it (creating the file) and reads a select's rows as texts.
    QString database() const { return filePath(QStringLiteral("billing.db")); }
    void execute(const QStringList& statements) const;
    QList<QStringList> rows(const QString& select) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

// The folder every window of this test program runs in unless a test makes its own.
const TestInstallation& sharedInstallation();

} // namespace tevrok::testing
