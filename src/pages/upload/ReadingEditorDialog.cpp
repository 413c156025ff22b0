#include "pages/upload/ReadingEditorDialog.h"

#include "ui_ReadingEditorDialog.h"

#include "data/SqlDialect.h"
#include "data/TableDefinitions.h"
#include "pages/upload/ReadingEditorContext.h"
#include "qtcompat/EventPosition.h"
#include "runtime/ProgramClock.h"
#include "widgets/DataBoundControls.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/FieldCopy.h"
#include "widgets/FormStyle.h"
#include "widgets/PickerSectionClick.h"
#include "widgets/RecordNavigator.h"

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
    : QDialog(parent), ui_(std::make_unique<Ui::ReadingEditorDialog>()), uploadList_(&context.uploadList),
      readingDateQuery_(context.connection), context_(context)
{
    ui_->setupUi(this);
    PickerSectionClick::install(ui_->readingDate);
    FormStyle::makeFixedDialog(this, clientWidth, clientHeight);

    setFont(FormStyle::formFont());
    for (QLabel* label :
         {ui_->customerNameCaption, ui_->customerAddressCaption, ui_->readingCaption, ui_->volumeCaption,
          ui_->readingDateCaption, ui_->platformNumberCaption, ui_->ledgerCaption, ui_->volumeOptional})
        label->adjustSize();

    // Posting the list's row writes the register row it was read from; the list's fields are
    // columns of the register by name.
    uploadList_->setUpdateTable(TableDefinitions::accountRegister().name);

    // The data-bound controls over the upload list. The ledger number keeps its size; the others fit their text.
    bound_ = std::make_unique<DataBoundControls>(*uploadList_, ui_->navigator);
    bound_->bindLabel(ui_->customerNameText, QStringLiteral("hm"), true);
    bound_->bindLabel(ui_->customerAddressText, QStringLiteral("dz"), true);
    bound_->bindLabel(ui_->ledgerText, QStringLiteral("tzh"), false);
    bound_->bindLabel(ui_->platformNumberText, QStringLiteral("stationNo"), true);
    // A row without a reading cannot be reported; a negative one is taken as any whole number.
    bound_->bindWholeNumberEdit(ui_->readingEdit, QStringLiteral("zs"), QStringLiteral("水表读数"),
                                DataBoundControls::Empty::Refused);
    bound_->bindWholeNumberEdit(ui_->volumeEdit, QStringLiteral("sl"), QStringLiteral("当月用量"),
                                DataBoundControls::Empty::Allowed);
    bound_->setCommands([this](const QWidget* widget) { return isCommand(widget); });

    copyLabels_ = {{
        {ui_->customerNameText, &ReadingEditorDialog::copyName},
        {ui_->customerAddressText, &ReadingEditorDialog::copyAddress},
        {ui_->ledgerText, &ReadingEditorDialog::copyLedgerNumber},
        {ui_->platformNumberText, &ReadingEditorDialog::copyStationNo},
    }};
    for (const CopyLabel& copy : copyLabels_) {
        // Keyboard users reach the copy commands too: Tab to a value, then Space or Enter.
        copy.label->setFocusPolicy(Qt::TabFocus);
        copy.label->setAccessibleDescription(copy.label->toolTip().isEmpty() ? ui_->readingGroup->toolTip()
                                                                             : copy.label->toolTip());
        copy.label->installEventFilter(this);
    }

    // The commands come after the edits; the navigator and the copy labels follow them.
    QWidget* previous = ui_->customerAddressText;
    for (auto which : {RecordNavigator::Button::First, RecordNavigator::Button::Prior, RecordNavigator::Button::Next,
                       RecordNavigator::Button::Last, RecordNavigator::Button::Post, RecordNavigator::Button::Cancel}) {
        QWidget* button = ui_->navigator->button(which);
        setTabOrder(previous, button);
        previous = button;
    }

    connect(ui_->saveReadingButton, &QPushButton::clicked, this, [this] { guarded([this] { save(); }); });
    connect(ui_->okButton, &QPushButton::clicked, this, [this] { guarded([this] { saveAndClose(); }); });
    connect(ui_->closeButton, &QPushButton::clicked, this, [this] { guarded([this] { cancelAndClose(); }); });

    guarded([this] { resetDatePicker(); });
    // Connected after resetDatePicker: only the user's picks change the row's state.
    connect(ui_->readingDate, &QDateEdit::dateChanged, this, [this] { guarded([this] { datePicked(); }); });

    bound_->discardTyping();
    ui_->readingEdit->setFocus();
}

ReadingEditorDialog::~ReadingEditorDialog()
{
    // The list outlives the dialog; its signals must not reach the controls being deleted.
    bound_.reset();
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
        ReadingEditorDialog dialog(context, parent);
        dialog.exec();
    }
    // The list shows the stored values again, from its first row, for the next send.
    context.runSelection();
    return true;
}

void ReadingEditorDialog::resetDatePicker()
{
    const QDate now = ProgramClock::today();
    ui_->readingDate->setDateRange(now.addDays(-pickerDays), now);
    ui_->readingDate->setDate(now.addDays(-1));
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
        context_.dialect().updateReadingDate(ui_->platformNumberText->text(), ui_->readingDate->date()));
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
    FieldCopy::copyText(this, ui_->customerNameText->text());
}

void ReadingEditorDialog::copyAddress()
{
    FieldCopy::copyText(this, ui_->customerAddressText->text());
}

void ReadingEditorDialog::copyLedgerNumber()
{
    FieldCopy::copyText(this, ui_->ledgerText->text());
}

void ReadingEditorDialog::copyStationNo()
{
    FieldCopy::copyText(this, ui_->platformNumberText->text());
}

bool ReadingEditorDialog::isCommand(const QWidget* widget) const
{
    if (widget == nullptr)
        return false;
    return widget == ui_->saveReadingButton || widget == ui_->okButton || widget == ui_->closeButton ||
           widget->parentWidget() == ui_->navigator;
}

void ReadingEditorDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        ui_->closeButton->click();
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
            clicked = mouse->button() == Qt::LeftButton && copy.label->rect().contains(positionOf(*mouse).toPoint());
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
