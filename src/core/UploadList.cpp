#include "core/UploadList.h"

#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/SqlDialect.h"
#include "log/LogSink.h"
#include "platform/Termination.h"

#include <stdexcept>

namespace tevrok {

UploadList::UploadList(Connection& connection, SendOperation::Context send)
    : connection_(connection), send_(std::move(send))
{
    send_.uploadList.setHighPrecision(true);
}

std::optional<bool> UploadList::select(Mode mode, QDate start, QDate end)
{
    try {
        connection_.ensureOpen();
    } catch (const std::exception& error) {
        selectionError_ = QString::fromUtf8(error.what());
        return std::nullopt;
    }
    DataSet& list = send_.uploadList;
    selectionError_.clear();
    try {
        list.close();
        const SqlDialect& sql = send_.dialect();
        list.setSql(mode == Mode::Automatic ? sql.selectAutomaticCandidates(start, end) : sql.selectManualCandidates());
        list.open();
        return !list.isEmpty();
    } catch (const std::exception& error) {
        // The selection reports nothing: an unreachable server or a failing statement leaves
        // what was done so far, an empty list after a failed statement. Its reason is what
        // counting the closed list says.
        selectionError_ = QString::fromUtf8(error.what());
        return false;
    }
}

int UploadList::rowCount() const
{
    if (!send_.uploadList.isOpen())
        throw std::runtime_error(selectionError_.isEmpty()
                                     ? std::string("ADOQuery1: Cannot perform this operation on a closed dataset")
                                     : QStringLiteral("无法选出上传记录：%1").arg(selectionError_).toStdString());
    return send_.uploadList.recordCount();
}

bool UploadList::atEnd() const
{
    return !send_.uploadList.isOpen() || send_.uploadList.eof();
}

int UploadList::currentRow() const
{
    return send_.uploadList.currentRowIndex();
}

void UploadList::moveTo(int index)
{
    send_.uploadList.moveTo(index + 1);
}

SendOperation::Outcome UploadList::send()
{
    return SendOperation(send_).run();
}

SendOperation::Outcome UploadList::sendAndAdvance()
{
    const Sending mark(*this);
    SendOperation::Outcome outcome = send();
    if (send_.uploadList.isOpen() && !send_.uploadList.isEmpty())
        send_.uploadList.next();
    return outcome;
}

UploadList::ContinuousEnd UploadList::runContinuous(const std::function<void(const SendOperation::Outcome&)>& sent)
{
    const Sending mark(*this);
    continuous_ = Continuous::Running;
    bool unrecordable = false;
    try {
        while (!atEnd() && continuous_ == Continuous::Running && !platform::Termination::requested()) {
            const SendOperation::Outcome outcome = send();
            if (sent)
                sent(outcome);
            // A report that could be recorded nowhere (or not even journalled): none after it
            // could be either.
            if (outcome.unrecordable) {
                unrecordable = true;
                break;
            }
            send_.wait(continuousPauseMs);
            send_.uploadList.next();
        }
    } catch (...) {
        continuous_ = Continuous::Idle;
        throw;
    }
    const bool stopped = continuous_ == Continuous::Stopping;
    continuous_ = Continuous::Idle;
    if (unrecordable)
        return ContinuousEnd::Unrecordable;
    if (atEnd())
        return ContinuousEnd::Finished;
    return stopped ? ContinuousEnd::Stopped : ContinuousEnd::Terminated;
}

int UploadList::rowsFromCurrent() const
{
    const DataSet& list = send_.uploadList;
    if (!list.isOpen() || list.isEmpty() || list.eof())
        return 0;
    return list.recordCount() - list.recNo() + 1;
}

void UploadList::stopContinuous()
{
    if (continuous_ == Continuous::Running)
        continuous_ = Continuous::Stopping;
}

void UploadList::continuousEnded()
{
    // The one line without a blank after the timestamp.
    send_.log.add(QStringLiteral("--- 连续发送完成"));
}

} // namespace tevrok
