#include "log/AppendingLog.h"

#include "runtime/ProgramClock.h"

#include <QDateTime>

#include <optional>
#include <stdexcept>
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
    // The file is looked at once: after that this run knows its length, and each save is one
    // flushed write at its end, however long the day's file has grown.
    if (!appendAt_)
        appendAt_ = file_.appendableSize(fileName_);
    if (appendAt_) {
        if (const auto size = file_.append(fileName_, pending_, *appendAt_)) {
            appendAt_ = size;
            pending_.clear();
            return;
        }
    }
    // A file in another form (a line without its CR LF), or changed by someone else since this
    // run wrote it, is written whole in the window's format.
    appendAt_.reset();
    const QStringList saved = file_.read(fileName_).value_or(QStringList());
    appendAt_ = file_.write(fileName_, (saved.isEmpty() ? QString() : saved.join(u'\n') + u'\n') + pending_);
    pending_.clear();
}

} // namespace tevrok
