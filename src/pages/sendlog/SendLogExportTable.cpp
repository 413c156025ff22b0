#include "pages/sendlog/SendLogExportTable.h"

#include "data/DataSet.h"
#include "data/SendLogList.h"
#include "data/SendLogPages.h"
#include "export/ExportSnapshot.h"
#include "widgets/DataGrid.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace tevrok {

// The rows after the held ones, for the writer: made on the writer's thread at its first read.
class SendLogExportTable::FurtherPages : public ExportSnapshot::FurtherRows {
public:
    FurtherPages(Connection::Target target, SqlDialect::SendLogFilter filter, SqlDialect::SendLogPosition from,
                 int rows)
        : target_(std::move(target)), filter_(std::move(filter)), from_(std::move(from)), rows_(rows)
    {
        restart();
    }

    RowStore next() override
    {
        if (!at_ || left_ <= 0)
            return {};
        if (!query_) {
            connection_ = std::make_unique<Connection>();
            connection_->setTarget(target_);
            query_ = std::make_unique<DataSet>(*connection_, SqlDialect::forProvider(target_.provider));
        }
        SendLogPages::Page page = SendLogPages::read(*query_, SqlDialect::forProvider(target_.provider), filter_, *at_,
                                                     std::min(SendLogList::pageRows, left_));
        at_ = page.next;
        left_ -= page.rows.size();
        return page.rows;
    }

    void restart() override
    {
        at_ = from_;
        left_ = rows_;
    }

    void end() override
    {
        query_.reset();
        connection_.reset();
    }

private:
    Connection::Target target_;
    SqlDialect::SendLogFilter filter_;
    SqlDialect::SendLogPosition from_;
    int rows_;
    std::optional<SqlDialect::SendLogPosition> at_;
    int left_ = 0;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<DataSet> query_;
};

SendLogExportTable::SendLogExportTable(const DataGrid& grid, QString caption, int rowCount, Connection::Target target,
                                       SqlDialect::SendLogFilter filter, SqlDialect::SendLogPosition from)
    : GridExportTable(grid, std::move(caption)), held_(GridExportTable::rowCount()),
      rowCount_(std::max(rowCount, held_)), target_(std::move(target)), filter_(std::move(filter)),
      from_(std::move(from))
{
}

std::unique_ptr<ExportSnapshot> SendLogExportTable::snapshot() const
{
    return GridExportTable::snapshot(std::make_unique<FurtherPages>(target_, filter_, from_, rowCount_ - held_),
                                     rowCount_);
}

} // namespace tevrok
