#include "cli/UploadCommand.h"

#include "config/Configuration.h"
#include "config/IniFile.h"
#include "core/ProgramCore.h"
#include "data/PendingSendLog.h"
#include "data/SendJournal.h"
#include "log/AppendingLog.h"
#include "log/LogFile.h"
#include "net/PlatformTransport.h"
#include "platform/InstanceLock.h"
#include "platform/LockHolderNote.h"
#include "reporting/AutomaticUpload.h"
#include "runtime/FailureText.h"
#include "runtime/MessageDelay.h"
#include "runtime/ProgramClock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include <stdexcept>

namespace tevrok {

namespace {

const QString programName = QStringLiteral("tevrok-upload");

// A text as one line of the scheduler's output: control characters (see LogFile::isControl)
// written as \xHH or \uHHHH, so that a platform number or an answer can neither start a line of
// its own nor send a terminal its escape sequences.
QString shownOnOneLine(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (!LogFile::isControl(c.unicode()))
            shown += c;
        else if (c.unicode() < 0x100)
            shown += QStringLiteral("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        else
            shown += QStringLiteral("\\u") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
    }
    return shown;
}

// The automatic upload on the upload list: the last days' automatic candidates up to
// today, every send's outcome printed as it comes.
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
        const QString stationNo = shownOnOneLine(outcome.stationNo);
        if (outcome.delivered()) {
            ++delivered;
            out_ << stationNo << QStringLiteral(" 已送达") << Qt::endl;
        } else if (outcome.answered && !outcome.refused && outcome.kept) {
            // Delivered; it counts once its row is written from the pending file.
            awaitingRow_.insert(outcome.id, outcome.stationNo);
            out_ << stationNo << QStringLiteral(" 已送达，未记录：") << shownOnOneLine(outcome.error) << Qt::endl;
        } else if (outcome.refused) {
            out_ << stationNo << QStringLiteral(" 被拒绝：HTTP %1").arg(outcome.status) << Qt::endl;
        } else {
            QString reason = QStringLiteral("未送达");
            if (!outcome.error.isEmpty())
                reason =
                    (outcome.answered ? QStringLiteral("已送达，未记录：") : QStringLiteral("出错：")) + outcome.error;
            out_ << stationNo << u' ' << shownOnOneLine(reason) << Qt::endl;
        }
        for (const QString& id : outcome.laterRecorded) {
            const auto awaiting = awaitingRow_.find(id);
            if (awaiting == awaitingRow_.end())
                continue;
            ++delivered;
            out_ << shownOnOneLine(awaiting.value()) << QStringLiteral(" 已补记发送记录") << Qt::endl;
            awaitingRow_.erase(awaiting);
        }
        if (outcome.unrecordable)
            err_ << programName << QStringLiteral(": ") << shownOnOneLine(outcome.error) << Qt::endl;
        // Saved row by row, so that an interrupted run leaves the lines of what it sent.
        saveLog();
    }

    // A pause begun: said on the output, and its line saved, so that the day's file tells why
    // the run waits.
    void paused(int seconds) override
    {
        out_ << QStringLiteral("平台连续 %1 次没有回答，%2后继续上传")
                    .arg(AutomaticUpload::silentReadingsToPause)
                    .arg(AutomaticUpload::pauseText(seconds))
             << Qt::endl;
        saveLog();
    }

    void saveLog()
    {
        try {
            log_.save();
        } catch (const std::exception& error) {
            // The lines stay and go with the next save; the run's status says the log is short.
            logFailed = true;
            err_ << programName << QStringLiteral(": ") << shownOnOneLine(QString::fromUtf8(error.what())) << Qt::endl;
        }
    }

    int delivered = 0;
    bool logFailed = false;

private:
    UploadList& list_;
    AppendingLog& log_;
    QTextStream& out_;
    QTextStream& err_;
    // Reports delivered in this run whose row waits in the pending file, by id.
    QHash<QString, QString> awaitingRow_;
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
        // A window started meanwhile says that the daily upload is what it waits for.
        platform::LockHolderNote::leave(folder_.toStdString(), platform::LockHolderNote::Holder::DailyUpload);
        break;
    case platform::InstanceLock::State::HeldByAnother:
        err_ << programName << QStringLiteral(": 已经有一个实例运行了!") << Qt::endl;
        noteRefusal(platform::LockHolderNote::read(folder_.toStdString()));
        return AlreadyRunning;
    case platform::InstanceLock::State::Failed:
        // Without the lock the window could upload the same day at the same time.
        err_ << programName << QStringLiteral(": 未上传：")
             << FailureText::sentence(QStringLiteral("无法取得安装目录的运行锁 %1")
                                          .arg(QDir::toNativeSeparators(QString::fromStdString(lock.path()))),
                                      FailureText::ofLock(lock), QString::fromStdString(lock.reason()))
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

QString UploadCommand::refusalLine(platform::LockHolderNote::Holder holder)
{
    QString who;
    switch (holder) {
    case platform::LockHolderNote::Holder::Window:
        who = QStringLiteral("程序窗口正在运行（定时上报由窗口进行）");
        break;
    case platform::LockHolderNote::Holder::DailyUpload:
        who = QStringLiteral("另一个 tevrok-upload 正在上报");
        break;
    case platform::LockHolderNote::Holder::Unknown:
        who = QStringLiteral("程序窗口或另一个 tevrok-upload 正在运行");
        break;
    }
    return QStringLiteral(" tevrok-upload 未上报：%1，本次运行退出（退出状态 3）").arg(who);
}

void UploadCommand::noteRefusal(platform::LockHolderNote::Holder holder)
{
    // A scheduled run that is refused leaves no other trace an administrator would find: the
    // day's log says why (the window takes lines another program appended into its own).
    // Without the folder or the file the status alone says it.
    if (!QDir::setCurrent(folder_))
        return;
    try {
        AppendingLog log;
        log.add(refusalLine(holder));
        log.save();
    } catch (const std::exception& error) {
        err_ << programName << QStringLiteral(": ") << shownOnOneLine(QString::fromUtf8(error.what())) << Qt::endl;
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
    core.readUploadPacing(ini);

    try {
        core.connection().open();
        core.prepareTables();
        CommandFront commandFront(core.uploadList(), log, out_, err_);
        const AutomaticUpload::End end =
            AutomaticUpload(core.uploadList(), commandFront, log, &MessageDelay::wait, core.uploadPacing()).run();
        commandFront.saveLog();
        const int candidates = core.uploadList().rowCount();
        const int undelivered = candidates - commandFront.delivered;
        out_ << QStringLiteral("可上传记录：%1，已送达：%2，未送达：%3")
                    .arg(candidates)
                    .arg(commandFront.delivered)
                    .arg(undelivered)
             << Qt::endl;
        switch (end) {
        case AutomaticUpload::End::Finished:
        case AutomaticUpload::End::Unrecordable: // its reason is already on standard error
            break;
        case AutomaticUpload::End::PlatformSilent:
            err_ << programName
                 << QStringLiteral(": 平台连续 %1 次没有回答，已暂停 %2 次，停止上传")
                        .arg(AutomaticUpload::silentReadingsToPause)
                        .arg(AutomaticUpload::pausesBeforeEnd)
                 << Qt::endl;
            break;
        case AutomaticUpload::End::Terminated:
            err_ << programName << QStringLiteral(": 收到结束信号，停止上传") << Qt::endl;
            break;
        }
        // Reports of this run or an earlier one that are journalled and nowhere else (the pending
        // file cannot be written): not everything sent is recorded yet.
        const SendJournal journal(log.folder());
        const bool unrecorded = journal.holdsEntries();
        if (unrecorded)
            err_ << programName
                 << QStringLiteral(": %1 中还有没有记入发送记录的发送，程序能写入 %2 后的下一次运行会补记")
                        .arg(QDir::toNativeSeparators(journal.path()),
                             QDir::toNativeSeparators(PendingSendLog(log.folder()).path()))
                 << Qt::endl;
        if (undelivered > 0 || end != AutomaticUpload::End::Finished || unrecorded)
            return SomeFailed;
        return commandFront.logFailed ? LogNotWritten : Delivered;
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
