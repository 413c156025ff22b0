#include "register/RegisterPage.h"

#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/DataSetModel.h"
#include "data/SqlDialect.h"
#include "log/ActivityLog.h"
#include "widgets/DBGridEh.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorDisplay.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace tevrok {

namespace {

const QString registerTable = QStringLiteral("qarvo_yhinfo");
const QString stationNoField = QStringLiteral("stationNo");
const QString autobitField = QStringLiteral("autobit");
// Rows in manual mode are drawn in green.
const QColor manualColour(0, 128, 0);

} // namespace

RegisterPage::RegisterPage(QWidget* page, Context context)
    : QObject(page), page_(page), context_(std::move(context)), Edit3(widget<QLineEdit>("Edit3")),
      CheckBox3(widget<QCheckBox>("CheckBox3")), Edit4(widget<QLineEdit>("Edit4")),
      Button10(widget<QPushButton>("Button10")), Edit5(widget<QLineEdit>("Edit5")), Edit6(widget<QLineEdit>("Edit6")),
      CheckBox2(widget<QCheckBox>("CheckBox2")), Button4(widget<QPushButton>("Button4")),
      Button8(widget<QPushButton>("Button8")), Button9(widget<QPushButton>("Button9"))
{
    // Only the program sets the mode: the lookup ticks it, the cascade unticks it.
    CheckBox2->setEnabled(false);
    context_.ADOQuery2.setUpdateTable(registerTable);

    buildGrid(widget<QWidget>("GroupBox4"));
    buildContextMenu();

    connectTextChange(Edit3, &RegisterPage::Edit3Change);
    connectTextChange(Edit4, &RegisterPage::Edit4Change);
    connectClick(Button9, &RegisterPage::Button9Click);
    connectClick(Button10, &RegisterPage::Button10Click);
    connectClick(Button4, &RegisterPage::Button4Click);
    connectClick(Button8, &RegisterPage::Button8Click);
}

RegisterPage::~RegisterPage() = default;

template <class Widget> Widget* RegisterPage::widget(const char* name) const
{
    auto* found = page_->findChild<Widget*>(QString::fromLatin1(name));
    if (!found)
        throw std::logic_error(std::string("The register page has no ") + Widget::staticMetaObject.className() + " " +
                               name);
    return found;
}

void RegisterPage::connectClick(QPushButton* button, void (RegisterPage::*handler)())
{
    connect(button, &QPushButton::clicked, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
}

void RegisterPage::connectTrigger(QAction* action, void (RegisterPage::*handler)())
{
    connect(action, &QAction::triggered, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
}

void RegisterPage::connectTextChange(QLineEdit* edit, void (RegisterPage::*handler)())
{
    // textChanged comes for the program's own setText as well as for typing, and not when the
    // text stays the same: exactly when the cascade runs.
    connect(edit, &QLineEdit::textChanged, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
}

void RegisterPage::buildGrid(QWidget* groupBox)
{
    DataSet& list = context_.ADOQuery2;
    model_ = new DataSetModel(list, this);
    DBGridEh2 = new DBGridEh(groupBox);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setAccessibleName(QStringLiteral("用户信息"));
    auto* layout = groupBox->layout();
    if (!layout)
        layout = new QVBoxLayout(groupBox);
    layout->addWidget(DBGridEh2);

    DBGridEh2->setModel(model_);
    DBGridEh2->setColumns({
        {QStringLiteral("序号"), QString(), 61, true, GridColumn::positionSample()},
        {QStringLiteral("平台编号"), stationNoField, 98, true, GridColumn::stationNoSample()},
        {QStringLiteral("台账号"), QStringLiteral("tzh"), 78, true, GridColumn::ledgerNumberSample()},
        {QStringLiteral("用户名"), QStringLiteral("hm"), 215},
        {QStringLiteral("地址"), QStringLiteral("dz"), 193},
        {QStringLiteral("自动模式"), autobitField, 66},
    });
    DBGridEh2->setFooterCountField(stationNoField);
    // An empty flag counts as manual, like 0.
    DBGridEh2->setRowTextColour([&list](int row) -> std::optional<QColor> {
        const int field = list.fieldIndex(autobitField);
        if (field < 0 || row < 0 || row >= list.recordCount())
            return std::nullopt;
        const QVariant flag = list.valueAt(row, field);
        if (!flag.isNull() && flag.toBool())
            return std::nullopt;
        return manualColour;
    });

    // The grid's current row is the data set's current record.
    DBGridEh2->followCurrentRow(model_);
    // A mouse click on a data cell fills the panel, and so does moving the current row with
    // the keyboard: the panel shows the row the grid marks. Other moves (a reload, a delete)
    // fill it themselves.
    connect(DBGridEh2, &DBGridEh::clicked, this, [this] { guarded([&] { DBGridEh2CellClick(); }); });
    connect(DBGridEh2, &DBGridEh::rowMovedByKey, this, [this] { guarded([&] { DBGridEh2KeyMove(); }); });
}

void RegisterPage::buildContextMenu()
{
    PopupMenu1 = new QMenu(page_);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N9 = PopupMenu1->addAction(QStringLiteral("删除"));
    N9->setObjectName(QStringLiteral("N9"));
    PopupMenu1->addSeparator();
    N17 = PopupMenu1->addAction(QStringLiteral("转“手动”"));
    N17->setObjectName(QStringLiteral("N17"));
    PopupMenu1->addSeparator();
    DBGridEh2->setContextMenu(PopupMenu1);

    connectTrigger(N9, &RegisterPage::Button8Click);
    connectTrigger(N17, &RegisterPage::N17Click);
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { guarded([&] { PopupMenu1Popup(); }); });
}

void RegisterPage::Button7Click()
{
    DataSet& list = context_.ADOQuery2;
    // The idle close may have closed the connection.
    context_.connection.ensureOpen();
    const int remembered = list.isOpen() && !list.isEmpty() ? list.recNo() : 0;
    list.close();
    list.setSql(context_.dialect().selectRegister());
    list.open();
    if (remembered > 0 && list.recordCount() >= remembered)
        list.moveTo(remembered);
    Button9Click();
}

void RegisterPage::Button9Click()
{
    const DataSet& list = context_.ADOQuery2;
    if (list.isEmpty())
        return;
    // The panel shows the row as stored. The cascade is for typing: run here, it would put
    // company code + ledger number over the stored platform number, and a save would then add
    // a second row for the same customer.
    const QScopedValueRollback filling(filling_, true);
    Edit3->setText(list.text(stationNoField));
    Edit4->setText(list.text(QStringLiteral("tzh")));
    Edit5->setText(list.text(QStringLiteral("hm")));
    Edit6->setText(list.text(QStringLiteral("dz")));
    CheckBox2->setChecked(list.boolean(autobitField));
}

void RegisterPage::DBGridEh2CellClick()
{
    Button9Click();
}

void RegisterPage::DBGridEh2KeyMove()
{
    Button9Click();
}

void RegisterPage::Edit3Change()
{
    if (filling_)
        return;
    // Only the user typing a platform number drops the ledger number; the program setting it
    // (the generated number of Edit4Change, the clearing after a save) does not.
    if (Edit3->hasFocus())
        Edit4->clear();
    Edit5->clear();
    Edit6->clear();
    CheckBox2->setChecked(false);
}

void RegisterPage::Edit4Change()
{
    if (filling_)
        return;
    Edit5->clear();
    Edit6->clear();
    CheckBox2->setChecked(false);
    if (CheckBox3->isChecked())
        Edit3->setText(context_.companyCode.text() + Edit4->text());
}

void RegisterPage::Button10Click()
{
    if (Edit4->text().isEmpty())
        return;
    CheckBox2->setChecked(false);
    DataSet& query = context_.ADOQuery4;
    query.close();
    query.setStatement(context_.dialect().selectBillingCustomer(Edit4->text()));
    query.open();
    if (!query.isEmpty()) {
        Edit5->setText(query.text(QStringLiteral("hm")));
        Edit6->setText(query.text(QStringLiteral("dz")));
        CheckBox2->setChecked(true);
    } else {
        Edit5->clear();
        Edit6->clear();
    }
}

QString RegisterPage::registerLine(const QString& action) const
{
    // The values as they stand in the panel, between "','" like the statement's literals would
    // read; the flag as the billing system writes a true bit, -1.
    const QString separator = QStringLiteral("','");
    return QLatin1Char(' ') + context_.currentOperator + action + Edit3->text() + separator + Edit4->text() +
           separator + Edit5->text() + separator + Edit6->text() + QStringLiteral("',") +
           (CheckBox2->isChecked() ? QStringLiteral("-1") : QStringLiteral("0"));
}

void RegisterPage::Button4Click()
{
    // Nothing is trimmed or checked; the server refuses what does not fit.
    const SqlDialect& dialect = context_.dialect();
    const SqlDialect::RegisterRow row{Edit3->text(), Edit4->text(), Edit5->text(), Edit6->text(),
                                      CheckBox2->isChecked()};
    DataSet& query = context_.ADOQuery4;
    query.close();
    query.setStatement(dialect.selectRegisterRows(row.stationNo));
    query.open();
    const bool exists = !query.isEmpty();
    query.close();

    // The log line goes first, so that a failing statement still leaves a trace of the attempt.
    if (exists) {
        query.setStatement(dialect.updateRegisterRows(row));
        context_.log.add(registerLine(QStringLiteral(" 更新：")));
        if (query.execute() > 0)
            Dialogs::current().information(page_, QStringLiteral("提示"), QStringLiteral("更新成功！"));
    } else {
        query.setStatement(dialect.insertRegisterRow(row));
        context_.log.add(registerLine(QStringLiteral(" 添加：")));
        if (query.execute() >= 0) {
            Dialogs::current().information(page_, QStringLiteral("提示"), QStringLiteral("添加成功！"));
            // Through the cascade this also empties the address and the mode, and with
            // "自动生成" leaves the bare company code as the platform number.
            Edit3->clear();
            Edit4->clear();
            Edit5->clear();
        }
    }
    Button7Click();
}

void RegisterPage::Button8Click()
{
    DataSet& list = context_.ADOQuery2;
    if (list.isEmpty())
        return;
    const QString stationNo = list.text(stationNoField);
    const QString name = list.text(QStringLiteral("hm"));
    if (!Dialogs::current().ask(page_, QStringLiteral("询问"),
                                QStringLiteral("是否要删除:") + stationNo + QLatin1Char(',') + name +
                                    QStringLiteral("吗？")))
        return;
    context_.log.add(QLatin1Char(' ') + context_.currentOperator + QStringLiteral(" 删除：") + stationNo +
                     QLatin1Char(',') + name);
    list.remove();
    Button9Click();
}

void RegisterPage::N17Click()
{
    DataSet& list = context_.ADOQuery2;
    if (list.isEmpty())
        return;
    if (!Dialogs::current().ask(page_, QStringLiteral("询问"), QStringLiteral("把当前用户置手动吗？")))
        return;
    // The row keeps its place until the next reload moves it among the manual rows.
    list.edit();
    // As text, the data set converts it to the field's own type (a bit on SQL Server, an
    // integer on SQLite), so the row reads like the others.
    list.setValue(autobitField, QStringLiteral("0"));
    list.post();
}

void RegisterPage::PopupMenu1Popup()
{
    // "删除" is "删除用户" and "转“手动”" changes a row: both need the operator and the
    // editing rights that "关闭" of a later login dialog withdraws from "删除用户".
    const bool mayChange = !context_.currentOperator.isEmpty() && Button8->isEnabledTo(page_);
    N9->setEnabled(mayChange);
    N17->setEnabled(mayChange);
}

} // namespace tevrok
