#include "export/ExportJob.h"

#include "export/ExportSnapshot.h"
#include "export/WriteAhead.h"
#include "platform/FileReplacement.h"
#include "runtime/FailureText.h"

#include <QFileInfo>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tevrok {

namespace {

struct Cancelled {};

} // namespace

// The snapshot as the writer reads it, counting the cells read and stopping the writer once
// the job is cancelled.
class ExportJob::CountingTable : public ExportTable {
public:
    CountingTable(const ExportSnapshot& table, std::atomic<long long>& reads, const std::atomic<bool>& cancelling)
        : table_(table), reads_(reads), cancelling_(cancelling)
    {
    }

    QString caption() const override { return table_.caption(); }
    int columnCount() const override { return table_.columnCount(); }
    QString columnTitle(int column) const override { return table_.columnTitle(column); }
    int rowCount() const override { return table_.rowCount(); }
    QVariant value(int row, int column) const override
    {
        counted();
        return table_.value(row, column);
    }
    QString cellText(int row, int column) const override
    {
        counted();
        return table_.cellText(row, column);
    }
    void appendCellText(int row, int column, QString& out) const override
    {
        counted();
        table_.appendCellText(row, column, out);
    }
    void rowUtf8(int row, ByteView* fields, QByteArray* scratch) const override
    {
        counted(columnCount());
        table_.rowUtf8(row, fields, scratch);
    }
    void readCell(int row, int column, ExportCell& cell) const override
    {
        counted();
        table_.readCell(row, column, cell);
    }
    QVariant footerValue(int column) const override { return table_.footerValue(column); }

private:
    void counted(int cells = 1) const
    {
        // Only this thread counts: a plain store is enough for the progress bar to read.
        const long long reads = reads_.load(std::memory_order_relaxed);
        reads_.store(reads + cells, std::memory_order_relaxed);
        // A look at the cancel once every 1024 reads: when these reads hold a multiple of 1024.
        if ((reads % 1024 == 0 || reads / 1024 != (reads + cells - 1) / 1024) &&
            cancelling_.load(std::memory_order_relaxed))
            throw Cancelled{};
    }

    const ExportSnapshot& table_;
    std::atomic<long long>& reads_;
    const std::atomic<bool>& cancelling_;
};

ExportJob::ExportJob(std::unique_ptr<ExportSnapshot> table, ExportFormat::Type type, QString path)
    : table_(std::move(table)), type_(type), path_(std::move(path))
{
    // The Excel writer reads every cell three times: to size the columns, to find the shared
    // strings and the sheets' sizes, and to write.
    const long long cells = std::max(1LL, static_cast<long long>(table_->rowCount()) * table_->columnCount());
    expectedReads_ = type_ == ExportFormat::Xls ? 3 * cells : cells;
}

ExportJob::~ExportJob() = default;

bool ExportJob::cancel()
{
    cancelling_.store(true);
    Outcome running = Outcome::Running;
    return outcome_.compare_exchange_strong(running, Outcome::Cancelled) || outcome_.load() == Outcome::Cancelled;
}

int ExportJob::progress() const
{
    return int(
        std::min<long long>(progressRange, reads_.load(std::memory_order_relaxed) * progressRange / expectedReads_));
}

void ExportJob::run()
{
    // Rows read on this thread end their reading here, however the writing ends.
    struct EndReading {
        std::unique_ptr<ExportSnapshot>& table;
        ~EndReading()
        {
            if (table)
                table->endReading();
        }
    } endReading{table_};
    const QString path = QFileInfo(path_).absoluteFilePath();
    try {
        // A failed write of the file ends the writer with the device's refusal; the replacement
        // then throws its Failure with the reason. Whatever else the writer throws comes out as
        // it is, after the new file has been removed.
        platform::FileReplacement(path.toStdString()).write([&](const platform::FileReplacement::Put& put) {
            // The new file is written on a thread of its own while the format is made.
            WriteAheadDevice device(put);
            {
                const CountingTable counting(*table_, reads_, cancelling_);
                ExportFormat::write(type_, counting, device);
            }
            if (!device.finish())
                return;
            // From here on the file is replaced: a cancel that comes later is too late.
            Outcome running = Outcome::Running;
            if (!outcome_.compare_exchange_strong(running, Outcome::Replacing))
                throw Cancelled{};
            table_->endReading();
            table_.reset();
        });
    } catch (const Cancelled&) {
        return;
    } catch (const platform::FileReplacement::Failure& failure) {
        fail(FailureText::ofFile(path_, failure));
        return;
    } catch (const std::exception& error) {
        fail(FailureText::ofFile(FailureText::FileStep::Write, path_, QString::fromUtf8(error.what())));
        return;
    }
    outcome_.store(Outcome::Written);
}

void ExportJob::fail(const QString& error)
{
    error_ = error;
    // A job cancelled while it was writing stays cancelled: the old file is untouched either way.
    Outcome running = Outcome::Running;
    if (!outcome_.compare_exchange_strong(running, Outcome::Failed) && running == Outcome::Replacing)
        outcome_.store(Outcome::Failed);
}

} // namespace tevrok
