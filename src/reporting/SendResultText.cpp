#include "reporting/SendResultText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace tevrok {

namespace {

enum class Ending { Delivered, NotDelivered, Refused };

Ending endingOf(const SendOperation::Outcome& outcome)
{
    if (outcome.refused)
        return Ending::Refused;
    // The platform took the report even where its row could not be written afterwards.
    if (outcome.answered)
        return Ending::Delivered;
    return Ending::NotDelivered;
}

} // namespace

void SendResultText::Tally::add(const SendOperation::Outcome& outcome)
{
    if (!outcome.attempted)
        return;
    switch (endingOf(outcome)) {
    case Ending::Delivered:
        ++delivered;
        break;
    case Ending::NotDelivered:
        ++notDelivered;
        break;
    case Ending::Refused:
        ++refused;
        break;
    }
}

QString SendResultText::platformMessage(const QString& answer)
{
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8());
    if (!document.isObject())
        return {};
    const QJsonValue msg = document.object().value(QStringLiteral("msg"));
    if (msg.isString())
        return msg.toString();
    if (msg.isDouble())
        return QString::number(msg.toDouble(), 'g', 15);
    return {};
}

QString SendResultText::single(const SendOperation::Outcome& outcome)
{
    if (!outcome.attempted)
        return {};
    QString text;
    switch (endingOf(outcome)) {
    case Ending::Delivered:
        text = QStringLiteral("单次发送：已送达");
        if (!outcome.error.isEmpty())
            text += QStringLiteral("，但发送记录出错：") + outcome.error;
        break;
    case Ending::Refused:
        text = QStringLiteral("单次发送：平台拒绝（HTTP %1）").arg(outcome.status);
        break;
    case Ending::NotDelivered:
        if (!outcome.error.isEmpty())
            text = QStringLiteral("单次发送：未送达，出错：") + outcome.error;
        else if (outcome.posted)
            text = QStringLiteral("单次发送：未送达，平台没有应答");
        else
            text = QStringLiteral("单次发送：未送达");
        break;
    }
    const QString message = platformMessage(outcome.answer);
    if (!message.isEmpty())
        text += QStringLiteral(" —— 平台：") + message;
    return text;
}

bool SendResultText::needsAttention(const SendOperation::Outcome& outcome)
{
    return outcome.attempted && (endingOf(outcome) != Ending::Delivered || !outcome.error.isEmpty());
}

} // namespace tevrok
