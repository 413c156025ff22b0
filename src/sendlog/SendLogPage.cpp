#include "sendlog/SendLogPage.h"

#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/DataSetModel.h"
#include "widgets/DBGridEh.h"
#include "widgets/ErrorDisplay.h"

#include <QAction>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace tevrok {

namespace {
const QString stationNoField = QStringLiteral("stationNo");
} // namespace

SendLogPage::SendLogPage(QWidget* page, Context context)
    : QObject(page), page_(page), context_(std::move(context)), RadioButton3(widget<QRadioButton>("RadioButton3")),
      RadioButton4(widget<QRadioButton>("RadioButton4")), DateTimePicker4(widget<QDateEdit>("DateTimePicker4")),
      DateTimePicker5(widget<QDateEdit>("DateTimePicker5")), Edit7(widget<QLineEdit>("Edit7")),
      Button12(widget<QPushButton>("Button12"))
{
    buildGrid(widget<QWidget>("GroupBox6"));
    buildContextMenu();

    // The pickers follow the choice, whichever way it was made (a click, the keyboard, "全部显示").
    RadioButton4->isChecked() ? RadioButton4Click() : RadioButton3Click();
    connect(RadioButton3, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            guarded([&] { RadioButton3Click(); });
    });
    connect(RadioButton4, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            guarded([&] { RadioButton4Click(); });
    });
    connect(Button12, &QPushButton::clicked, this, [this] { guarded([&] { Button12Click(); }); });
    connect(N12, &QAction::triggered, this, [this] { guarded([&] { N12Click(); }); });
}

SendLogPage::~SendLogPage() = default;

template <class Widget> Widget* SendLogPage::widget(const char* name) const
{
    auto* found = page_->findChild<Widget*>(QString::fromLatin1(name));
    if (!found)
        throw std::logic_error(std::string("The send-log page has no ") + Widget::staticMetaObject.className() + " " +
                               name);
    return found;
}

void SendLogPage::buildGrid(QWidget* groupBox)
{
    DataSet& list = context_.ADOQuery3;
    model_ = new DataSetModel(list, this);
    DBGridEh3 = new DBGridEh(groupBox);
    DBGridEh3->setObjectName(QStringLiteral("DBGridEh3"));
    DBGridEh3->setAccessibleName(QStringLiteral("发送记录"));
    auto* layout = groupBox->layout();
    if (!layout)
        layout = new QVBoxLayout(groupBox);
    layout->addWidget(DBGridEh3);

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
        {QStringLiteral("读数"), QStringLiteral("volume"), 80, true, GridColumn::quantitySample()},
        {QStringLiteral("水量"), QStringLiteral("sl"), 82, true, GridColumn::quantitySample()},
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
    PopupMenu2 = new QMenu(page_);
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

SqlDialect::SendLogFilter SendLogPage::filter() const
{
    SqlDialect::SendLogFilter conditions;
    // As typed: a platform number with blanks is looked for with its blanks.
    conditions.stationNo = Edit7->text();
    conditions.byDate = RadioButton4->isChecked();
    if (conditions.byDate) {
        conditions.firstDay = DateTimePicker4->date();
        conditions.lastDay = DateTimePicker5->date();
    }
    return conditions;
}

void SendLogPage::Button6Click()
{
    DataSet& list = context_.ADOQuery3;
    // The idle close may have closed the connection.
    context_.connection.ensureOpen();
    const SqlDialect::SendLogFilter conditions = filter();
    const int remembered = list.isOpen() && !list.isEmpty() ? list.recNo() : 0;
    list.close();
    list.setStatement(context_.dialect().selectSendLog(conditions));
    list.open();
    if (remembered > 0 && list.recordCount() >= remembered)
        list.moveTo(remembered);
}

void SendLogPage::Button12Click()
{
    RadioButton3->setChecked(true);
    Edit7->clear();
    Button6Click();
}

void SendLogPage::RadioButton3Click()
{
    DateTimePicker4->setEnabled(false);
    DateTimePicker5->setEnabled(false);
}

void SendLogPage::RadioButton4Click()
{
    DateTimePicker4->setEnabled(true);
    DateTimePicker5->setEnabled(true);
}

void SendLogPage::N12Click()
{
    DataSet& list = context_.ADOQuery3;
    if (list.isEmpty())
        return;
    Edit7->setText(list.text(stationNoField));
    Button6Click();
}

} // namespace tevrok
