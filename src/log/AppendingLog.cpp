#include "log/AppendingLog.h"

#include "runtime/ProgramClock.h"

#include <QDateTime>

#include <optional>
#include <utility>

namespace tevrok {

AppendingLog::AppendingLog(LogFile file)
    : file_(std::move(file)), fileName_(LogFile::fileNameFor(ProgramClock::now().date()))
{
}

void AppendingLog::add(const QString& text)
{
    addLine(LogFile::timestamp(ProgramClock::now()) + text);
}

void AppendingLog::addLine(const QString& line)
{
    pending_ += LogFile::singleLine(line);
    pending_ += u'\n';
}

void AppendingLog::save()
{
    file_.makeFolder();
    const QStringList saved = file_.read(fileName_).value_or(QStringList());
    file_.write(fileName_, (saved.isEmpty() ? QString() : saved.join(u'\n') + u'\n') + pending_);
    pending_.clear();
}

} // namespace tevrok
