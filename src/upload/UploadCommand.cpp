#include "upload/UploadCommand.h"

#include "config/BuildSettings.h"
#include "config/Configuration.h"
#include "config/IniFile.h"
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/InstallationTarget.h"
#include "data/PendingSendLog.h"
#include "data/ProgramTables.h"
#include "data/SqlDialect.h"
#include "log/AppendingLog.h"
#include "net/PlatformTransport.h"
#include "platform/InstanceLock.h"
#include "reporting/AutomaticUpload.h"
#include "reporting/UploadPage.h"
#include "runtime/MessageDelay.h"
#include "runtime/ProgramClock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <stdexcept>

namespace tevrok {

namespace {

const QString programName = QStringLiteral("tevrok-upload");

// The automatic upload on the upload page's logic: the last days' automatic candidates up to
// today, every send's outcome printed as it comes.
class CommandFront : public AutomaticUpload::Front {
public:
    CommandFront(UploadPage& page, AppendingLog& log, QTextStream& out, QTextStream& err)
        : page_(page), log_(log), out_(out), err_(err)
    {
    }

    void selectCandidates(QDate start) override
    {
        const QDate today = ProgramClock::today();
        page_.select(UploadPage::Mode::Automatic, start, today);
    }
    int rowCount() const override { return page_.rowCount(); }
    bool atEnd() const override { return page_.atEnd(); }
    void nextRow() override { page_.nextRow(); }
    void holdListCommands(bool) override {}

    void sendCurrentRow() override
    {
        const SendOperation::Outcome outcome = page_.send();
        if (outcome.delivered()) {
            ++delivered;
            out_ << outcome.stationNo << QStringLiteral(" 已送达") << Qt::endl;
        } else {
            ++failed;
            QString reason = QStringLiteral("未送达");
            if (!outcome.error.isEmpty())
                reason =
                    (outcome.answered ? QStringLiteral("已送达，未记录：") : QStringLiteral("出错：")) + outcome.error;
            out_ << outcome.stationNo << u' ' << reason << Qt::endl;
        }
        // Saved row by row, so that an interrupted run leaves the lines of what it sent.
        saveLog();
    }

    void saveLog()
    {
        try {
            log_.save();
        } catch (const std::exception& error) {
            // The lines stay and go with the next save; the reports are what matters here.
            err_ << programName << QStringLiteral(": ") << QString::fromUtf8(error.what()) << Qt::endl;
        }
    }

    int delivered = 0;
    int failed = 0;

private:
    UploadPage& page_;
    AppendingLog& log_;
    QTextStream& out_;
    QTextStream& err_;
};

} // namespace

UploadCommand::UploadCommand(QString executableFolder, QTextStream& out, QTextStream& err)
    : folder_(std::move(executableFolder)), out_(out), err_(err)
{
}

UploadCommand::Status UploadCommand::run()
{
    const platform::InstanceLock lock(folder_.toStdString());
    switch (lock.state()) {
    case platform::InstanceLock::State::Owned:
        break;
    case platform::InstanceLock::State::HeldByAnother:
        err_ << programName << QStringLiteral(": 已经有一个实例运行了!") << Qt::endl;
        return AlreadyRunning;
    case platform::InstanceLock::State::Failed:
        // Without the lock the window could upload the same day at the same time.
        err_ << programName
             << QStringLiteral(": 无法取得安装目录的运行锁 %1：%2，未上传")
                    .arg(QDir::toNativeSeparators(QString::fromStdString(lock.path())),
                         QString::fromStdString(lock.reason()))
             << Qt::endl;
        return CouldNotRun;
    }
    try {
        return upload();
    } catch (const std::exception& error) {
        err_ << programName << QStringLiteral(": ") << QString::fromUtf8(error.what()) << Qt::endl;
        return CouldNotRun;
    }
}

UploadCommand::Status UploadCommand::upload()
{
    // The window's log folder is "log" in its working directory, the installation folder when
    // it is started from its shortcut; a scheduler starts this program anywhere.
    if (!QDir::setCurrent(folder_))
        throw std::runtime_error(QStringLiteral("无法进入安装目录 %1").arg(folder_).toStdString());
    AppendingLog log;
    // Every start of the program opens its lines with an empty one.
    log.addLine(QString());

    const QString iniPath = Configuration::iniPath(folder_);
    if (!QFileInfo::exists(iniPath))
        throw std::runtime_error(
            QStringLiteral("找不到配置文件 %1").arg(QDir::toNativeSeparators(iniPath)).toStdString());
    const IniFile ini(iniPath);
    const ConnectionSettings settings = Configuration::readConnection(ini);

    Connection connection;
    connection.setTarget(InstallationTarget::read(ini, settings, folder_));
    QObject::connect(&connection, &Connection::afterConnect, [&] {
        log.add(QStringLiteral(" 成功连接到数据源：") + settings.serverName + QLatin1Char(',') + settings.databaseName);
    });
    DataSet list(connection);
    DataSet scratch(connection);
    const SqlDialect& sql = SqlDialect::forProvider(connection.target().provider);

    try {
        connection.open();
        const auto created = [&](const QString& text) { log.add(text); };
        const ProgramTables::Settings row =
            ProgramTables::loadSettings(scratch, sql, QString::fromUtf8(build::reportingAddress), created);
        ProgramTables::ensureTables(scratch, sql, created);
        // Send-log rows kept back while the database could not take them, as the window's
        // start-up initialisation writes them.
        PendingSendLog(log.folder()).writeTo(scratch, sql, created);

        const PlatformTransport transport;
        UploadPage page({connection, list, scratch, [&sql]() -> const SqlDialect& { return sql; }, log,
                         [&row] { return row.web; },
                         [&transport, &row](const QString& url, QString& responseText, QIODevice& body) {
                             return transport.post(url, row.apiKey, responseText, body);
                         },
                         &MessageDelay::wait, [] { QCoreApplication::processEvents(); }});
        CommandFront commandFront(page, log, out_, err_);
        AutomaticUpload(commandFront, log, &MessageDelay::wait).run();
        commandFront.saveLog();
        out_ << QStringLiteral("可上传记录：%1，已送达：%2，未送达：%3")
                    .arg(commandFront.delivered + commandFront.failed)
                    .arg(commandFront.delivered)
                    .arg(commandFront.failed)
             << Qt::endl;
        return commandFront.failed == 0 ? Delivered : SomeFailed;
    } catch (...) {
        // What was logged after the connection opened still reaches the day's file (a run that
        // never connected has logged nothing but its opening empty line); the run's own error
        // is the one reported.
        try {
            if (connection.isOpen() && log.unsaved())
                log.save();
        } catch (const std::exception&) {
        }
        throw;
    }
}

} // namespace tevrok
