#include "export/GridExport.h"

#include "export/ExportFormat.h"
#include "export/ExportJob.h"
#include "export/ExportSnapshot.h"
#include "export/GridExportTable.h"
#include "log/ActivityLog.h"
#include "platform/ShellOpen.h"
#include "widgets/DataGrid.h"
#include "widgets/Dialogs.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <memory>
#include <stdexcept>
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

// Writes the file on a thread of its own while the window goes on, behind a progress dialog
// whose cancel button stops the job before it replaces the file. The rows were taken from the
// table on this thread; the worker reads nothing else.
ExportJob::Outcome writeFile(QWidget* parent, ExportJob& job, const QString& title)
{
    QProgressDialog progress(QStringLiteral("正在导出%1……").arg(title), QStringLiteral("取消"), 0,
                             ExportJob::progressRange, parent);
    progress.setWindowTitle(QStringLiteral("导出"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(400);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&job] { job.cancel(); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &progress, [&] { progress.setValue(job.progress()); });
    poll.start(50);
    progress.setValue(0);

    QEventLoop waiting;
    std::unique_ptr<QThread> worker(QThread::create([&job] { job.run(); }));
    QObject::connect(worker.get(), &QThread::finished, &waiting, &QEventLoop::quit);
    worker->start();
    waiting.exec();
    worker->wait();
    return job.outcome();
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

namespace {
QString& lastExportFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString GridExport::lastFolder()
{
    return lastExportFolder();
}

void GridExport::setLastFolder(const QString& folder)
{
    lastExportFolder() = folder;
}

void GridExport::run(const DataGrid& grid, const QString& title, const QString& currentOperator)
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
        const QString preset = lastFolder().isEmpty() ? title : QDir(lastFolder()).filePath(title);
        const QString chosen = dialogs.saveFileName(
            parent, Dialogs::SaveFileRequest{QString(), preset, ExportFormat::filter(), entries.first()}, &chosenEntry);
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
            ExportJob job(table.snapshot(), type, path);
            switch (writeFile(parent, job, title)) {
            case ExportJob::Outcome::Written:
                setLastFolder(QFileInfo(path).absolutePath());
                break;
            case ExportJob::Outcome::Cancelled:
                return;
            default:
                throw std::runtime_error(job.error().toStdString());
            }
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
