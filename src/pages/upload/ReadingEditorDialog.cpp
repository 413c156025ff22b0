#include "pages/upload/ReadingEditorDialog.h"

#include "ui_ReadingEditorDialog.h"

#include "data/SqlDialect.h"
#include "data/TableDefinitions.h"
#include "pages/upload/ReadingEditorContext.h"
#include "runtime/ProgramClock.h"
#include "widgets/DBNavigator.h"
#include "widgets/DataBoundControls.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/FieldCopy.h"
#include "widgets/FormStyle.h"
#include "widgets/PickerSectionClick.h"

#include <QDateTime>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>

namespace tevrok {

namespace {
constexpr int clientWidth = 585;
constexpr int clientHeight = 322;
constexpr int pickerDays = 60;
} // namespace

ReadingEditorDialog::ReadingEditorDialog(ReadingEditorContext& context, QWidget* parent)
    : QDialog(parent), ui(new Ui::ReadingEditorDialog), uploadList_(&context.uploadList),
      readingDateQuery_(context.connection), context_(context)
{
    ui->setupUi(this);
    PickerSectionClick::install(ui->DateTimePicker1);
    FormStyle::makeFixedDialog(this, clientWidth, clientHeight);

    setFont(FormStyle::formFont());
    for (QLabel* label :
         {ui->Label1, ui->Label2, ui->Label3, ui->Label4, ui->Label5, ui->Label6, ui->Label7, ui->Label8})
        label->adjustSize();

    // Posting the list's row writes the register row it was read from; the list's fields are
    // columns of the register by name.
    uploadList_->setUpdateTable(TableDefinitions::accountRegister().name);

    // The data-bound controls over the upload list. DBText3 keeps its size; the others fit their text.
    bound_ = std::make_unique<DataBoundControls>(*uploadList_, ui->DBNavigator1);
    bound_->bindLabel(ui->DBText1, QStringLiteral("hm"), true);
    bound_->bindLabel(ui->DBText2, QStringLiteral("dz"), true);
    bound_->bindLabel(ui->DBText3, QStringLiteral("tzh"), false);
    bound_->bindLabel(ui->DBText4, QStringLiteral("stationNo"), true);
    // A meter reading is never negative, and a row without one cannot be reported.
    bound_->bindWholeNumberEdit(ui->DBEdit1, QStringLiteral("zs"), QStringLiteral("水表读数"));
    bound_->bindWholeNumberEdit(ui->DBEdit2, QStringLiteral("sl"));
    bound_->setCommands([this](const QWidget* widget) { return isCommand(widget); });

    copyLabels_ = {{
        {ui->DBText1, &ReadingEditorDialog::copyName},
        {ui->DBText2, &ReadingEditorDialog::copyAddress},
        {ui->DBText3, &ReadingEditorDialog::copyLedgerNumber},
        {ui->DBText4, &ReadingEditorDialog::copyStationNo},
    }};
    for (const CopyLabel& copy : copyLabels_) {
        // Keyboard users reach the copy commands too: Tab to a value, then Space or Enter.
        copy.label->setFocusPolicy(Qt::TabFocus);
        copy.label->setAccessibleDescription(copy.label->toolTip().isEmpty() ? ui->GroupBox1->toolTip()
                                                                             : copy.label->toolTip());
        copy.label->installEventFilter(this);
    }

    // The commands come after the edits; the navigator and the copy labels follow them.
    QWidget* previous = ui->DBText2;
    for (auto which : {DBNavigator::Button::First, DBNavigator::Button::Prior, DBNavigator::Button::Next,
                       DBNavigator::Button::Last, DBNavigator::Button::Post, DBNavigator::Button::Cancel}) {
        QWidget* button = ui->DBNavigator1->button(which);
        setTabOrder(previous, button);
        previous = button;
    }

    connect(ui->Button1, &QPushButton::clicked, this, [this] { guarded([this] { save(); }); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { guarded([this] { saveAndClose(); }); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, [this] { guarded([this] { cancelAndClose(); }); });

    guarded([this] { resetDatePicker(); });
    // Connected after resetDatePicker: only the user's picks change the row's state.
    connect(ui->DateTimePicker1, &QDateEdit::dateChanged, this, [this] { guarded([this] { datePicked(); }); });

    bound_->discardTyping();
    ui->DBEdit1->setFocus();
}

ReadingEditorDialog::~ReadingEditorDialog()
{
    // The list outlives the dialog; its signals must not reach the controls being deleted.
    bound_.reset();
    delete ui;
}

bool ReadingEditorDialog::open(ReadingEditorContext& context, QWidget* parent)
{
    // A send sequence reports the list as it stands.
    if (context.sendSequenceRunning())
        return false;
    if (!context.manualMode())
        return false;
    if (!context.uploadList.isOpen() || context.uploadList.isEmpty())
        return false;
    {
        ReadingEditorDialog Form2(context, parent);
        Form2.exec();
    }
    // The list shows the stored values again, from its first row, for the next send.
    context.runSelection();
    return true;
}

void ReadingEditorDialog::resetDatePicker()
{
    const QDate now = ProgramClock::today();
    ui->DateTimePicker1->setDateRange(now.addDays(-pickerDays), now);
    ui->DateTimePicker1->setDate(now.addDays(-1));
}

void ReadingEditorDialog::datePicked()
{
    bound_->startEditing();
}

void ReadingEditorDialog::save()
{
    DataSet& list = *uploadList_;
    bound_->writeTyping();
    if (list.state() == DataSet::State::Edit)
        list.post();

    readingDateQuery_.setStatement(
        context_.dialect().updateReadingDate(ui->DBText4->text(), ui->DateTimePicker1->date()));
    readingDateQuery_.execute();

    list.next();
    const int noted = list.recNo();
    // The statement runs again, so the list shows what the register now holds.
    list.open();
    if (noted >= 1 && noted <= list.recordCount())
        list.moveTo(noted);
}

void ReadingEditorDialog::saveAndClose()
{
    save();
    cancelAndClose();
}

void ReadingEditorDialog::cancelAndClose()
{
    bound_->cancelEditing();
    done(QDialog::Rejected);
}

void ReadingEditorDialog::copyName()
{
    FieldCopy::copyText(this, ui->DBText1->text());
}

void ReadingEditorDialog::copyAddress()
{
    FieldCopy::copyText(this, ui->DBText2->text());
}

void ReadingEditorDialog::copyLedgerNumber()
{
    FieldCopy::copyText(this, ui->DBText3->text());
}

void ReadingEditorDialog::copyStationNo()
{
    FieldCopy::copyText(this, ui->DBText4->text());
}

bool ReadingEditorDialog::isCommand(const QWidget* widget) const
{
    if (widget == nullptr)
        return false;
    return widget == ui->Button1 || widget == ui->BitBtn1 || widget == ui->BitBtn2 ||
           widget->parentWidget() == ui->DBNavigator1;
}

void ReadingEditorDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        ui->BitBtn2->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ReadingEditorDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the screen, not on the main window.
    FormStyle::centreOnScreen(this);
}

bool ReadingEditorDialog::eventFilter(QObject* watched, QEvent* event)
{
    for (const CopyLabel& copy : copyLabels_) {
        if (watched != copy.label)
            continue;
        bool clicked = false;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            clicked = mouse->button() == Qt::LeftButton && copy.label->rect().contains(mouse->position().toPoint());
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            clicked = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        if (clicked) {
            guarded([this, &copy] { (this->*copy.click)(); });
            return true;
        }
        break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tevrok
