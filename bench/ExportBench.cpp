// Exporting a list of 65,000 rows, the size of a large register, to each of the five file
// types, as the export buttons write them: from the table's values to a file on disk.
#include "export/ExportFormat.h"
#include "export/ListExportTable.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using tevrok::ExportFormat;

// Built on the first call and kept until the program ends, so every format exports the same table,
// and building it stays out of the timed loop, which starts after the call.
const tevrok::ListExportTable& registerList()
{
    static const tevrok::ListExportTable table = [] {
        constexpr int rows = 65000;
        tevrok::ListExportTable list(QStringLiteral("用户信息表"), {"序号", "平台编号", "台账号", "用户名", "地址",
                                                                    "读数", "水量", "抄表日期", "自动"});
        list.reserve(rows);
        const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
        for (int row = 1; row <= rows; ++row) {
            // Nine values in the order of the nine titles. Row 8 gives P00000008, T8, unit 1 in
            // the address, reading 1008, volume 8, 00:08 on 1 January 2024 and true; the address
            // also carries quotes and a comma.
            list.appendRow({row, QStringLiteral("P%1").arg(row, 8, 10, QChar(u'0')), QStringLiteral("T%1").arg(row),
                            QStringLiteral("用户%1").arg(row),
                            QStringLiteral("北京路%1号 \"东\"区, 单元%2").arg(row).arg(row % 7), 1000 + row, row % 100,
                            start.addSecs(row * 60), row % 3 != 0});
        }
        list.setFooter({QVariant(), rows});
        return list;
    }();
    return table;
}

void BM_Export(benchmark::State& state)
{
    const auto type = static_cast<ExportFormat::Type>(state.range(0));
    const tevrok::ListExportTable& table = registerList();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.") + ExportFormat::extension(type));
    for (auto _ : state) {
        // Truncating keeps the file at one export's size however many iterations run; opening and
        // closing are both inside the measured time.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            state.SkipWithError("cannot create the file");
            return;
        }
        ExportFormat::write(type, table, file);
        file.close();
    }
    state.SetLabel(ExportFormat::extension(type).toStdString());
    state.counters["rows"] = table.rowCount();
    state.counters["MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * table.rowCount());
}

// DenseRange includes both ends, hence count - 1; the cast in BM_Export relies on the types being
// numbered from 0 without gaps.
BENCHMARK(BM_Export)->DenseRange(0, ExportFormat::count - 1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
