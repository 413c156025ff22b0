#include "reporting/UploadPage.h"

#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/SqlDialect.h"
#include "log/LogSink.h"

#include <stdexcept>

namespace tevrok {

UploadPage::UploadPage(Context context) : c_(std::move(context)) {}

std::optional<bool> UploadPage::select(Mode mode, QDate start, QDate end)
{
    try {
        c_.connection.ensureOpen();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    try {
        c_.list.close();
        const SqlDialect& sql = c_.dialect();
        c_.list.setSql(mode == Mode::Automatic ? sql.selectAutomaticCandidates(start, end)
                                               : sql.selectManualCandidates());
        c_.list.open();
        return !c_.list.isEmpty();
    } catch (const std::exception&) {
        // The selection reports nothing: an unreachable server or a failing statement leaves
        // what was done so far, an empty list after a failed statement.
        return false;
    }
}

int UploadPage::rowCount() const
{
    if (!c_.list.isOpen())
        throw std::runtime_error("ADOQuery1: Cannot perform this operation on a closed dataset");
    return c_.list.recordCount();
}

bool UploadPage::atEnd() const
{
    return !c_.list.isOpen() || c_.list.eof();
}

void UploadPage::nextRow()
{
    c_.list.next();
}

SendOperation::Outcome UploadPage::send()
{
    return SendOperation({c_.list, c_.scratch, c_.dialect, c_.log, c_.address, c_.post, c_.wait, c_.processEvents})
        .run();
}

void UploadPage::sendAndAdvance()
{
    const Sending mark(*this);
    send();
    if (c_.list.isOpen() && !c_.list.isEmpty())
        c_.list.next();
}

void UploadPage::runContinuous()
{
    const Sending mark(*this);
    stopRequested_ = false;
    while (!atEnd() && !stopRequested_) {
        send();
        c_.wait(continuousPauseMs);
        c_.list.next();
    }
}

void UploadPage::continuousEnded()
{
    // The one line without a blank after the timestamp.
    c_.log.add(QStringLiteral("--- 连续发送完成"));
}

} // namespace tevrok
