#include "reporting/SendOperation.h"

#include "data/DataSet.h"
#include "data/PendingSendLog.h"
#include "data/SendJournal.h"
#include "data/SqlDialect.h"
#include "log/LogSink.h"
#include "net/PlatformTransport.h"
#include "platform/Termination.h"
#include "reporting/ReadingReport.h"
#include "runtime/ProgramClock.h"

#include <QBuffer>
#include <QDateTime>
#include <QUuid>

#include <stdexcept>

namespace tevrok {

SendOperation::SendOperation(Context context) : context_(std::move(context)) {}

QString SendOperation::shownAnswer(const QString& responseText)
{
    // Counted in characters: a character outside the BMP, two UTF-16 units, counts once and is
    // never split.
    const qsizetype size = responseText.size();
    const auto step = [&](qsizetype at) -> qsizetype {
        const bool pair =
            at + 1 < size && responseText.at(at).isHighSurrogate() && responseText.at(at + 1).isLowSurrogate();
        return pair ? 2 : 1;
    };
    qsizetype shownUnits = 0;
    for (int shown = 0; shown < shownAnswerLength && shownUnits < size; ++shown)
        shownUnits += step(shownUnits);
    if (shownUnits == size)
        return responseText;
    qsizetype left = 0;
    for (qsizetype at = shownUnits; at < size; at += step(at))
        ++left;
    return responseText.left(shownUnits) + QStringLiteral("…（另有 %1 字符未显示）").arg(left);
}

SendOperation::Outcome SendOperation::run()
{
    Outcome outcome;
    if (!context_.uploadList.isOpen() || context_.uploadList.isEmpty() || platform::Termination::requested())
        return outcome;
    outcome.attempted = true;
    try {
        send(outcome);
    } catch (const std::exception& error) {
        outcome.error = QString::fromUtf8(error.what());
        context_.log.add(QStringLiteral(" --- 出错：") + outcome.error);
    }
    return outcome;
}

void SendOperation::send(Outcome& outcome)
{
    context_.processEvents();
    // Asked to end while those events were handled (the window's close confirmed): this report
    // has not begun, and none begins now.
    if (platform::Termination::requested()) {
        outcome.attempted = false;
        return;
    }

    DataSet& row = context_.uploadList;
    const QString stationNo = row.text(QStringLiteral("stationNo"));
    outcome.stationNo = stationNo;
    // The platform knows the meter by this number only: a report without one reaches no meter.
    if (row.isNull(QStringLiteral("stationNo")) || stationNo.trimmed().isEmpty())
        throw std::runtime_error(
            QStringLiteral("台账号 %1 没有平台编号，未发送").arg(row.text(QStringLiteral("tzh"))).toStdString());
    // A manual reading left empty would put nothing between "volume": and the comma: such a
    // report is not sent and not recorded.
    if (row.isNull(QStringLiteral("zs")) || !ReadingReport::hasReading(row.text(QStringLiteral("zs"))))
        throw std::runtime_error(QStringLiteral("平台编号 %1 没有读数，未发送").arg(stationNo).toStdString());
    const ReadingReport report(row.text(QStringLiteral("zs")), stationNo, row.dateTime(QStringLiteral("cbrq")),
                               context_.timeSeparator);

    PendingSendLog::Row entry;
    SqlDialect::SendLogRow& logRow = entry.values;
    logRow.stationNo = stationNo;
    logRow.tzh = row.text(QStringLiteral("tzh"));
    logRow.hm = row.text(QStringLiteral("hm"));
    logRow.dz = row.text(QStringLiteral("dz"));
    logRow.readTime = row.dateTime(QStringLiteral("cbrq"));
    logRow.volume = report.volume();
    logRow.sl = row.text(QStringLiteral("sl"));
    logRow.sendJson = report.text();
    entry.sendTime = ProgramClock::now();
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    outcome.id = entry.id;

    context_.log.add(QStringLiteral(" --- 数据：") + report.text());

    // Nothing delivered may go unrecorded: a report whose entry cannot be on the disk before
    // it goes does not go, and neither does any after it (the sequence stops), since their
    // rows could not be kept either.
    SendJournal journal(context_.log.folder());
    try {
        journal.posting(entry);
    } catch (const std::exception& error) {
        outcome.unrecordable = true;
        throw std::runtime_error(QStringLiteral("发送前无法记录，未发送：").toStdString() + error.what());
    }

    QByteArray bytes = report.body();
    QBuffer body(&bytes);
    body.open(QIODevice::ReadOnly);
    QString responseText;
    int status = 0;
    outcome.posted = true;
    bool answered = context_.post(context_.address(), context_.apiKey(), responseText, body, status);
    if (!answered) {
        context_.log.add(QStringLiteral(" --- 失败"));
        for (int attempt = 1; attempt <= retries && !answered && !platform::Termination::requested(); ++attempt) {
            context_.wait(retryPauseMs);
            if (platform::Termination::requested())
                break;
            context_.log.add(QStringLiteral(" --- 重试:") + QString::number(attempt));
            body.seek(0);
            answered = context_.post(context_.address(), context_.apiKey(), responseText, body, status);
        }
    }
    outcome.answered = answered;
    outcome.status = answered ? status : 0;
    outcome.refused = answered && PlatformTransport::refuses(status);
    if (answered)
        outcome.answer = responseText;
    context_.log.add(QStringLiteral(" --- 结果：") + shownAnswer(responseText));
    if (outcome.refused)
        context_.log.add(QStringLiteral(" --- 平台拒绝：HTTP ") + QString::number(status));

    // Every value goes in cut to its column's width (the 结果 line above shows the answer).
    logRow.returnJson = responseText;
    try {
        journal.outcome(entry);
    } catch (const std::exception&) {
        // The entry "posting" stays, which a start records as a report of unknown outcome;
        // the row itself is written now.
    }
    record(entry, journal, outcome);
}

void SendOperation::record(const PendingSendLog::Row& row, SendJournal& journal, Outcome& outcome)
{
    const SqlDialect& sql = context_.dialect();
    PendingSendLog pending(context_.log.folder());
    const auto clearJournal = [&] {
        try {
            journal.clear();
        } catch (const std::exception& error) {
            // Recorded all the same; the next start records the report once more from the entry.
            context_.log.add(QStringLiteral(" --- 出错：") + QString::fromUtf8(error.what()));
        }
    };
    try {
        context_.scratch.close();
        context_.scratch.setStatement(sql.insertSendLog(row.values));
        context_.scratch.execute();
    } catch (const std::exception& error) {
        // The report may have been delivered: its row is kept until the database takes it.
        outcome.error = QString::fromUtf8(error.what());
        context_.log.add(QStringLiteral(" --- 出错：") + outcome.error);
        try {
            pending.add(row);
        } catch (const std::exception& keepError) {
            // Delivered perhaps, and recorded at most in the journal's entry for the next start:
            // this run can record nothing more.
            outcome.unrecordable = true;
            outcome.error = QString::fromUtf8(keepError.what());
            context_.log.add(QStringLiteral(" --- 出错：") + outcome.error);
            return;
        }
        outcome.kept = true;
        context_.log.add(QStringLiteral(" --- 发送记录暂存：平台编号 ") + row.values.stationNo);
        clearJournal();
        return;
    }
    outcome.recorded = true;
    clearJournal();
    // The database takes rows again: those kept earlier follow.
    try {
        outcome.laterRecorded =
            pending
                .writeTo(
                    context_.scratch, sql, [this](const QString& text) { context_.log.add(text); }, true)
                .ids;
    } catch (const std::exception& error) {
        context_.log.add(QStringLiteral(" --- 出错：") + QString::fromUtf8(error.what()));
    }
}

} // namespace tevrok
