#include "pages/sendlog/SendLogPage.h"

#include "ui_SendLogPage.h"

#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/DataSetModel.h"
#include "export/GridExport.h"
#include "widgets/DBGridEh.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/PickerSectionClick.h"

#include <QAction>
#include <QDateEdit>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <utility>

namespace tevrok {

namespace {
const QString stationNoField = QStringLiteral("stationNo");
} // namespace

SendLogPage::SendLogPage(Context context, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::SendLogPage>()), context_(std::move(context))
{
    ui->setupUi(this);
    for (QDateEdit* picker : {ui->DateTimePicker4, ui->DateTimePicker5})
        PickerSectionClick::install(picker);
    buildGrid();
    buildContextMenu();

    // The pickers follow the choice, whichever way it was made (a click, the keyboard, "全部显示").
    ui->RadioButton4->isChecked() ? dateRangeChosen() : allDatesChosen();
    connect(ui->RadioButton3, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            guarded([&] { allDatesChosen(); });
    });
    connect(ui->RadioButton4, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            guarded([&] { dateRangeChosen(); });
    });
    connect(ui->Button12, &QPushButton::clicked, this, [this] { guarded([&] { showAll(); }); });
    connect(ui->Button13, &QPushButton::clicked, this, [this] { guarded([&] { exportList(); }); });
    connect(N12, &QAction::triggered, this, [this] { guarded([&] { showSendsOfCurrentStation(); }); });
    // Enter in the filter runs the query, as "刷新显示" does.
    connect(ui->Edit7, &QLineEdit::returnPressed, ui->Button6, &QPushButton::click);
}

SendLogPage::~SendLogPage() = default;

QPushButton* SendLogPage::exportButton() const
{
    return ui->Button13;
}

QPushButton* SendLogPage::refreshButton() const
{
    return ui->Button6;
}

void SendLogPage::buildGrid()
{
    DataSet& list = context_.sendLog;
    model_ = new DataSetModel(list, this);
    DBGridEh3 = new DBGridEh(ui->GroupBox6);
    DBGridEh3->setObjectName(QStringLiteral("DBGridEh3"));
    DBGridEh3->setAccessibleName(QStringLiteral("发送记录"));
    ui->GroupBox6->layout()->addWidget(DBGridEh3);

    DBGridEh3->setModel(model_);
    // Column 0 is the log's own sequence number, not a painted row position. Nothing in the
    // program writes the three withdrawal columns; they stay hidden.
    DBGridEh3->setColumns({
        {QStringLiteral("序号"), QStringLiteral("xh"), 46, true, GridColumn::countSample()},
        {QStringLiteral("发送日期"), QStringLiteral("sendtime"), 162, true, GridColumn::dateTimeSample()},
        {QStringLiteral("撤回时间"), QStringLiteral("unsendtime"), 75, false},
        {QStringLiteral("平台编号"), stationNoField, 93, true, GridColumn::stationNoSample()},
        {QStringLiteral("台账号"), QStringLiteral("tzh"), 70, true, GridColumn::ledgerNumberSample()},
        {QStringLiteral("用户名"), QStringLiteral("hm"), 158},
        {QStringLiteral("地址"), QStringLiteral("dz"), 88},
        {QStringLiteral("查表日期"), QStringLiteral("readTime"), 186, true, GridColumn::dateTimeSample()},
        {QStringLiteral("读数"), QStringLiteral("volume"), 80, true, GridColumn::quantitySample(),
         GridColumn::Form::NumberText},
        {QStringLiteral("水量"), QStringLiteral("sl"), 82, true, GridColumn::quantitySample(),
         GridColumn::Form::NumberText},
        {QStringLiteral("发送串"), QStringLiteral("sendJson"), 678},
        {QStringLiteral("返回结果"), QStringLiteral("returnjson"), 259},
        {QStringLiteral("撤回串"), QStringLiteral("unsendjson"), 183, false},
        {QStringLiteral("撤回返回"), QStringLiteral("retrununjson"), 149, false},
    });
    DBGridEh3->setFooterCountField(stationNoField);

    // The grid's current row is the data set's current record.
    DBGridEh3->followCurrentRow(model_);
}

void SendLogPage::buildContextMenu()
{
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    N10 = PopupMenu2->addAction(QStringLiteral("撤回"));
    N10->setObjectName(QStringLiteral("N10"));
    // A gated command: the login enables it.
    N10->setEnabled(false);
    PopupMenu2->addSeparator();
    N12 = PopupMenu2->addAction(QStringLiteral("查询"));
    N12->setObjectName(QStringLiteral("N12"));
    PopupMenu2->addSeparator();
    DBGridEh3->setContextMenu(PopupMenu2);
}

void SendLogPage::setDateRange(QDate first, QDate last)
{
    ui->DateTimePicker4->setDate(first);
    ui->DateTimePicker5->setDate(last);
}

SqlDialect::SendLogFilter SendLogPage::filter() const
{
    SqlDialect::SendLogFilter conditions;
    // As typed: a platform number with blanks is looked for with its blanks.
    conditions.stationNo = ui->Edit7->text();
    conditions.byDate = ui->RadioButton4->isChecked();
    if (conditions.byDate) {
        conditions.firstDay = ui->DateTimePicker4->date();
        conditions.lastDay = ui->DateTimePicker5->date();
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
    list.close();
    list.setStatement(context_.dialect().selectSendLog(conditions));
    list.open();
    if (remembered > 0 && list.recordCount() >= remembered)
        list.moveTo(remembered);
    // A reversed range finds nothing; the operator is told why the list is empty.
    if (conditions.byDate && conditions.firstDay > conditions.lastDay)
        Dialogs::current().information(window(), QStringLiteral("提示"), QStringLiteral("开始日期晚于结束日期！"));
}

void SendLogPage::showAll()
{
    ui->RadioButton3->setChecked(true);
    ui->Edit7->clear();
    refresh();
}

void SendLogPage::allDatesChosen()
{
    ui->DateTimePicker4->setEnabled(false);
    ui->DateTimePicker5->setEnabled(false);
}

void SendLogPage::dateRangeChosen()
{
    ui->DateTimePicker4->setEnabled(true);
    ui->DateTimePicker5->setEnabled(true);
}

void SendLogPage::exportList()
{
    GridExport(context_.log).run(*DBGridEh3, QStringLiteral("发送记录表"), context_.currentOperator);
}

void SendLogPage::showSendsOfCurrentStation()
{
    DataSet& list = context_.sendLog;
    if (list.isEmpty())
        return;
    ui->Edit7->setText(list.text(stationNoField));
    refresh();
}

} // namespace tevrok
