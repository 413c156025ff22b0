#include "core/ProgramCore.h"

#include "config/BuildSettings.h"
#include "config/ProgramKeys.h"
#include "data/InstallationTarget.h"
#include "data/PendingSendLog.h"
#include "data/ProgramTables.h"
#include "data/SendJournal.h"
#include "data/SqlDialect.h"
#include "log/LogSink.h"
#include "net/PlatformTransport.h"
#include "runtime/MessageDelay.h"

#include <QCoreApplication>

namespace tevrok {

ProgramCore::ProgramCore(LogSink& log, std::function<void(int ms)> wait)
    : log_(log), reportingSettings_{QString::fromUtf8(build::reportingAddress), {}, {}},
      transport_([](const QString& url, const QString& apiKey, QString& responseText, QIODevice& body, int& status) {
          return PlatformTransport().post(url, apiKey, responseText, body, &status);
      }),
      uploadList_(connection_,
                  {uploadQuery_, scratchQuery_, [this]() -> const SqlDialect& { return dialect(); }, log_,
                   [this] { return reportingSettings_.address; }, [this] { return reportingSettings_.apiKey; },
                   [this](const QString& url, const QString& apiKey, QString& responseText, QIODevice& body,
                          int& status) { return transport_(url, apiKey, responseText, body, status); },
                   wait ? std::move(wait) : std::function<void(int)>(&MessageDelay::wait),
                   [] { QCoreApplication::processEvents(); }})
{
    QObject::connect(&connection_, &Connection::afterConnect, [this] {
        log_.add(QStringLiteral(" 成功连接到数据源：") + connectionSettings_.serverName + QLatin1Char(',') +
                 connectionSettings_.databaseName);
    });
}

void ProgramCore::setConnectionTarget(const IniFile& ini, const ConnectionSettings& settings,
                                      const QString& executableFolder)
{
    connectionSettings_ = settings;
    const Connection::Target target = InstallationTarget::read(ini, settings, executableFolder);
    // A key of tumbel.ini the program could not take is said once, at start, never in a box.
    for (const QString& note : target.notes)
        log_.add(note);
    connection_.setTarget(target);
}

void ProgramCore::readUploadPacing(const IniFile& ini)
{
    const ProgramKeys::Number interval = ProgramKeys::sendIntervalMs(ini);
    const ProgramKeys::Number pause = ProgramKeys::resumePauseSeconds(ini);
    for (const QString& note : {interval.note, pause.note})
        if (!note.isEmpty())
            log_.add(note);
    uploadPacing_ = {interval.value, pause.value};
}

const SqlDialect& ProgramCore::dialect() const
{
    return SqlDialect::forProvider(connection_.target().provider);
}

ProgramCore::Installation ProgramCore::readInstallation()
{
    connection_.ensureOpen();
    const SqlDialect& sql = dialect();
    scratchQuery_.close();
    scratchQuery_.setSql(sql.selectOrganisation());
    scratchQuery_.open();
    Installation installation{scratchQuery_.text(QStringLiteral("zls")), scratchQuery_.text(QStringLiteral("help"))};
    scratchQuery_.close();
    return installation;
}

void ProgramCore::prepareTables()
{
    connection_.ensureOpen();
    const SqlDialect& sql = dialect();
    const auto logCreated = [this](const QString& text) { log_.add(text); };
    reportingSettings_ =
        ProgramTables::loadSettings(scratchQuery_, sql, QString::fromUtf8(build::reportingAddress), logCreated);
    ProgramTables::ensureTables(scratchQuery_, sql, logCreated);
    // The send log's indexes, for its list; a database that refuses them costs one line.
    ProgramTables::ensureIndexes(scratchQuery_, sql, [this](const QString& text) { log_.add(text); });
    // Reports an earlier run left journalled without their row, then the send-log rows kept
    // back while the database could not take them.
    // Files that cannot be read (a link or a FIFO in their place) are logged and left, not a
    // reason to refuse the day's upload: whoever can write the log folder could stop it so.
    try {
        PendingSendLog pending(log_.folder());
        SendJournal(log_.folder()).recover(pending, logCreated);
        pending.writeTo(scratchQuery_, sql, logCreated);
    } catch (const std::exception& error) {
        log_.add(QStringLiteral(" --- 出错：") + QString::fromUtf8(error.what()));
    }
}

} // namespace tevrok
