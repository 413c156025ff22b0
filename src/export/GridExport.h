#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tevrok {

class ActivityLog;
class DataGrid;
class ExportTable;

// The export behind the buttons "导出表格", "导出数据" and "导出信息": asks for a file name and type, writes
// every row of the grid's data set with the grid's visible columns and footer, reports success,
// opens the file with the desktop's default application and logs " --- <operator>
// 导出：<title><count>条". Errors are shown in a box captioned "错误"; then there is no success message
// and no log line. The rows are taken from the grid when the writing starts; the file is written on
// a thread of its own behind a progress dialog, whose cancel leaves an existing file as it was and
// ends the command without a message or a log line.
class GridExport {
public:
    // Opens a written file; the outcome is not examined.
    using FileOpener = std::function<void(const QString& path)>;

    explicit GridExport(ActivityLog& log);

    // Replaces the desktop's default application (tests record the path instead).
    void setFileOpener(FileOpener opener);
    static void openWithDesktop(const QString& path);
    // The folder the save dialog opens in: the one the last written export of the run went to,
    // for every grid; empty at start (the dialog's own folder).
    static QString lastFolder();
    static void setLastFolder(const QString& folder);

    // The grid's contents; dialogs are parented to the grid's window.
    void run(const DataGrid& grid, const QString& title, const QString& currentOperator);
    void run(QWidget* parent, const ExportTable& table, const QString& title, const QString& currentOperator);

    // The log text after the timestamp.
    static QString logText(const QString& currentOperator, const QString& title, int rows);

private:
    ActivityLog& log_;
    FileOpener openFile_;
};

} // namespace tevrok
