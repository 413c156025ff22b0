#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTime>
#include <QVariantList>

#include <optional>

namespace tevrok::testing {

struct WindowsEdition;

// An installation folder of the built program, as a utility has it: the executables (tevrok,
// and tevrok-upload when it is built), tumbel.ini with provider=sqlite, and the SQLite
// billing database billing.db with the billing tables and the program's own, made by the
// seeder's and the program's own schema code. The folder is also the program's working
// directory and HOME, so its day's log and its desktop shortcut stay in it. Removed with the
// object.
class ProgramInstallation {
public:
    // Which build's programs the folder holds: the Linux executables, or a Windows edition's
    // distribution folder (Tevrok.exe, tevrok-upload.exe and their DLLs and plugins), run
    // under Wine.
    enum class Build { Linux, Windows };

    // The utility's name and title note in sf_sb_: the title becomes 测试水务dezaviz 【2024】.
    static const QString organisation;
    static const QString titleNote;
    // The company code of the settings row; the platform numbers begin with it.
    static const QString companyCode;

    // The Linux build's installation.
    ProgramInstallation();
    // The installation of a Windows edition's programs.
    explicit ProgramInstallation(const WindowsEdition& edition);

    Build build() const { return edition_ ? Build::Windows : Build::Linux; }
    // The Windows edition the folder holds; null for the Linux build.
    const WindowsEdition* edition() const { return edition_; }
    QString folder() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    // An executable copied into the folder ("tevrok" or "tevrok-upload"; for the Windows
    // build "Tevrok.exe" or "tevrok-upload.exe").
    QString executable(const QString& name = QStringLiteral("tevrok")) const { return filePath(name); }
    QString database() const { return filePath(QStringLiteral("billing.db")); }

    // tumbel.ini: the billing database, and the daily upload at uploadTime, or off; ownKeys
    // are further lines of section tevrok, each ended by CR LF.
    void writeConfiguration(std::optional<QTime> uploadTime = std::nullopt, const QByteArray& ownKeys = {}) const;
    // The settings row: where the program reports, with which key.
    void setPlatform(const QString& reportingAddress, const QString& apiKey) const;

    // count customers in automatic mode, each with one charged reading taken at readAt (one
    // second apart from the first on), so that each is one row of the upload list; their
    // ledger numbers are 0001, 0002, ... and their platform numbers companyCode + ledger.
    void addAutomaticCustomers(int count, const QDateTime& readAt) const;

    // A statement run on the database outside the program's connection, values bound in order.
    void execute(const QString& statement, const QVariantList& values = {}) const;
    // A billing operator with the super account's right, who logs in with that password.
    void addSuperAccount(const QString& name, const QString& password) const;

    // A select's rows as texts (NULL as ""), read outside the program's connection.
    QList<QStringList> rows(const QString& select) const;

private:
    // The database and tumbel.ini, once the programs are in place.
    void prepare();

    QTemporaryDir dir_;
    const WindowsEdition* edition_ = nullptr;
};

} // namespace tevrok::testing
