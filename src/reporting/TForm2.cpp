#include "reporting/TForm2.h"

#include "ui_Unit2.h"

#include "data/SqlDialect.h"
#include "data/TableDefinitions.h"
#include "register/FieldCopy.h"
#include "reporting/ReadingEditorContext.h"
#include "runtime/ProgramClock.h"
#include "widgets/DBNavigator.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/FormStyle.h"

#include <QApplication>
#include <QDateTime>
#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>

namespace tevrok {

namespace {
constexpr int clientWidth = 585;
constexpr int clientHeight = 322;
constexpr int pickerDays = 60;
// An empty value stays clickable.
constexpr int minimumTextWidth = 24;

QDate today()
{
    return ProgramClock::today();
}
} // namespace

// The navigator's view of the upload list: the typed texts are written before every move and
// post, as a data-bound edit writes its field when its data set leaves the row.
class TForm2::NavigatorLink : public DBNavigator::DataLink {
public:
    explicit NavigatorLink(TForm2& form) : form_(form) {}

    DBNavigator::LinkState state() const override
    {
        const DataSet& list = *form_.DataSource1;
        return {list.isOpen(), list.bof(), list.eof(), list.state() == DataSet::State::Edit,
                !list.updateTable().isEmpty()};
    }

    void act(DBNavigator::Button button) override
    {
        DataSet& list = *form_.DataSource1;
        using Button = DBNavigator::Button;
        if (button == Button::Cancel) {
            form_.cancelEditing();
            return;
        }
        form_.writeTyping();
        switch (button) {
        case Button::First:
            list.first();
            break;
        case Button::Prior:
            list.prior();
            break;
        case Button::Next:
            list.next();
            break;
        case Button::Last:
            list.last();
            break;
        case Button::Post:
            if (list.state() == DataSet::State::Edit)
                list.post();
            break;
        case Button::Cancel:
            break;
        }
    }

private:
    TForm2& form_;
};

TForm2::TForm2(ReadingEditorContext& context, QWidget* parent)
    : QDialog(parent), ui(new Ui::TForm2), DataSource1(&context.uploadList), ADOQuery1(context.connection),
      context_(context), navigatorLink_(std::make_unique<NavigatorLink>(*this))
{
    ui->setupUi(this);
    FormStyle::makeFixedDialog(this, clientWidth, clientHeight);

    setFont(FormStyle::formFont());
    for (QLabel* label :
         {ui->Label1, ui->Label2, ui->Label3, ui->Label4, ui->Label5, ui->Label6, ui->Label7, ui->Label8})
        label->adjustSize();

    // Posting the list's row writes the register row it was read from; the list's fields are
    // columns of the register by name.
    DataSource1->setUpdateTable(TableDefinitions::accountRegister().name);

    texts_ = {{
        {ui->DBText1, QStringLiteral("hm"), &TForm2::DBText1Click},
        {ui->DBText2, QStringLiteral("dz"), &TForm2::DBText2Click},
        {ui->DBText3, QStringLiteral("tzh"), &TForm2::DBText3Click},
        {ui->DBText4, QStringLiteral("stationNo"), &TForm2::DBText4Click},
    }};
    for (const BoundText& bound : texts_) {
        // Keyboard users reach the copy commands too: Tab to a value, then Space or Enter.
        bound.label->setFocusPolicy(Qt::TabFocus);
        bound.label->setAccessibleDescription(bound.label->toolTip().isEmpty() ? ui->GroupBox1->toolTip()
                                                                               : bound.label->toolTip());
        bound.label->installEventFilter(this);
    }
    edits_ = {{{ui->DBEdit1, QStringLiteral("zs")}, {ui->DBEdit2, QStringLiteral("sl")}}};
    for (BoundEdit& bound : edits_) {
        bound.edit->installEventFilter(this);
        connect(bound.edit, &QLineEdit::textEdited, this, [this, &bound] {
            // The first keystroke puts the row into the edit state, as a data-bound edit does.
            bound.typed = true;
            guarded([this] { startEditing(); });
        });
    }

    ui->DBNavigator1->setDataLink(navigatorLink_.get());
    // The commands come after the edits; the navigator and the copy labels follow them.
    QWidget* previous = ui->DBText2;
    for (auto which : {DBNavigator::Button::First, DBNavigator::Button::Prior, DBNavigator::Button::Next,
                       DBNavigator::Button::Last, DBNavigator::Button::Post, DBNavigator::Button::Cancel}) {
        QWidget* button = ui->DBNavigator1->button(which);
        setTabOrder(previous, button);
        previous = button;
    }

    connect(DataSource1, &DataSet::reset, this, &TForm2::discardTyping);
    connect(DataSource1, &DataSet::currentRowChanged, this, &TForm2::discardTyping);
    connect(DataSource1, &DataSet::rowChanged, this, &TForm2::showRow);
    connect(DataSource1, &DataSet::endsChanged, ui->DBNavigator1, &DBNavigator::refresh);

    connect(ui->Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { guarded([this] { BitBtn1Click(); }); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, [this] { guarded([this] { BitBtn2Click(); }); });

    guarded([this] { FormCreate(); });
    // Connected after FormCreate: only the user's picks change the row's state.
    connect(ui->DateTimePicker1, &QDateEdit::dateChanged, this,
            [this] { guarded([this] { DateTimePicker1Change(); }); });

    discardTyping();
    ui->DBEdit1->setFocus();
}

TForm2::~TForm2()
{
    // The list outlives the dialog; its signals must not reach the controls being deleted.
    disconnect(DataSource1, nullptr, this, nullptr);
    delete ui;
}

bool TForm2::open(ReadingEditorContext& context, QWidget* parent)
{
    // A send sequence reports the list as it stands.
    if (context.sendSequenceRunning())
        return false;
    if (!context.manualMode())
        return false;
    if (!context.uploadList.isOpen() || context.uploadList.isEmpty())
        return false;
    {
        TForm2 Form2(context, parent);
        Form2.exec();
    }
    // The list shows the stored values again, from its first row, for the next send.
    context.runSelection();
    return true;
}

void TForm2::FormCreate()
{
    const QDate now = today();
    ui->DateTimePicker1->setDateRange(now.addDays(-pickerDays), now);
    ui->DateTimePicker1->setDate(now.addDays(-1));
}

void TForm2::DateTimePicker1Change()
{
    startEditing();
}

void TForm2::Button1Click()
{
    DataSet& list = *DataSource1;
    writeTyping();
    if (list.state() == DataSet::State::Edit)
        list.post();

    ADOQuery1.setStatement(context_.dialect().updateReadingDate(ui->DBText4->text(), ui->DateTimePicker1->date()));
    ADOQuery1.execute();

    list.next();
    const int noted = list.recNo();
    // The statement runs again, so the list shows what the register now holds.
    list.open();
    if (noted >= 1 && noted <= list.recordCount())
        list.moveTo(noted);
}

void TForm2::BitBtn1Click()
{
    Button1Click();
    BitBtn2Click();
}

void TForm2::BitBtn2Click()
{
    cancelEditing();
    done(QDialog::Rejected);
}

void TForm2::DBText1Click()
{
    FieldCopy::copyText(this, ui->DBText1->text());
}

void TForm2::DBText2Click()
{
    FieldCopy::copyText(this, ui->DBText2->text());
}

void TForm2::DBText3Click()
{
    FieldCopy::copyText(this, ui->DBText3->text());
}

void TForm2::DBText4Click()
{
    FieldCopy::copyText(this, ui->DBText4->text());
}

void TForm2::showRow()
{
    const DataSet& list = *DataSource1;
    const auto shown = [&list](const QString& field) {
        // A list that a failed selection left closed has no fields.
        return list.hasField(field) ? list.text(field) : QString();
    };
    for (const BoundText& bound : texts_) {
        bound.label->setText(shown(bound.field));
        // DBText3 keeps its size; the others fit their text.
        if (bound.label != ui->DBText3) {
            bound.label->adjustSize();
            bound.label->resize(std::max(bound.label->width(), minimumTextWidth), bound.label->height());
        }
    }
    for (BoundEdit& bound : edits_) {
        if (!bound.typed)
            bound.edit->setText(shown(bound.field));
    }
    ui->DBNavigator1->refresh();
}

void TForm2::discardTyping()
{
    for (BoundEdit& bound : edits_)
        bound.typed = false;
    showRow();
}

void TForm2::writeTyping()
{
    for (BoundEdit& bound : edits_)
        writeTyped(bound);
}

void TForm2::writeTyped(BoundEdit& bound)
{
    if (!bound.typed)
        return;
    const QString typed = bound.edit->text();
    const QString digits = typed.trimmed();
    bool whole = true;
    if (!digits.isEmpty())
        digits.toInt(&whole);
    if (!whole) {
        bound.edit->setFocus();
        bound.edit->selectAll();
        throw std::runtime_error(QStringLiteral("'%1' 不是有效的整数").arg(typed).toStdString());
    }
    DataSet& list = *DataSource1;
    if (list.state() != DataSet::State::Edit)
        list.edit();
    // Cleared first, so that the row's change shows the stored form of the value.
    bound.typed = false;
    try {
        list.setValue(bound.field, typed);
    } catch (...) {
        bound.typed = true;
        throw;
    }
}

void TForm2::cancelEditing()
{
    for (BoundEdit& bound : edits_)
        bound.typed = false;
    DataSource1->cancel();
    showRow();
}

void TForm2::startEditing()
{
    DataSource1->edit();
    ui->DBNavigator1->refresh();
}

bool TForm2::isCommand(const QWidget* widget) const
{
    if (widget == nullptr)
        return false;
    return widget == ui->Button1 || widget == ui->BitBtn1 || widget == ui->BitBtn2 ||
           widget->parentWidget() == ui->DBNavigator1;
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        ui->BitBtn2->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the screen, not on the main window.
    FormStyle::centreOnScreen(this);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    for (const BoundText& bound : texts_) {
        if (watched != bound.label)
            continue;
        bool clicked = false;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            clicked = mouse->button() == Qt::LeftButton && bound.label->rect().contains(mouse->position().toPoint());
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            clicked = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        if (clicked) {
            guarded([this, &bound] { (this->*bound.click)(); });
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }

    for (BoundEdit& bound : edits_) {
        if (watched != bound.edit || event->type() != QEvent::FocusOut || !bound.typed)
            continue;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving the edit for another control writes its field. A command writes it itself
        // before it acts, and a box or another window taking the focus is no leaving.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
            isCommand(QApplication::focusWidget()))
            break;
        QLineEdit* edit = bound.edit;
        bool refused = false;
        guarded([this, &bound, &refused] {
            try {
                writeTyped(bound);
            } catch (...) {
                refused = true;
                throw;
            }
        });
        // The refused text stays, and so does the focus.
        if (refused)
            QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
        break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tevrok
