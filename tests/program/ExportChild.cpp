// A process that exports a large list to a file through the program's export command, as the
// upload and register grids do, for the kill test to end in the middle of writing. Arguments:
// the file chosen in the save dialog, the filter entry (0 xls, 1 txt, 2 csv, 3 htm, 4 rtf) and
// the number of rows. An existing file is overwritten, as the user confirms. Exits 0 once the
// export has finished and reported success.
#include "export/ExportFormat.h"
#include "export/GridExport.h"
#include "export/ListExportTable.h"
#include "fixtures/ScriptedDialogs.h"
#include "log/ActivityLog.h"

#include <QApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE FILTER-INDEX ROWS\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString entry = tevrok::ExportFormat::filterEntries().value(QByteArray(argv[2]).toInt());
    const int rows = QByteArray(argv[3]).toInt();

    tevrok::testing::ScriptedDialogs dialogs;
    dialogs.chooseFile(path, entry);
    QTemporaryDir logFolder;
    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    tevrok::ActivityLog log(&memo, &autoSaveTimer, &idleCloseTimer, logFolder.path());

    tevrok::ListExportTable table(QStringLiteral("用户信息"),
                                  {QStringLiteral("平台编号"), QStringLiteral("台账号"), QStringLiteral("用户名"),
                                   QStringLiteral("地址"), QStringLiteral("读数"), QStringLiteral("抄表日期")});
    table.reserve(rows);
    const QDateTime readAt(QDate(2024, 3, 1), QTime(8, 0));
    for (int i = 0; i < rows; ++i)
        table.appendRow({QStringLiteral("0012%1").arg(i, 6, 10, QLatin1Char('0')), QString::number(i),
                         QStringLiteral("用户%1").arg(i), QStringLiteral("测试路%1号").arg(i), 100 + i,
                         readAt.addSecs(i)});
    table.setFooter({rows});

    tevrok::GridExport exporter(log);
    exporter.setFileOpener({});
    exporter.run(nullptr, table, QStringLiteral("用户信息"), QStringLiteral("管理员"));
    for (const auto& shown : dialogs.shown)
        if (shown.text.startsWith(QStringLiteral("导出成功")))
            return 0;
    for (const auto& shown : dialogs.shown)
        std::fprintf(stderr, "%s\n", shown.text.toLocal8Bit().constData());
    return 1;
}
