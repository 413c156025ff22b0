#include "pages/sendlog/SendLogPage.h"

#include "ui_SendLogPage.h"

#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/DataSetModel.h"
#include "data/SendLogList.h"
#include "data/SendLogRow.h"
#include "export/GridExport.h"
#include "pages/sendlog/SendLogExportTable.h"
#include "widgets/DataGrid.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/PickerSectionClick.h"

#include <QAction>
#include <QDateEdit>
#include <QEventLoop>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include <utility>

namespace tevrok {

namespace {
using Row = SendLogRow;

QString field(const char* name)
{
    return QLatin1String(name);
}

const QString stationNoField = field(Row::stationNoField);
} // namespace

SendLogPage::SendLogPage(Context context, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::SendLogPage>()), context_(std::move(context))
{
    ui_->setupUi(this);
    for (QDateEdit* picker : {ui_->fromDate, ui_->toDate})
        PickerSectionClick::install(picker);
    buildGrid();
    buildContextMenu();

    // The pickers follow the choice, whichever way it was made (a click, the keyboard, "全部显示").
    ui_->dateRange->isChecked() ? dateRangeChosen() : allDatesChosen();
    connect(ui_->allDates, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            guarded([&] { allDatesChosen(); });
    });
    connect(ui_->dateRange, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            guarded([&] { dateRangeChosen(); });
    });
    connect(ui_->showAllButton, &QPushButton::clicked, this, [this] { guarded([&] { showAll(); }); });
    connect(ui_->exportSendLogButton, &QPushButton::clicked, this, [this] { guarded([&] { exportList(); }); });
    connect(queryAction_, &QAction::triggered, this, [this] { guarded([&] { showSendsOfCurrentStation(); }); });
    // Enter in the filter runs the query, as "刷新显示" does.
    connect(ui_->conditionEdit, &QLineEdit::returnPressed, ui_->refreshSendLogButton, &QPushButton::click);

    reading_ = std::make_unique<SendLogList>(context_.connection, context_.sendLog);
    connect(reading_.get(), &SendLogList::busyChanged, this, [this](bool busy) { readingBusy(busy); });
    connect(reading_.get(), &SendLogList::counted, this, [this](int rows) { grid_->setListLength(rows); });
    // A reading that fails reaches the general error display, as the reload's own errors do.
    connect(reading_.get(), &SendLogList::failed, this, [](const QString& message) { ErrorDisplay::show(message); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { guarded([&] { stopReading(); }); });
    busyNotice_.setSingleShot(true);
    busyNotice_.setInterval(busyNoticeMs);
    connect(&busyNotice_, &QTimer::timeout, this, [this] {
        busyNoticeShown_ = true;
        emit notice(QStringLiteral("正在读取发送记录……（按 Esc 停止）"));
    });
}

SendLogPage::~SendLogPage() = default;

QPushButton* SendLogPage::exportButton() const
{
    return ui_->exportSendLogButton;
}

QPushButton* SendLogPage::refreshButton() const
{
    return ui_->refreshSendLogButton;
}

void SendLogPage::buildGrid()
{
    DataSet& list = context_.sendLog;
    model_ = new DataSetModel(list, this);
    grid_ = new DataGrid(ui_->sendLogGroup);
    grid_->setObjectName(QStringLiteral("sendLogGrid"));
    grid_->setAccessibleName(QStringLiteral("发送记录"));
    ui_->sendLogGroup->layout()->addWidget(grid_);

    grid_->setModel(model_);
    // Column 0 is the log's own sequence number, not a painted row position. Nothing in the
    // program writes the three withdrawal columns; they stay hidden.
    grid_->setColumns({
        {QStringLiteral("序号"), field(Row::numberField), 46, true, GridColumn::countSample()},
        {QStringLiteral("发送日期"), field(Row::sendTimeField), 162, true, GridColumn::dateTimeSample()},
        {QStringLiteral("撤回时间"), field(Row::withdrawTimeField), 75, false},
        {QStringLiteral("平台编号"), field(Row::stationNoField), 93, true, GridColumn::stationNoSample()},
        {QStringLiteral("台账号"), field(Row::ledgerField), 70, true, GridColumn::ledgerNumberSample()},
        {QStringLiteral("用户名"), field(Row::nameField), 158},
        {QStringLiteral("地址"), field(Row::addressField), 88},
        {QStringLiteral("查表日期"), field(Row::readTimeField), 186, true, GridColumn::dateTimeSample()},
        {QStringLiteral("读数"), field(Row::volumeField), 80, true, GridColumn::quantitySample(),
         GridColumn::Form::NumberText},
        {QStringLiteral("水量"), field(Row::quantityField), 82, true, GridColumn::quantitySample(),
         GridColumn::Form::NumberText},
        {QStringLiteral("发送串"), field(Row::sendJsonField), 678},
        {QStringLiteral("返回结果"), field(Row::returnJsonField), 259},
        {QStringLiteral("撤回串"), field(Row::withdrawJsonField), 183, false},
        {QStringLiteral("撤回返回"), field(Row::withdrawAnswerField), 149, false},
    });
    grid_->setFooterCountField(stationNoField);

    // The grid's current row is the data set's current record.
    grid_->followCurrentRow(model_);
}

void SendLogPage::buildContextMenu()
{
    gridMenu_ = new QMenu(this);
    gridMenu_->setObjectName(QStringLiteral("sendLogGridMenu"));
    withdrawAction_ = gridMenu_->addAction(QStringLiteral("撤回"));
    withdrawAction_->setObjectName(QStringLiteral("withdrawAction"));
    // A gated command: the login enables it.
    withdrawAction_->setEnabled(false);
    gridMenu_->addSeparator();
    queryAction_ = gridMenu_->addAction(QStringLiteral("查询"));
    queryAction_->setObjectName(QStringLiteral("queryAction"));
    gridMenu_->addSeparator();
    grid_->setContextMenu(gridMenu_);
}

void SendLogPage::setDateRange(QDate first, QDate last)
{
    ui_->fromDate->setDate(first);
    ui_->toDate->setDate(last);
}

SqlDialect::SendLogFilter SendLogPage::filter() const
{
    SqlDialect::SendLogFilter conditions;
    // As typed: a platform number with blanks is looked for with its blanks.
    conditions.stationNo = ui_->conditionEdit->text();
    conditions.byDate = ui_->dateRange->isChecked();
    if (conditions.byDate) {
        conditions.firstDay = ui_->fromDate->date();
        conditions.lastDay = ui_->toDate->date();
    }
    return conditions;
}

void SendLogPage::refresh()
{
    DataSet& list = context_.sendLog;
    // The idle close may have closed the connection.
    context_.connection.ensureOpen();
    const SqlDialect::SendLogFilter conditions = filter();
    const int remembered = list.isOpen() && !list.isEmpty() ? list.recNo() : 0;
    grid_->setListLength(std::nullopt);
    stopped_ = false;
    reading_->refresh(conditions, remembered);
    // A reversed range finds nothing, and nothing warns: the result panel says why the list is
    // empty.
    if (conditions.byDate && conditions.firstDay > conditions.lastDay)
        emit notice(QStringLiteral("开始日期晚于结束日期，列表为空"));
}

void SendLogPage::showAll()
{
    ui_->allDates->setChecked(true);
    ui_->conditionEdit->clear();
    refresh();
}

void SendLogPage::allDatesChosen()
{
    ui_->fromDate->setEnabled(false);
    ui_->toDate->setEnabled(false);
}

void SendLogPage::dateRangeChosen()
{
    ui_->fromDate->setEnabled(true);
    ui_->toDate->setEnabled(true);
}

void SendLogPage::exportList()
{
    const QString title = QStringLiteral("发送记录表");
    if (!reading_->nextPosition()) {
        GridExport(context_.log).run(*grid_, title, context_.currentOperator);
        return;
    }
    // The list holds the pages shown so far; the file gets every row, the rest read on the
    // export's thread. Its length is counted first, if that has not come yet.
    if (!reading_->rowCount()) {
        QEventLoop waiting;
        connect(reading_.get(), &SendLogList::busyChanged, &waiting, &QEventLoop::quit);
        while (!reading_->rowCount() && reading_->busy())
            waiting.exec();
    }
    if (!reading_->rowCount() || !reading_->nextPosition())
        return GridExport(context_.log).run(*grid_, title, context_.currentOperator);
    const SendLogExportTable table(*grid_, title, *reading_->rowCount(), context_.connection.target(),
                                   reading_->filter(), *reading_->nextPosition());
    GridExport(context_.log).run(grid_->window(), table, title, context_.currentOperator);
}

void SendLogPage::stopReading()
{
    if (!reading_->busy())
        return;
    stopped_ = true;
    reading_->cancel();
}

bool SendLogPage::reading() const
{
    return reading_->busy();
}

void SendLogPage::readingBusy(bool busy)
{
    if (busy) {
        grid_->viewport()->setCursor(Qt::BusyCursor);
        busyNotice_.start();
        return;
    }
    grid_->viewport()->unsetCursor();
    busyNotice_.stop();
    if (!busyNoticeShown_)
        return;
    busyNoticeShown_ = false;
    const int rows = reading_->rowCount().value_or(context_.sendLog.recordCount());
    emit notice(stopped_ ? QStringLiteral("已停止读取发送记录，列表中是已读到的 %1 条").arg(rows)
                         : QStringLiteral("发送记录共 %1 条").arg(rows));
}

void SendLogPage::showSendsOfCurrentStation()
{
    DataSet& list = context_.sendLog;
    if (list.isEmpty())
        return;
    ui_->conditionEdit->setText(list.text(stationNoField));
    refresh();
}

} // namespace tevrok
