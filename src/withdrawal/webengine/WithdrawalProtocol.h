#pragma once

#include <QByteArray>
#include <QStringList>

namespace tevrok {

// The lines the program and the withdrawal helper exchange over the helper's standard input
// and output: one request or answer a line, its fields separated by tabs, each field's UTF-16
// code units percent-encoded so that no value can break the line. Requests: "navigate" address,
// "busy", "fill" name value, "evaluate" script, "window" (shown, title), "close" (a click on
// "关闭窗口"). Answers: "ok" and any results, or "error" and the message.
namespace WithdrawalProtocol {

QByteArray line(const QStringList& fields);
// A line without its line end.
QStringList fields(const QByteArray& line);

} // namespace WithdrawalProtocol

} // namespace tevrok
