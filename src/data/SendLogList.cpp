#include "data/SendLogList.h"

#include "data/Connection.h"
#include "data/DataSet.h"

#include <algorithm>

namespace tevrok {

SendLogList::SendLogList(Connection& connection, DataSet& list, QObject* parent)
    : QObject(parent), connection_(connection), list_(list)
{
    connect(&reader_, &SendLogReader::pageRead, this, &SendLogList::pageRead);
    connect(&reader_, &SendLogReader::counted, this, &SendLogList::countRead);
    connect(&reader_, &SendLogReader::failed, this, &SendLogList::readingFailed);
    // The reader's connection closes with the program's (the idle close, an update).
    connect(&connection_, &Connection::afterDisconnect, this, [this] { reader_.close(); });
}

std::optional<int> SendLogList::cap() const
{
    if (filter_.stationNo.isEmpty() && !filter_.byDate)
        return recentRows;
    return std::nullopt;
}

void SendLogList::refresh(const SqlDialect::SendLogFilter& filter, int remembered)
{
    const bool wasBusy = busy();
    reader_.cancel();
    pageRequest_ = 0;
    countRequest_ = 0;
    list_.close();
    filter_ = filter;
    next_ = SqlDialect::SendLogPosition{};
    opened_ = false;
    remembered_ = remembered;
    rowCount_.reset();
    requestPage();
    reportBusy(wasBusy);
}

void SendLogList::cancel()
{
    const bool wasBusy = busy();
    reader_.cancel();
    pageRequest_ = 0;
    countRequest_ = 0;
    remembered_ = 0;
    next_.reset();
    if (list_.isOpen()) {
        list_.setRowFetcher(nullptr);
        if (!rowCount_)
            setCount(list_.recordCount());
    }
    reportBusy(wasBusy);
}

void SendLogList::requestPage()
{
    const int loaded = opened_ ? list_.recordCount() : 0;
    const std::optional<int> most = cap();
    const int limit = most ? std::min(pageRows, *most - loaded) : pageRows;
    pageRequest_ = reader_.readPage(connection_.target(), filter_, *next_, limit);
}

void SendLogList::pageRead(int request, const SendLogReader::Page& page)
{
    if (request != pageRequest_)
        return;
    const bool wasBusy = busy();
    pageRequest_ = 0;
    if (!opened_) {
        list_.openWith(page.names, page.types, page.rows);
        opened_ = true;
    } else if (list_.isOpen()) {
        list_.appendRows(page.rows);
    } else {
        // Closed meanwhile by someone else: nothing more to read into it.
        reportBusy(wasBusy);
        return;
    }
    const int loaded = list_.recordCount();
    next_ = page.next;
    if (const std::optional<int> most = cap(); most && loaded >= *most)
        next_.reset();
    if (next_)
        list_.setRowFetcher([this] {
            if (pageRequest_ == 0 && next_) {
                const bool wasBusy = busy();
                requestPage();
                reportBusy(wasBusy);
            }
        });
    else
        list_.setRowFetcher(nullptr);

    if (remembered_ > 0) {
        if (loaded >= remembered_) {
            list_.moveTo(remembered_);
            remembered_ = 0;
        } else if (next_) {
            requestPage();
            reportBusy(wasBusy);
            return;
        } else {
            // The new list is shorter: its first row stays current.
            remembered_ = 0;
        }
    }
    if (!rowCount_ && countRequest_ == 0) {
        if (next_)
            countRequest_ = reader_.count(connection_.target(), filter_, cap());
        else
            setCount(loaded);
    }
    reportBusy(wasBusy);
}

void SendLogList::countRead(int request, int rows)
{
    if (request != countRequest_)
        return;
    const bool wasBusy = busy();
    countRequest_ = 0;
    setCount(rows);
    reportBusy(wasBusy);
}

void SendLogList::readingFailed(int request, const QString& message)
{
    if (request != pageRequest_ && request != countRequest_)
        return;
    const bool wasBusy = busy();
    if (request == pageRequest_) {
        pageRequest_ = 0;
        remembered_ = 0;
    } else {
        countRequest_ = 0;
    }
    reportBusy(wasBusy);
    emit failed(message);
}

void SendLogList::setCount(int rows)
{
    rowCount_ = rows;
    emit counted(rows);
}

void SendLogList::reportBusy(bool before)
{
    if (busy() != before)
        emit busyChanged(busy());
}

} // namespace tevrok
