#include "reporting/SendOperation.h"

#include "data/DataSet.h"
#include "data/PendingSendLog.h"
#include "data/SqlDialect.h"
#include "log/LogSink.h"
#include "reporting/ReadingReport.h"
#include "runtime/ProgramClock.h"

#include <QBuffer>
#include <QDateTime>

#include <stdexcept>

namespace tevrok {

SendOperation::SendOperation(Context context) : c_(std::move(context)) {}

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
    if (!c_.uploadList.isOpen() || c_.uploadList.isEmpty())
        return outcome;
    outcome.attempted = true;
    try {
        send(outcome);
    } catch (const std::exception& error) {
        outcome.error = QString::fromUtf8(error.what());
        c_.log.add(QStringLiteral(" --- 出错：") + outcome.error);
    }
    return outcome;
}

void SendOperation::send(Outcome& outcome)
{
    c_.processEvents();

    DataSet& row = c_.uploadList;
    const QString stationNo = row.text(QStringLiteral("stationNo"));
    outcome.stationNo = stationNo;
    // A manual reading left empty would put nothing between "volume": and the comma: such a
    // report is not sent and not recorded.
    if (row.isNull(QStringLiteral("zs")) || !ReadingReport::hasReading(row.text(QStringLiteral("zs"))))
        throw std::runtime_error(QStringLiteral("平台编号 %1 没有读数，未发送").arg(stationNo).toStdString());
    const ReadingReport report(row.text(QStringLiteral("zs")), stationNo, row.dateTime(QStringLiteral("cbrq")),
                               c_.timeSeparator);

    SqlDialect::SendLogRow logRow;
    logRow.stationNo = stationNo;
    logRow.tzh = row.text(QStringLiteral("tzh"));
    logRow.hm = row.text(QStringLiteral("hm"));
    logRow.dz = row.text(QStringLiteral("dz"));
    logRow.readTime = row.dateTime(QStringLiteral("cbrq"));
    logRow.volume = row.text(QStringLiteral("zs"));
    logRow.sl = row.text(QStringLiteral("sl"));
    logRow.sendJson = report.text();

    c_.log.add(QStringLiteral(" --- 数据：") + report.text());

    QByteArray bytes = report.body();
    QBuffer body(&bytes);
    body.open(QIODevice::ReadOnly);
    QString responseText;
    bool delivered = c_.post(c_.address(), responseText, body);
    if (!delivered) {
        c_.log.add(QStringLiteral(" --- 失败"));
        for (int attempt = 1; attempt <= retries && !delivered; ++attempt) {
            c_.wait(retryPauseMs);
            c_.log.add(QStringLiteral(" --- 重试:") + QString::number(attempt));
            body.seek(0);
            delivered = c_.post(c_.address(), responseText, body);
        }
    }
    outcome.answered = delivered;
    c_.log.add(QStringLiteral(" --- 结果：") + shownAnswer(responseText));

    // Every value goes in cut to its column's width (the 结果 line above shows the answer).
    logRow.returnJson = responseText;
    record(logRow, outcome);
}

void SendOperation::record(const SqlDialect::SendLogRow& logRow, Outcome& outcome)
{
    const SqlDialect& sql = c_.dialect();
    PendingSendLog pending(c_.log.folder());
    try {
        c_.scratch.close();
        c_.scratch.setStatement(sql.insertSendLog(logRow));
        c_.scratch.execute();
    } catch (const std::exception& error) {
        // The report may have been delivered: its row is kept until the database takes it.
        outcome.error = QString::fromUtf8(error.what());
        c_.log.add(QStringLiteral(" --- 出错：") + outcome.error);
        const QDateTime now = ProgramClock::now();
        pending.add({logRow, now});
        c_.log.add(QStringLiteral(" --- 发送记录暂存：平台编号 ") + logRow.stationNo);
        return;
    }
    outcome.recorded = true;
    // The database takes rows again: those kept earlier follow.
    pending.writeTo(c_.scratch, sql, [this](const QString& text) { c_.log.add(text); });
}

} // namespace tevrok
