
#include "pages/upload/UploadPage.h"

#include "ui_UploadPage.h"

#include "core/ProgramCore.h"
#include "data/DataSetModel.h"
#include "export/GridExport.h"
#include "pages/upload/ReadingEditorContext.h"
#include "pages/upload/ReadingEditorDialog.h"
#include "reporting/SendResultText.h"
#include "schedule/ScheduleWatch.h"
#include "widgets/DBGridEh.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/PickerSectionClick.h"

#include <QMenu>

namespace tevrok {

// The outermost sequence disables the commands that would replace or move the upload list
// and gives them back as they were.
class UploadPage::SendSequence {
public:
    // holdsContinuous: "连续发送" is greyed too, for the automatic upload; a continuous send
    // keeps it, as its "停止".
    explicit SendSequence(UploadPage& page, bool holdsContinuous = false)
        : page_(page), outermost_(!page.sending()), holdsContinuous_(holdsContinuous), mark_(page.c_.core.uploadList())
    {
        if (!outermost_)
            return;
        for (QWidget* control : heldBack()) {
            saved_.append(control->isEnabled());
            control->setEnabled(false);
        }
        menuItem_ = page_.PopupMenu31->isEnabled();
        page_.PopupMenu31->setEnabled(false);
    }
    ~SendSequence()
    {
        if (!outermost_)
            return;
        const QList<QWidget*> controls = heldBack();
        for (int i = 0; i < controls.size(); ++i)
            controls[i]->setEnabled(saved_[i]);
        page_.PopupMenu31->setEnabled(menuItem_);
    }
    SendSequence(const SendSequence&) = delete;
    SendSequence& operator=(const SendSequence&) = delete;

private:
    QList<QWidget*> heldBack() const
    {
        const Ui::UploadPage& ui = *page_.ui_;
        QList<QWidget*> controls{ui.Button3, ui.Button18, ui.RadioButton1, ui.RadioButton2, ui.GroupBox3};
        if (holdsContinuous_)
            controls.append(ui.Button2);
        return controls;
    }

    UploadPage& page_;
    const bool outermost_;
    const bool holdsContinuous_;
    const UploadList::Sending mark_;
    QList<bool> saved_;
    bool menuItem_ = true;
};

template <class Sender, class Signal>
void UploadPage::connectGuarded(Sender* sender, Signal signal, void (UploadPage::*handler)())
{
    connect(sender, signal, this, [this, handler] { tevrok::guarded([&] { (this->*handler)(); }); });
}

UploadPage::UploadPage(Context context, QWidget* parent)
    : QWidget(parent), c_(context), ui_(std::make_unique<Ui::UploadPage>())
{
    ui_->setupUi(this);
    for (QDateEdit* picker : {ui_->DateTimePicker1, ui_->DateTimePicker2})
        PickerSectionClick::install(picker);
    buildGrid();
    connectGuarded(ui_->Button1, &QPushButton::clicked, &UploadPage::send);
    connectGuarded(ui_->Button2, &QPushButton::clicked, &UploadPage::toggleContinuous);
    connectGuarded(ui_->Button3, &QPushButton::clicked, &UploadPage::select);
    connectGuarded(ui_->Button15, &QPushButton::clicked, &UploadPage::exportList);
    connectGuarded(ui_->Button18, &QPushButton::clicked, &UploadPage::sendAndAdvance);
    connectGuarded(ui_->RadioButton1, &QRadioButton::clicked, &UploadPage::modeChanged);
    connectGuarded(ui_->RadioButton2, &QRadioButton::clicked, &UploadPage::modeChanged);
}

UploadPage::~UploadPage() = default;

void UploadPage::buildGrid()
{
    auto* model = new DataSetModel(c_.core.uploadQuery(), this);
    model->setObjectName(QStringLiteral("DataSource1"));
    DBGridEh1 = new DBGridEh(ui_->GroupBox2);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setAccessibleName(QStringLiteral("用水信息"));
    ui_->GroupBox2->layout()->addWidget(DBGridEh1);
    DBGridEh1->setModel(model);
    DBGridEh1->setColumns({
        {QStringLiteral("序号"), QString(), 0, true, GridColumn::positionSample()},
        {QStringLiteral("平台编号"), QStringLiteral("stationNo"), 101, true, GridColumn::stationNoSample()},
        {QStringLiteral("台账号"), QStringLiteral("tzh"), 71, true, GridColumn::ledgerNumberSample()},
        {QStringLiteral("用户名"), QStringLiteral("hm"), 251, true},
        {QStringLiteral("地址"), QStringLiteral("dz"), 198, true},
        {QStringLiteral("读数"), QStringLiteral("zs"), 60, true, GridColumn::quantitySample()},
        {QStringLiteral("抄表日期"), QStringLiteral("cbrq"), 114, true, GridColumn::dateTimeSample()},
        {QStringLiteral("水量"), QStringLiteral("sl"), 93, true, GridColumn::quantitySample()},
    });
    DBGridEh1->setFooterCountField(QStringLiteral("stationNo"));
    connectGuarded(DBGridEh1, &QAbstractItemView::doubleClicked, &UploadPage::openReadingEditor);
    // The manual list is shown in green.
    DBGridEh1->setRowTextColour([this](int) -> std::optional<QColor> {
        if (ui_->RadioButton2->isChecked())
            return QColor(0, 128, 0);
        return std::nullopt;
    });
    // The grid and the data set keep one current row.
    DBGridEh1->followCurrentRow(model);

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    PopupMenu31 = PopupMenu3->addAction(QStringLiteral("单次发送"));
    PopupMenu31->setObjectName(QStringLiteral("PopupMenu31"));
    connectGuarded(PopupMenu31, &QAction::triggered, &UploadPage::sendAndAdvance);
    DBGridEh1->setContextMenu(PopupMenu3);
}

QPushButton* UploadPage::exportCommand() const
{
    return ui_->Button15;
}

bool UploadPage::sending() const
{
    return c_.core.uploadList().sending();
}

bool UploadPage::busy() const
{
    return sending() || readingEditorOpen_;
}

void UploadPage::select()
{
    if (!selectList())
        return;
    // A reversed window selects nothing; the operator is told why the list is empty.
    if (ui_->RadioButton1->isChecked() && ui_->DateTimePicker1->date() > ui_->DateTimePicker2->date())
        Dialogs::current().information(window(), QStringLiteral("提示"), QStringLiteral("开始日期晚于结束日期！"));
}

bool UploadPage::selectList()
{
    // A send sequence reports the list as it stands; Button3 is disabled meanwhile, but the
    // automatic upload and the page change click it from code.
    if (sending())
        return false;
    const UploadList::Mode mode =
        ui_->RadioButton1->isChecked() ? UploadList::Mode::Automatic : UploadList::Mode::Manual;
    // A connection that cannot be opened leaves the list and both buttons as they were.
    if (const std::optional<bool> rows =
            c_.core.uploadList().select(mode, ui_->DateTimePicker1->date(), ui_->DateTimePicker2->date())) {
        ui_->Button1->setEnabled(*rows);
        ui_->Button2->setEnabled(*rows);
    }
    DBGridEh1->refreshRowColours();
    return true;
}

void UploadPage::modeChanged()
{
    if (sending())
        return;
    ui_->GroupBox3->setEnabled(!ui_->RadioButton2->isChecked());
    ui_->Button3->click();
}

void UploadPage::send()
{
    c_.core.uploadList().send();
}

void UploadPage::sendAndAdvance()
{
    if (sending())
        return;
    QString result;
    {
        // An automatic upload that falls due in the retry pauses waits for this send.
        SendSequence sequence(*this);
        result = SendResultText::single(c_.core.uploadList().sendAndAdvance());
    }
    if (!result.isEmpty())
        emit sendResult(result);
    c_.schedule.sendSequenceEnded();
}

void UploadPage::toggleContinuous()
{
    const QString idle = QStringLiteral("连续发送");
    const QString running = QStringLiteral("停止");
    UploadList& list = c_.core.uploadList();
    // The run's counts; a click on "停止" ends its own pass without any.
    QString result;
    if (list.continuous() != UploadList::Continuous::Running) {
        if (sending() || c_.schedule.running() ||
            !Dialogs::current().ask(window(), QStringLiteral("询问"), QStringLiteral("是否连续发送？")))
            return;
        ui_->Button2->setText(running);
        SendSequence sequence(*this);
        DBGridEh1->setEnabled(false);
        result = SendResultText::continuous(list.runContinuous());
    } else {
        // "停止", clicked inside the running send's waits: the run ends after its current row.
        list.stopContinuous();
        ui_->Button2->setText(idle);
        DBGridEh1->setEnabled(false);
    }
    ui_->Button2->setText(idle);
    DBGridEh1->setEnabled(true);
    list.continuousEnded();
    if (!result.isEmpty())
        emit sendResult(result);
    // An automatic upload that fell due during the run starts now that it is over.
    c_.schedule.sendSequenceEnded();
}

void UploadPage::exportList()
{
    GridExport(c_.log).run(*DBGridEh1, QStringLiteral("上报信息记录表"), c_.currentOperator);
}

void UploadPage::openReadingEditor()
{
    ProgramCore& core = c_.core;
    ReadingEditorContext context{core.uploadQuery(),
                                 core.connection(),
                                 [&core]() -> const SqlDialect& { return core.dialect(); },
                                 [this] { return ui_->RadioButton2->isChecked(); },
                                 [this] { return sending() || c_.schedule.running(); },
                                 [this] { select(); }};
    readingEditorOpen_ = true;
    try {
        ReadingEditorDialog::open(context, window());
    } catch (...) {
        readingEditorOpen_ = false;
        throw;
    }
    readingEditorOpen_ = false;
    // An automatic upload that fell due while the editor was open starts now.
    c_.schedule.sendSequenceEnded();
}

void UploadPage::shown()
{
    ui_->Button3->click();
}

void UploadPage::selectCandidates(QDate start)
{
    ui_->DateTimePicker1->setDate(start);
    if (!ui_->RadioButton1->isChecked()) {
        ui_->RadioButton1->setChecked(true);
        ui_->GroupBox3->setEnabled(true);
    }
    // No box that would hold the upload up until somebody answers it.
    selectList();
}

void UploadPage::resetDates(QDate start, QDate end, QDate earliest, QDate latest)
{
    for (QDateEdit* picker : {ui_->DateTimePicker1, ui_->DateTimePicker2})
        picker->setDateRange(earliest, latest);
    ui_->DateTimePicker1->setDate(start);
    ui_->DateTimePicker2->setDate(end);
}

void UploadPage::holdListCommands(bool hold)
{
    if (hold)
        held_ = std::make_unique<SendSequence>(*this, true);
    else
        held_.reset();
}

} // namespace tevrok
