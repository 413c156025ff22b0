#include "upload/UploadCommand.h"

#include "config/Configuration.h"
#include "config/IniFile.h"
#include "core/ProgramCore.h"
#include "log/AppendingLog.h"
#include "platform/InstanceLock.h"
#include "reporting/AutomaticUpload.h"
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

// The automatic upload on the upload list: the last days' automatic candidates up to today,
// every send's outcome printed as it comes.
class CommandFront : public AutomaticUpload::Front {
public:
    CommandFront(UploadList& list, AppendingLog& log, QTextStream& out, QTextStream& err)
        : list_(list), log_(log), out_(out), err_(err)
    {
    }

    void selectCandidates(QDate start) override
    {
        list_.select(UploadList::Mode::Automatic, start, ProgramClock::today());
    }
    void holdListCommands(bool) override {}

    void sent(const SendOperation::Outcome& outcome) override
    {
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
    UploadList& list_;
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
    ProgramCore core(log);
    core.setConnectionTarget(ini, Configuration::readConnection(ini), folder_);

    try {
        core.connection().open();
        core.prepareTables();
        CommandFront commandFront(core.uploadList(), log, out_, err_);
        AutomaticUpload(core.uploadList(), commandFront, log, &MessageDelay::wait).run();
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
            if (core.connection().isOpen() && log.unsaved())
                log.save();
        } catch (const std::exception&) {
        }
        throw;
    }
}

} // namespace tevrok
