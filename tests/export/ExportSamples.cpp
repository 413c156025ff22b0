#include "ExportSamples.h"

#include "export/ExportFormat.h"

#include <QDateTime>
#include <QFile>

#include <stdexcept>

namespace tevrok {

const QString ExportSamples::hostile =
    QStringLiteral("<script>alert(\"x&y\")</script>, 'q' \"quoted\"\ttab\nline2\r\nline3 "
                   "{braces} back\\slash \\par &amp; 水表");
const QString ExportSamples::beyondBmp = QStringLiteral("水龙头🚰𠀀end");
const QStringList ExportSamples::titles = {"序号", "平台编号", "用户名", "地址", "读数", "抄表日期", "自动"};

ListExportTable ExportSamples::table()
{
    ListExportTable table(QStringLiteral("用户信息表"), titles);
    table.appendRow({1, QStringLiteral("P001"), QStringLiteral("张三"), QStringLiteral("北京路1号"), 1234,
                     QDateTime(QDate(2024, 3, 1), QTime(8, 30, 15)), true});
    table.appendRow(
        {2, QStringLiteral("P002"), hostile, beyondBmp, -5, QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)), false});
    table.appendRow({3, QStringLiteral("0042"), QVariant(), QString(), 2.5, QDate(2024, 1, 2), QVariant()});
    table.setFooter({QVariant(), 3});
    return table;
}

ListExportTable ExportSamples::sendLog(int dataRows)
{
    ListExportTable table(QStringLiteral("发送记录表"), {"序号", "平台编号", "发送日期"});
    table.reserve(dataRows);
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    for (int row = 0; row < dataRows; ++row)
        table.appendRow({row + 1, QStringLiteral("编号%1").arg(row + 1), start.addSecs(row)});
    table.setFooter({QVariant(), dataRows});
    return table;
}

void ExportSamples::writeAll(const QString& folder)
{
    const auto write = [&folder](ExportFormat::Type type, const ExportTable& table, const QString& name) {
        QFile file(folder + QLatin1Char('/') + name + QLatin1Char('.') + ExportFormat::extension(type));
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot create " + file.fileName().toStdString());
        ExportFormat::write(type, table, file);
    };
    const ListExportTable sample = table();
    for (int type = 0; type < ExportFormat::count; ++type)
        write(ExportFormat::Type(type), sample, QStringLiteral("sample"));
    write(ExportFormat::Xls, sendLog(65535), QStringLiteral("sheets"));
}

} // namespace tevrok
