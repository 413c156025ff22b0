#include "export/GridExport.h"

#include "export/ExportFormat.h"
#include "export/GridExportTable.h"
#include "log/ActivityLog.h"
#include "platform/FileReplacement.h"
#include "platform/ShellOpen.h"
#include "widgets/DBGridEh.h"
#include "widgets/Dialogs.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <stdexcept>
#include <string_view>
#include <utility>

namespace tevrok {

namespace {

// The hourglass over the whole application while the file is written, gone again however
// writing ends.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

std::runtime_error fileError(const QString& what, const QString& path, const QString& reason)
{
    return std::runtime_error(what.arg(QDir::toNativeSeparators(path), reason).toStdString());
}

void writeFile(const QString& path, ExportFormat::Type type, const ExportTable& table)
{
    // The whole file is made in memory first and then replaces an existing one only once it is
    // on the disk complete: a failed export leaves an existing file as it was.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        try {
            ExportFormat::write(type, table, buffer);
        } catch (const std::exception& error) {
            throw fileError(QStringLiteral("无法写入文件“%1”：%2"), path, QString::fromUtf8(error.what()));
        }
    }
    try {
        platform::FileReplacement(QFileInfo(path).absoluteFilePath().toStdString())
            .write(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const platform::FileReplacement::Failure& failure) {
        const bool writing = failure.step() == platform::FileReplacement::Step::Write;
        throw fileError(writing ? QStringLiteral("无法写入文件“%1”：%2") : QStringLiteral("无法创建文件“%1”：%2"), path,
                        QString::fromUtf8(failure.what()));
    }
}

} // namespace

GridExport::GridExport(ActivityLog& log) : log_(log), openFile_(&GridExport::openWithDesktop) {}

void GridExport::setFileOpener(FileOpener opener)
{
    openFile_ = std::move(opener);
}

void GridExport::openWithDesktop(const QString& path)
{
    // The shell's "open": the file's default application, without waiting for it.
    platform::ShellOpen::open(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdString());
}

QString GridExport::logText(const QString& currentOperator, const QString& title, int rows)
{
    return QStringLiteral(" --- ") + currentOperator + QStringLiteral(" 导出：") + title + QString::number(rows) +
           QStringLiteral("条");
}

void GridExport::run(const DBGridEh& grid, const QString& title, const QString& currentOperator)
{
    const GridExportTable table(grid, title);
    run(grid.window(), table, title, currentOperator);
}

void GridExport::run(QWidget* parent, const ExportTable& table, const QString& title, const QString& currentOperator)
{
    const int rows = table.rowCount();
    if (rows == 0)
        return;
    Dialogs& dialogs = Dialogs::current();
    try {
        QString chosenEntry;
        const QStringList entries = ExportFormat::filterEntries();
        const QString chosen = dialogs.saveFileName(
            parent, Dialogs::SaveFileRequest{QString(), title, ExportFormat::filter(), entries.first()}, &chosenEntry);
        if (chosen.trimmed().isEmpty())
            return;
        const ExportFormat::Type type = ExportFormat::fromFilterEntry(chosenEntry);
        const QString path = ExportFormat::withExtension(chosen, type);
        if (QFileInfo::exists(path) &&
            dialogs.message(parent, QStringLiteral("提示"), QStringLiteral("文件名已存在，是否覆盖   "),
                            Dialogs::Icon::Information, Dialogs::Buttons::OkCancel) != Dialogs::Answer::Ok)
            return;
        {
            const BusyCursor busy;
            writeFile(path, type, table);
        }
        dialogs.information(parent, QStringLiteral("提示"), QStringLiteral("导出成功  "));
        if (openFile_)
            openFile_(path);
        log_.add(logText(currentOperator, title, rows));
    } catch (const std::exception& error) {
        dialogs.message(parent, QStringLiteral("错误"), QString::fromUtf8(error.what()), Dialogs::Icon::Error,
                        Dialogs::Buttons::Ok);
    }
}

} // namespace tevrok
