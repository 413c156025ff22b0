
#include "pages/upload/UploadPage.h"

#include "ui_UploadPage.h"

#include "core/ProgramCore.h"
#include "data/DataSetModel.h"
#include "export/GridExport.h"
#include "pages/upload/ReadingEditorContext.h"
#include "pages/upload/ReadingEditorDialog.h"
#include "reporting/SendResultText.h"
#include "schedule/ScheduleWatch.h"
#include "widgets/DataGrid.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/PickerSectionClick.h"

#include <QKeySequence>
#include <QMenu>
#include <QPointer>

namespace tevrok {

// The outermost sequence disables the commands that would replace or move the upload list
// and gives them back as they were.
class UploadPage::SendSequence {
public:
    // holdsContinuous: "连续发送" is greyed too, for the automatic upload; a continuous send
    // keeps it, as its "停止".
    explicit SendSequence(UploadPage& page, bool holdsContinuous = false)
        : page_(page), outermost_(!page.sending()), holdsContinuous_(holdsContinuous),
          mark_(page.context_.core.uploadList())
    {
        if (!outermost_)
            return;
        // A command greyed while it has the focus would hand it on to the next one, "连续发送"
        // after "单次发送", where the next Space would ask to send the whole list. The focus
        // waits on the list and comes back afterwards.
        const QList<QWidget*> controls = heldBack();
        // The window's focus widget, also while another window is active.
        if (QWidget* focused = page_.window()->focusWidget(); controls.contains(focused)) {
            focused_ = focused;
            if (page_.grid_->isEnabled())
                page_.grid_->setFocus(Qt::OtherFocusReason);
        }
        for (QWidget* control : controls) {
            saved_.append(control->isEnabled());
            control->setEnabled(false);
        }
        menuItem_ = page_.sendAction_->isEnabled();
        page_.sendAction_->setEnabled(false);
    }
    ~SendSequence()
    {
        if (!outermost_)
            return;
        const QList<QWidget*> controls = heldBack();
        for (int i = 0; i < controls.size(); ++i)
            controls[i]->setEnabled(saved_[i]);
        page_.sendAction_->setEnabled(menuItem_);
        if (focused_ && focused_->isEnabled())
            focused_->setFocus(Qt::OtherFocusReason);
    }
    SendSequence(const SendSequence&) = delete;
    SendSequence& operator=(const SendSequence&) = delete;

private:
    QList<QWidget*> heldBack() const
    {
        const Ui::UploadPage& ui = *page_.ui_;
        QList<QWidget*> controls{ui.selectButton, ui.singleSendButton, ui.automaticMode, ui.manualMode,
                                 ui.dateRangeGroup};
        if (holdsContinuous_)
            controls.append(ui.continuousSendButton);
        return controls;
    }

    UploadPage& page_;
    const bool outermost_;
    const bool holdsContinuous_;
    const UploadList::Sending mark_;
    QList<bool> saved_;
    bool menuItem_ = true;
    QPointer<QWidget> focused_;
};

template <class Sender, class Signal>
void UploadPage::connectGuarded(Sender* sender, Signal signal, void (UploadPage::*handler)())
{
    connect(sender, signal, this, [this, handler] { tevrok::guarded([&] { (this->*handler)(); }); });
}

UploadPage::UploadPage(Context context, QWidget* parent)
    : QWidget(parent), context_(context), ui_(std::make_unique<Ui::UploadPage>())
{
    ui_->setupUi(this);
    for (QDateEdit* picker : {ui_->startDate, ui_->endDate})
        PickerSectionClick::install(picker);
    buildGrid();
    connectGuarded(ui_->sendCurrentButton, &QPushButton::clicked, &UploadPage::send);
    connectGuarded(ui_->continuousSendButton, &QPushButton::clicked, &UploadPage::toggleContinuous);
    connectGuarded(ui_->selectButton, &QPushButton::clicked, &UploadPage::select);
    connectGuarded(ui_->exportUploadButton, &QPushButton::clicked, &UploadPage::exportList);
    connectGuarded(ui_->singleSendButton, &QPushButton::clicked, &UploadPage::sendAndAdvance);
    connectGuarded(ui_->automaticMode, &QRadioButton::clicked, &UploadPage::modeChanged);
    connectGuarded(ui_->manualMode, &QRadioButton::clicked, &UploadPage::modeChanged);
}

UploadPage::~UploadPage() = default;

void UploadPage::buildGrid()
{
    auto* model = new DataSetModel(context_.core.uploadQuery(), this);
    model->setObjectName(QStringLiteral("uploadModel"));
    grid_ = new DataGrid(ui_->uploadListGroup);
    grid_->setObjectName(QStringLiteral("uploadGrid"));
    grid_->setAccessibleName(QStringLiteral("用水信息"));
    ui_->uploadListGroup->layout()->addWidget(grid_);
    grid_->setModel(model);
    grid_->setColumns({
        {QStringLiteral("序号"), QString(), 0, true, GridColumn::positionSample()},
        {QStringLiteral("平台编号"), QStringLiteral("stationNo"), 101, true, GridColumn::stationNoSample()},
        {QStringLiteral("台账号"), QStringLiteral("tzh"), 71, true, GridColumn::ledgerNumberSample()},
        {QStringLiteral("用户名"), QStringLiteral("hm"), 251, true},
        {QStringLiteral("地址"), QStringLiteral("dz"), 198, true},
        {QStringLiteral("读数"), QStringLiteral("zs"), 60, true, GridColumn::quantitySample()},
        {QStringLiteral("抄表日期"), QStringLiteral("cbrq"), 114, true, GridColumn::dateTimeSample()},
        {QStringLiteral("水量"), QStringLiteral("sl"), 93, true, GridColumn::quantitySample()},
    });
    grid_->setFooterCountField(QStringLiteral("stationNo"));
    connectGuarded(grid_, &QAbstractItemView::doubleClicked, &UploadPage::openReadingEditor);
    connectGuarded(grid_, &DataGrid::rowOpenKeyPressed, &UploadPage::openReadingEditor);
    // The manual list is shown in green.
    grid_->setRowTextColour([this](int) -> std::optional<QColor> {
        if (ui_->manualMode->isChecked())
            return QColor(0, 128, 0);
        return std::nullopt;
    });
    // The grid and the data set keep one current row.
    grid_->followCurrentRow(model);

    gridMenu_ = new QMenu(this);
    gridMenu_->setObjectName(QStringLiteral("uploadGridMenu"));
    sendAction_ = gridMenu_->addAction(QStringLiteral("单次发送"));
    sendAction_->setObjectName(QStringLiteral("uploadSendAction"));
    connectGuarded(sendAction_, &QAction::triggered, &UploadPage::sendAndAdvance);
    editAction_ = gridMenu_->addAction(QStringLiteral("修改读数"));
    editAction_->setObjectName(QStringLiteral("uploadEditAction"));
    editAction_->setShortcut(QKeySequence(Qt::Key_F2));
    // Shown in the menu only: the grid takes F2 itself.
    editAction_->setShortcutContext(Qt::WidgetShortcut);
    connectGuarded(editAction_, &QAction::triggered, &UploadPage::openReadingEditor);
    // The reading editor is for the manual list's rows, and not while a send sequence runs.
    connect(gridMenu_, &QMenu::aboutToShow, this, [this] {
        editAction_->setEnabled(ui_->manualMode->isChecked() && grid_->rowCount() > 0 && !busy() &&
                                !context_.schedule.running());
    });
    grid_->setContextMenu(gridMenu_);
    connect(ui_->manualMode, &QRadioButton::toggled, this, &UploadPage::showHowRowsOpen);
    showHowRowsOpen();
}

void UploadPage::showHowRowsOpen()
{
    grid_->setToolTip(ui_->manualMode->isChecked() ? QStringLiteral("双击一行、按回车或 F2 修改读数") : QString());
}

QPushButton* UploadPage::exportCommand() const
{
    return ui_->exportUploadButton;
}

bool UploadPage::sending() const
{
    return context_.core.uploadList().sending();
}

bool UploadPage::busy() const
{
    return sending() || readingEditorOpen_;
}

void UploadPage::select()
{
    if (!selectList())
        return;
    // The selection swallows its errors; without a word the operator would see an empty or an
    // unchanged list and not know why. The result panel says it, never a box.
    if (const QString& error = context_.core.uploadList().selectionError(); !error.isEmpty())
        emit notice(QStringLiteral("组织数据失败：%1").arg(error), true);
    // A reversed window selects nothing, and nothing warns: the result panel says why the list is
    // empty, without a box that would hold the automatic upload, whose selection this is too.
    else if (ui_->automaticMode->isChecked() && ui_->startDate->date() > ui_->endDate->date())
        emit notice(QStringLiteral("开始日期晚于结束日期，列表为空"), false);
}

bool UploadPage::selectList()
{
    // A send sequence reports the list as it stands; "组织数据" is disabled meanwhile, but the
    // automatic upload and the page change click it from code.
    if (sending())
        return false;
    const UploadList::Mode mode =
        ui_->automaticMode->isChecked() ? UploadList::Mode::Automatic : UploadList::Mode::Manual;
    // A connection that cannot be opened leaves the list and both buttons as they were.
    if (const std::optional<bool> rows =
            context_.core.uploadList().select(mode, ui_->startDate->date(), ui_->endDate->date())) {
        ui_->sendCurrentButton->setEnabled(*rows);
        ui_->continuousSendButton->setEnabled(*rows);
    }
    grid_->refreshRowColours();
    return true;
}

void UploadPage::modeChanged()
{
    if (sending())
        return;
    ui_->dateRangeGroup->setEnabled(!ui_->manualMode->isChecked());
    ui_->selectButton->click();
}

void UploadPage::send()
{
    context_.core.uploadList().send();
}

void UploadPage::sendAndAdvance()
{
    if (sending())
        return;
    SendOperation::Outcome outcome;
    {
        // An automatic upload that falls due in the retry pauses waits for this send.
        SendSequence sequence(*this);
        outcome = context_.core.uploadList().sendAndAdvance();
    }
    if (const QString result = SendResultText::single(outcome); !result.isEmpty())
        emit sendResult(result, SendResultText::needsAttention(outcome));
    context_.schedule.sendSequenceEnded();
}

void UploadPage::toggleContinuous()
{
    const QString idle = QStringLiteral("连续发送");
    const QString running = QStringLiteral("停止");
    UploadList& list = context_.core.uploadList();
    // How the run went; a click on "停止" ends its own pass without one.
    std::optional<SendProgress> progress;
    if (list.continuous() != UploadList::Continuous::Running) {
        if (sending() || context_.schedule.running() ||
            !Dialogs::current().ask(window(), QStringLiteral("询问"), QStringLiteral("是否连续发送？")))
            return;
        ui_->continuousSendButton->setText(running);
        SendSequence sequence(*this);
        grid_->setEnabled(false);
        progress.emplace(SendProgress::Sequence::Continuous, list.rowsFromCurrent());
        emit sequenceProgressed(*progress);
        QString unrecordable;
        const UploadList::ContinuousEnd end = list.runContinuous([&](const SendOperation::Outcome& outcome) {
            progress->add(outcome);
            if (outcome.unrecordable)
                unrecordable = outcome.error;
            emit sequenceProgressed(*progress);
        });
        switch (end) {
        case UploadList::ContinuousEnd::Finished:
            break;
        case UploadList::ContinuousEnd::Stopped:
            progress->stop(QStringLiteral("操作员停止"), true);
            break;
        case UploadList::ContinuousEnd::Terminated:
            progress->stop(QStringLiteral("程序正在结束"));
            break;
        case UploadList::ContinuousEnd::Unrecordable:
            progress->stop(QStringLiteral("发送无法记录：") + unrecordable);
            break;
        }
    } else {
        // "停止", clicked inside the running send's waits: the run ends after its current row.
        list.stopContinuous();
        ui_->continuousSendButton->setText(idle);
        grid_->setEnabled(false);
    }
    ui_->continuousSendButton->setText(idle);
    grid_->setEnabled(true);
    list.continuousEnded();
    if (progress)
        emit sequenceEnded(*progress);
    // An automatic upload that fell due during the run starts now that it is over.
    context_.schedule.sendSequenceEnded();
}

void UploadPage::exportList()
{
    GridExport(context_.log).run(*grid_, QStringLiteral("上报信息记录表"), context_.currentOperator);
}

void UploadPage::openReadingEditor()
{
    ProgramCore& core = context_.core;
    ReadingEditorContext context{core.uploadQuery(),
                                 core.connection(),
                                 [&core]() -> const SqlDialect& { return core.dialect(); },
                                 [this] { return ui_->manualMode->isChecked(); },
                                 [this] { return sending() || context_.schedule.running(); },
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
    context_.schedule.sendSequenceEnded();
}

void UploadPage::shown()
{
    ui_->selectButton->click();
}

void UploadPage::selectCandidates(QDate start)
{
    ui_->startDate->setDate(start);
    if (!ui_->automaticMode->isChecked()) {
        ui_->automaticMode->setChecked(true);
        ui_->dateRangeGroup->setEnabled(true);
    }
    // No box that would hold the upload up until somebody answers it.
    selectList();
}

void UploadPage::resetDates(QDate start, QDate end, QDate earliest, QDate latest)
{
    for (QDateEdit* picker : {ui_->startDate, ui_->endDate})
        picker->setDateRange(earliest, latest);
    ui_->startDate->setDate(start);
    ui_->endDate->setDate(end);
}

void UploadPage::holdListCommands(bool hold)
{
    if (hold)
        held_ = std::make_unique<SendSequence>(*this, true);
    else
        held_.reset();
}

} // namespace tevrok
