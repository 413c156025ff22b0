// tevrok_demo_seed: writes the sample billing database of the demo installation.
#include "DemoBillingSeeder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryFile>
#include <QTextStream>

#include <exception>
#include <filesystem>
#include <system_error>

namespace {

// Returns the exit code, so that main can report and leave in one statement.
int fail(const QString& message)
{
    QTextStream(stderr) << "tevrok_demo_seed: " << message << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tevrok_demo_seed"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Creates a SQLite billing database with sample customers, readings and operators for the Tevrok demo."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("database"), QStringLiteral("The database file to create."));
    const QCommandLineOption superPassword(QStringLiteral("super-password"),
                                           QStringLiteral("Password of the super account."), QStringLiteral("P"));
    const QCommandLineOption operatorPassword(
        QStringLiteral("operator-password"), QStringLiteral("Password of the ordinary operator."), QStringLiteral("Q"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Replace an existing file."));
    parser.addOptions({superPassword, operatorPassword, force});
    // Handles --help and unknown options itself by ending the program, so the checks below see
    // only options that were parsed.
    parser.process(application);

    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("expected one database file; see --help"));
    // value() is empty for an option that was not given, so one test covers both a missing and an
    // empty password.
    if (parser.value(superPassword).isEmpty() || parser.value(operatorPassword).isEmpty())
        return fail(QStringLiteral("--super-password and --operator-password are both required and not empty"));

    const QFileInfo target(parser.positionalArguments().first());
    if (target.exists() && !parser.isSet(force))
        return fail(QStringLiteral("%1 exists already; use --force to replace it").arg(target.filePath()));
    // Refused even with --force, which replaces files only.
    if (target.isDir())
        return fail(QStringLiteral("%1 is a folder").arg(target.filePath()));

    // The database is made under a temporary name beside the target and renamed into place,
    // so a failure never leaves a half-filled database behind (nor removes an existing one).
    QTemporaryFile scratch(target.absolutePath() + QStringLiteral("/.tevrok_demo_seed-XXXXXX"));
    // The unique name exists only after open(). Being in the target's folder keeps the later
    // rename within one file system.
    if (!scratch.open())
        return fail(QStringLiteral("cannot create a file in %1: %2").arg(target.absolutePath(), scratch.errorString()));
    // Closing keeps the file and its name. SQLite then opens it by that name and treats the empty
    // file as a new database.
    scratch.close();

    DemoBillingSeeder::Counts counts;
    {
        // The inner block ends this handle's life before removeDatabase(), which warns when a
        // connection is still in use.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
        database.setDatabaseName(scratch.fileName());
        if (!database.open())
            return fail(database.lastError().text());
        try {
            counts =
                DemoBillingSeeder(QDate::currentDate(), parser.value(superPassword), parser.value(operatorPassword))
                    .seed(database);
        } catch (const std::exception& error) {
            return fail(QString::fromUtf8(error.what()));
        }
        // The connection has to let go of the file before it is renamed.
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));

    std::error_code error;
    // Unlike QFile::rename(), this replaces an existing target, as --force requires. Passing the
    // paths as UTF-16 keeps Chinese folder names intact whatever the locale, and the error_code
    // form reports a failure without throwing.
    std::filesystem::rename(std::filesystem::path(scratch.fileName().toStdU16String()),
                            std::filesystem::path(target.absoluteFilePath().toStdU16String()), error);
    if (error)
        return fail(QStringLiteral("cannot write %1: %2")
                        .arg(target.filePath(), QString::fromLocal8Bit(error.message().c_str())));
    // Turned off only now that the file has moved; at every earlier return the temporary file is
    // still marked for removal.
    scratch.setAutoRemove(false);

    QTextStream(stdout) << "tevrok_demo_seed: wrote " << target.filePath() << ": " << counts.customers << " customers, "
                        << counts.readings << " readings, " << counts.operators << " operators" << Qt::endl;
    return 0;
}
