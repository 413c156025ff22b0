#include "export/ExportJob.h"

#include "export/ExportSnapshot.h"
#include "platform/FileReplacement.h"
#include "runtime/FailureText.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>
#include <string_view>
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
    QVariant footerValue(int column) const override { return table_.footerValue(column); }

private:
    void counted() const
    {
        const long long reads = reads_.fetch_add(1, std::memory_order_relaxed);
        if (reads % 1024 == 0 && cancelling_.load(std::memory_order_relaxed))
            throw Cancelled{};
    }

    const ExportSnapshot& table_;
    std::atomic<long long>& reads_;
    const std::atomic<bool>& cancelling_;
};

ExportJob::ExportJob(std::unique_ptr<ExportSnapshot> table, ExportFormat::Type type, QString path)
    : table_(std::move(table)), type_(type), path_(std::move(path))
{
    // The Excel writer reads every cell twice, once to size the columns.
    const long long cells = std::max(1LL, static_cast<long long>(table_->rowCount()) * table_->columnCount());
    expectedReads_ = type_ == ExportFormat::Xls ? 2 * cells : cells;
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
    QByteArray bytes;
    try {
        const CountingTable counting(*table_, reads_, cancelling_);
        bytes = ExportFormat::file(type_, counting);
    } catch (const Cancelled&) {
        return;
    } catch (const std::exception& error) {
        error_ = FailureText::ofFile(FailureText::FileStep::Write, path_, QString::fromUtf8(error.what()));
        Outcome running = Outcome::Running;
        outcome_.compare_exchange_strong(running, Outcome::Failed);
        return;
    }
    // From here on the file is replaced: a cancel that comes later is too late.
    const QString path = QFileInfo(path_).absoluteFilePath();
    Outcome running = Outcome::Running;
    if (!outcome_.compare_exchange_strong(running, Outcome::Replacing))
        return;
    table_.reset();
    try {
        platform::FileReplacement(path.toStdString()).write(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const platform::FileReplacement::Failure& failure) {
        error_ = FailureText::ofFile(path_, failure);
        outcome_.store(Outcome::Failed);
        return;
    }
    outcome_.store(Outcome::Written);
}

} // namespace tevrok
