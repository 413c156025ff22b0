#include "widgets/DataBoundControls.h"

#include "widgets/Dialogs.h"

#include "data/DataSet.h"
#include "widgets/ErrorDisplay.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace tevrok {

namespace {
// An empty value stays clickable.
constexpr int minimumTextWidth = 24;
} // namespace

DataBoundControls::DataBoundControls(DataSet& data, RecordNavigator* navigator) : data_(data), navigator_(navigator)
{
    connect(&data_, &DataSet::reset, this, &DataBoundControls::discardTyping);
    connect(&data_, &DataSet::currentRowChanged, this, &DataBoundControls::discardTyping);
    connect(&data_, &DataSet::rowChanged, this, &DataBoundControls::showRow);
    connect(&data_, &DataSet::endsChanged, this, &DataBoundControls::refreshNavigator);
    if (navigator_)
        navigator_->setDataLink(this);
}

DataBoundControls::~DataBoundControls()
{
    if (navigator_)
        navigator_->setDataLink(nullptr);
}

void DataBoundControls::bindLabel(QLabel* label, const QString& field, bool fitText)
{
    labels_.push_back({label, field, fitText});
}

void DataBoundControls::bindWholeNumberEdit(QLineEdit* edit, const QString& field, const QString& quantityName,
                                            Empty empty)
{
    edits_.push_back(std::make_unique<BoundEdit>(BoundEdit{edit, field, quantityName, empty}));
    BoundEdit& bound = *edits_.back();
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this, &bound] {
        // The first keystroke puts the row into the edit state.
        bound.typed = true;
        guarded([this] { startEditing(); });
    });
}

void DataBoundControls::showRow()
{
    const auto shown = [this](const QString& field) {
        // A data set that a failed statement left closed has no fields.
        return data_.hasField(field) ? data_.text(field) : QString();
    };
    for (const BoundLabel& bound : labels_) {
        bound.label->setText(shown(bound.field));
        if (bound.fitText) {
            bound.label->adjustSize();
            bound.label->resize(std::max(bound.label->width(), minimumTextWidth), bound.label->height());
        }
    }
    for (const auto& bound : edits_) {
        if (!bound->typed)
            bound->edit->setText(shown(bound->field));
    }
    refreshNavigator();
}

void DataBoundControls::discardTyping()
{
    for (const auto& bound : edits_)
        bound->typed = false;
    showRow();
}

void DataBoundControls::writeTyping()
{
    for (const auto& bound : edits_)
        writeTyped(*bound);
}

void DataBoundControls::writeTyped(BoundEdit& bound)
{
    if (!bound.typed)
        return;
    const QString typed = bound.edit->text();
    const QString digits = typed.trimmed();
    bool whole = true;
    if (!digits.isEmpty())
        digits.toInt(&whole);
    QString refusal;
    if (whole && bound.empty == Empty::Refused && digits.isEmpty())
        refusal = bound.quantityName + QStringLiteral("不能为空！");
    if (!whole || !refusal.isEmpty()) {
        bound.edit->setFocus();
        bound.edit->selectAll();
        if (!whole)
            // The data layer's words, after the field they are about.
            throw std::runtime_error(
                QStringLiteral("%1：'%2' 不是有效的整数").arg(bound.quantityName, typed).toStdString());
        // Said where the operator types, in the program's own words.
        Dialogs::current().warning(bound.edit->window(), QStringLiteral("警告信息"), refusal);
        throw CommandRefused();
    }
    if (data_.state() != DataSet::State::Edit)
        data_.edit();
    // Cleared first, so that the row's change shows the stored form of the value.
    bound.typed = false;
    try {
        data_.setValue(bound.field, typed);
    } catch (...) {
        bound.typed = true;
        throw;
    }
}

void DataBoundControls::cancelEditing()
{
    for (const auto& bound : edits_)
        bound->typed = false;
    data_.cancel();
    showRow();
}

void DataBoundControls::startEditing()
{
    data_.edit();
    refreshNavigator();
}

void DataBoundControls::refreshNavigator()
{
    if (navigator_)
        navigator_->refresh();
}

RecordNavigator::LinkState DataBoundControls::state() const
{
    return {data_.isOpen(), data_.bof(), data_.eof(), data_.state() == DataSet::State::Edit,
            !data_.updateTable().isEmpty()};
}

void DataBoundControls::act(RecordNavigator::Button button)
{
    using Button = RecordNavigator::Button;
    if (button == Button::Cancel) {
        cancelEditing();
        return;
    }
    writeTyping();
    switch (button) {
    case Button::First:
        data_.first();
        break;
    case Button::Prior:
        data_.prior();
        break;
    case Button::Next:
        data_.next();
        break;
    case Button::Last:
        data_.last();
        break;
    case Button::Post:
        if (data_.state() == DataSet::State::Edit)
            data_.post();
        break;
    case Button::Cancel:
        break;
    }
}

bool DataBoundControls::eventFilter(QObject* watched, QEvent* event)
{
    for (const auto& entry : edits_) {
        BoundEdit& bound = *entry;
        if (watched != bound.edit || event->type() != QEvent::FocusOut || !bound.typed)
            continue;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving the edit for another control writes its field. A command writes it itself
        // before it acts, and a box or another window taking the focus is no leaving.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
            (isCommand_ && isCommand_(QApplication::focusWidget())))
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
    return QObject::eventFilter(watched, event);
}

} // namespace tevrok
