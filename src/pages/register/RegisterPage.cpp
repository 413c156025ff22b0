#include "pages/register/RegisterPage.h"

#include "ui_RegisterPage.h"

#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/DataSetModel.h"
#include "data/ReportingSettings.h"
#include "data/SqlDialect.h"
#include "export/GridExport.h"
#include "log/ActivityLog.h"
#include "pages/register/CustomerSearch.h"
#include "widgets/DataGrid.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorDisplay.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>

#include <optional>
#include <utility>

namespace tevrok {

namespace {

const QString registerTable = QStringLiteral("qarvo_yhinfo");
const QString stationNoField = QStringLiteral("stationNo");
const QString autobitField = QStringLiteral("autobit");
// Rows in manual mode are drawn in green.
const QColor manualColour(0, 128, 0);

} // namespace

RegisterPage::RegisterPage(Context context, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::RegisterPage>()), context_(std::move(context))
{
    ui_->setupUi(this);
    // Only the program sets the mode: the lookup ticks it, the cascade unticks it.
    ui_->automaticModeCheck->setEnabled(false);
    context_.registerList.setUpdateTable(registerTable);

    buildGrid();
    buildFindBox();
    buildContextMenu();

    connectTextChange(ui_->platformNumberEdit, &RegisterPage::stationNoChanged);
    connectTextChange(ui_->ledgerEdit, &RegisterPage::ledgerNumberChanged);
    connectClick(ui_->fillButton, &RegisterPage::fillPanel);
    connectClick(ui_->fetchCustomerButton, &RegisterPage::lookUpCustomer);
    // Enter in the ledger number looks it up, as "获取信息" does.
    connect(ui_->ledgerEdit, &QLineEdit::returnPressed, this, [this] {
        if (ui_->fetchCustomerButton->isEnabled())
            ui_->fetchCustomerButton->click();
    });
    connectClick(ui_->saveRegisterButton, &RegisterPage::saveRow);
    connectClick(ui_->deleteRegisterButton, &RegisterPage::deleteRow);
    connectClick(ui_->exportRegisterButton, &RegisterPage::exportList);
}

RegisterPage::~RegisterPage() = default;

QPushButton* RegisterPage::saveButton() const
{
    return ui_->saveRegisterButton;
}

QPushButton* RegisterPage::deleteButton() const
{
    return ui_->deleteRegisterButton;
}

QPushButton* RegisterPage::exportButton() const
{
    return ui_->exportRegisterButton;
}

QPushButton* RegisterPage::refreshButton() const
{
    return ui_->refreshRegisterButton;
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

void RegisterPage::buildGrid()
{
    DataSet& list = context_.registerList;
    model_ = new DataSetModel(list, this);
    grid_ = new DataGrid(ui_->registerGroup);
    grid_->setObjectName(QStringLiteral("registerGrid"));
    grid_->setAccessibleName(QStringLiteral("用户信息"));
    ui_->registerGroup->layout()->addWidget(grid_);

    grid_->setModel(model_);
    grid_->setColumns({
        {QStringLiteral("序号"), QString(), 61, true, GridColumn::positionSample()},
        {QStringLiteral("平台编号"), stationNoField, 98, true, GridColumn::stationNoSample()},
        {QStringLiteral("台账号"), QStringLiteral("tzh"), 78, true, GridColumn::ledgerNumberSample()},
        {QStringLiteral("用户名"), QStringLiteral("hm"), 215},
        {QStringLiteral("地址"), QStringLiteral("dz"), 193},
        {QStringLiteral("自动模式"), autobitField, 66, true, QString(), GridColumn::Form::YesNo},
    });
    grid_->setFooterCountField(stationNoField);
    // An empty flag counts as manual, like 0.
    grid_->setRowTextColour([&list](int row) -> std::optional<QColor> {
        const int field = list.fieldIndex(autobitField);
        if (field < 0 || row < 0 || row >= list.recordCount())
            return std::nullopt;
        const QVariant flag = list.valueAt(row, field);
        if (!flag.isNull() && flag.toBool())
            return std::nullopt;
        return manualColour;
    });

    // The grid's current row is the data set's current record.
    grid_->followCurrentRow(model_);
    // A mouse click on a data cell fills the panel, and so does moving the current row with
    // the keyboard: the panel shows the row the grid marks. Other moves (a reload, a delete)
    // fill it themselves.
    connect(grid_, &DataGrid::clicked, this, [this] { guarded([&] { cellClicked(); }); });
    connect(grid_, &DataGrid::rowMovedByKey, this, [this] { guarded([&] { rowMovedByKey(); }); });
}

void RegisterPage::buildFindBox()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 2, 0, 2);
    auto* label = new QLabel(QStringLiteral("查找："), ui_->registerGroup);
    findEdit_ = new QLineEdit(ui_->registerGroup);
    findEdit_->setObjectName(QStringLiteral("registerFindEdit"));
    findEdit_->setPlaceholderText(QStringLiteral("台账号或用户名"));
    findEdit_->setToolTip(QStringLiteral("台账号以所输开头或用户名含所输的第一个用户；回车找下一个"));
    findEdit_->setClearButtonEnabled(true);
    label->setBuddy(findEdit_);
    row->addWidget(label);
    row->addWidget(findEdit_, 1);
    qobject_cast<QBoxLayout*>(ui_->registerGroup->layout())->insertLayout(0, row);
    connect(findEdit_, &QLineEdit::textEdited, this, [this] { guarded([&] { findCustomer(); }); });
    connect(findEdit_, &QLineEdit::returnPressed, this, [this] { guarded([&] { findNextCustomer(); }); });
}

void RegisterPage::findCustomer()
{
    showFound(CustomerSearch::find(context_.registerList, findEdit_->text(), 0));
}

void RegisterPage::findNextCustomer()
{
    showFound(CustomerSearch::find(context_.registerList, findEdit_->text(), grid_->currentRow() + 1));
}

void RegisterPage::showFound(int row)
{
    if (findEdit_->text().isEmpty())
        return;
    if (row < 0) {
        emit notice(QStringLiteral("用户信息中没有台账号或用户名含“%1”的用户").arg(findEdit_->text()));
        return;
    }
    grid_->setCurrentRow(row);
    // The panel shows the row the grid marks, as after a click or a key.
    fillPanel();
}

void RegisterPage::buildContextMenu()
{
    gridMenu_ = new QMenu(this);
    gridMenu_->setObjectName(QStringLiteral("registerGridMenu"));
    deleteAction_ = gridMenu_->addAction(QStringLiteral("删除"));
    deleteAction_->setObjectName(QStringLiteral("registerDeleteAction"));
    gridMenu_->addSeparator();
    manualAction_ = gridMenu_->addAction(QStringLiteral("转“手动”"));
    manualAction_->setObjectName(QStringLiteral("registerManualAction"));
    gridMenu_->addSeparator();
    grid_->setContextMenu(gridMenu_);

    connectTrigger(deleteAction_, &RegisterPage::deleteRow);
    connectTrigger(manualAction_, &RegisterPage::setManual);
    connect(gridMenu_, &QMenu::aboutToShow, this, [this] { guarded([&] { contextMenuOpening(); }); });
}

void RegisterPage::refresh()
{
    DataSet& list = context_.registerList;
    // The idle close may have closed the connection.
    context_.connection.ensureOpen();
    const int remembered = list.isOpen() && !list.isEmpty() ? list.recNo() : 0;
    list.close();
    list.setSql(context_.dialect().selectRegister());
    list.open();
    if (remembered > 0 && list.recordCount() >= remembered)
        list.moveTo(remembered);
    fillPanel();
}

void RegisterPage::fillPanel()
{
    const DataSet& list = context_.registerList;
    if (list.isEmpty())
        return;
    // The panel shows the row as stored. The cascade is for typing: run here, it would put
    // company code + ledger number over the stored platform number, and a save would then add
    // a second row for the same customer.
    const QScopedValueRollback filling(filling_, true);
    ui_->platformNumberEdit->setText(list.text(stationNoField));
    ui_->ledgerEdit->setText(list.text(QStringLiteral("tzh")));
    ui_->customerNameEdit->setText(list.text(QStringLiteral("hm")));
    ui_->customerAddressEdit->setText(list.text(QStringLiteral("dz")));
    ui_->automaticModeCheck->setChecked(list.boolean(autobitField));
}

void RegisterPage::cellClicked()
{
    fillPanel();
}

void RegisterPage::rowMovedByKey()
{
    fillPanel();
}

void RegisterPage::stationNoChanged()
{
    if (filling_)
        return;
    // Only the user typing a platform number drops the ledger number; the program setting it
    // (the generated number of ledgerNumberChanged, the clearing after a save) does not.
    if (ui_->platformNumberEdit->hasFocus())
        ui_->ledgerEdit->clear();
    ui_->customerNameEdit->clear();
    ui_->customerAddressEdit->clear();
    ui_->automaticModeCheck->setChecked(false);
}

void RegisterPage::ledgerNumberChanged()
{
    if (filling_)
        return;
    ui_->customerNameEdit->clear();
    ui_->customerAddressEdit->clear();
    ui_->automaticModeCheck->setChecked(false);
    if (ui_->generateNumberCheck->isChecked())
        ui_->platformNumberEdit->setText(context_.reporting.companyCode + ui_->ledgerEdit->text());
}

void RegisterPage::lookUpCustomer()
{
    if (ui_->ledgerEdit->text().isEmpty())
        return;
    ui_->automaticModeCheck->setChecked(false);
    DataSet& query = context_.scratchQuery;
    query.close();
    query.setStatement(context_.dialect().selectBillingCustomer(ui_->ledgerEdit->text()));
    query.open();
    if (!query.isEmpty()) {
        ui_->customerNameEdit->setText(query.text(QStringLiteral("hm")));
        ui_->customerAddressEdit->setText(query.text(QStringLiteral("dz")));
        ui_->automaticModeCheck->setChecked(true);
    } else {
        ui_->customerNameEdit->clear();
        ui_->customerAddressEdit->clear();
        // The lookup is not reported; emptied fields alone would look like a customer without
        // name and address, so the result panel says that billing has none of that number.
        emit notice(QStringLiteral("没有台账号为“%1”的用户").arg(ui_->ledgerEdit->text()));
    }
}

QString RegisterPage::registerLine(const QString& action) const
{
    // The values as they stand in the panel, between "','" like the statement's literals would
    // read; the flag as the billing system writes a true bit, -1.
    const QString separator = QStringLiteral("','");
    return QLatin1Char(' ') + context_.currentOperator + action + ui_->platformNumberEdit->text() + separator +
           ui_->ledgerEdit->text() + separator + ui_->customerNameEdit->text() + separator +
           ui_->customerAddressEdit->text() + QStringLiteral("',") +
           (ui_->automaticModeCheck->isChecked() ? QStringLiteral("-1") : QStringLiteral("0"));
}

bool RegisterPage::saveAllowed(const SqlDialect::RegisterRow& row)
{
    // No field is checked or trimmed: blank fields are saved as typed.
    const SqlDialect& dialect = context_.dialect();
    DataSet& query = context_.scratchQuery;

    // The rows the save changes, every one with the platform number, as they stand.
    query.close();
    query.setStatement(dialect.selectRegisterRows(row.stationNo));
    query.open();
    bool keepsItsLedger = false;
    std::optional<std::pair<QString, QString>> replaced; // ledger number and name
    for (query.first(); !query.eof(); query.next()) {
        const QString tzh = query.text(QStringLiteral("tzh"));
        const QString name = query.text(QStringLiteral("hm"));
        keepsItsLedger = keepsItsLedger || tzh == row.tzh;
        if ((tzh != row.tzh || name != row.hm) && !replaced)
            replaced.emplace(tzh, name);
    }
    query.close();

    // Another customer over an existing row (a lookup of another ledger, say): the operator
    // confirms what is replaced.
    if (replaced &&
        !Dialogs::current().ask(
            this, QStringLiteral("询问"),
            QStringLiteral("平台编号“%1”的用户将由台账号“%2”、用户名称“%3”改为台账号“%4”、用户名称“%5”，确定修改吗？")
                .arg(row.stationNo, replaced->first, replaced->second, row.tzh, row.hm)))
        return false;

    // A ledger given a second register row. A manual row reports its own reading (a customer
    // may have two meters reported by hand); an automatic one takes its readings from billing
    // by the ledger, as another automatic row of the ledger does: the operator confirms. A row
    // that had the ledger already is saved as it is.
    if (keepsItsLedger || !row.automatic)
        return true;
    query.setStatement(dialect.selectRegisterRowsOfLedger(row.tzh));
    query.open();
    for (query.first(); !query.eof(); query.next()) {
        if (query.text(stationNoField) == row.stationNo)
            continue;
        const QString holder = query.text(stationNoField);
        const QString holderName = query.text(QStringLiteral("hm"));
        query.close();
        return Dialogs::current().ask(
            this, QStringLiteral("询问"),
            QStringLiteral("台账号“%1”已登记在平台编号“%2”（%3）下。自动上传按台账号取收费系统的抄表数据，两行都是"
                           "自动模式时，两个平台编号会上报同样的读数。确定再登记一行吗？")
                .arg(row.tzh, holder, holderName));
    }
    query.close();
    return true;
}

void RegisterPage::saveRow()
{
    // The texts are stored as they stand; the server refuses what does not fit.
    const SqlDialect& dialect = context_.dialect();
    const SqlDialect::RegisterRow row{ui_->platformNumberEdit->text(), ui_->ledgerEdit->text(),
                                      ui_->customerNameEdit->text(), ui_->customerAddressEdit->text(),
                                      ui_->automaticModeCheck->isChecked()};
    if (!saveAllowed(row))
        return;
    DataSet& query = context_.scratchQuery;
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
            Dialogs::current().information(this, QStringLiteral("提示"), QStringLiteral("更新成功！"));
    } else {
        query.setStatement(dialect.insertRegisterRow(row));
        context_.log.add(registerLine(QStringLiteral(" 添加：")));
        if (query.execute() >= 0) {
            Dialogs::current().information(this, QStringLiteral("提示"), QStringLiteral("添加成功！"));
            // Through the cascade this also empties the address and the mode, and with
            // "自动生成" leaves the bare company code as the platform number.
            ui_->platformNumberEdit->clear();
            ui_->ledgerEdit->clear();
            ui_->customerNameEdit->clear();
        }
    }
    refresh();
}

void RegisterPage::deleteRow()
{
    DataSet& list = context_.registerList;
    if (list.isEmpty())
        return;
    const QString stationNo = list.text(stationNoField);
    const QString name = list.text(QStringLiteral("hm"));
    if (!Dialogs::current().ask(this, QStringLiteral("询问"),
                                QStringLiteral("是否要删除:") + stationNo + QLatin1Char(',') + name +
                                    QStringLiteral("吗？")))
        return;
    context_.log.add(QLatin1Char(' ') + context_.currentOperator + QStringLiteral(" 删除：") + stationNo +
                     QLatin1Char(',') + name);
    list.remove();
    fillPanel();
}

void RegisterPage::exportList()
{
    GridExport(context_.log).run(*grid_, QStringLiteral("用户信息表"), context_.currentOperator);
}

void RegisterPage::setManual()
{
    DataSet& list = context_.registerList;
    if (list.isEmpty())
        return;
    if (!Dialogs::current().ask(this, QStringLiteral("询问"), QStringLiteral("把当前用户置手动吗？")))
        return;
    // The row keeps its place until the next reload moves it among the manual rows.
    list.edit();
    // As text, the data set converts it to the field's own type (a bit on SQL Server, an
    // integer on SQLite), so the row reads like the others.
    list.setValue(autobitField, QStringLiteral("0"));
    list.post();
}

void RegisterPage::contextMenuOpening()
{
    // "删除" is "删除用户" and "转“手动”" changes a row: both need the operator and the
    // editing rights that "关闭" of a later login dialog withdraws from "删除用户".
    const bool mayChange = !context_.currentOperator.isEmpty() && ui_->deleteRegisterButton->isEnabledTo(this);
    deleteAction_->setEnabled(mayChange);
    manualAction_->setEnabled(mayChange);
}

} // namespace tevrok
