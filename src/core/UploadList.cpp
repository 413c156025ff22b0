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

SendResultText::Tally UploadList::runContinuous()
{
    const Sending mark(*this);
    SendResultText::Tally tally;
    continuous_ = Continuous::Running;
    try {
        while (!atEnd() && continuous_ == Continuous::Running && !platform::Termination::requested()) {
            const SendOperation::Outcome outcome = send();
            tally.add(outcome);
            // A report that could be recorded nowhere (or not even journalled): none after it
            // could be either.
            if (outcome.unrecordable)
                break;
            send_.wait(continuousPauseMs);
            send_.uploadList.next();
        }
    } catch (...) {
        continuous_ = Continuous::Idle;
        throw;
    }
    continuous_ = Continuous::Idle;
    return tally;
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
