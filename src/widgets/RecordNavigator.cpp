#include "widgets/RecordNavigator.h"

#include "widgets/ErrorDisplay.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace tevrok {

namespace {
struct ButtonLook {
    const char* name;
    const char* glyph;
    const char* hint;
};
// In the order of RecordNavigator::Button.
constexpr std::array<ButtonLook, 6> looks{{
    {"firstRecord", "|◀", "第一条记录"},
    {"priorRecord", "◀", "上一条记录"},
    {"nextRecord", "▶", "下一条记录"},
    {"lastRecord", "▶|", "最后一条记录"},
    {"postEdit", "✔", "保存修改"},
    {"cancelEdit", "✖", "取消修改"},
}};
} // namespace

RecordNavigator::RecordNavigator(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < looks.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(looks[i].name));
        button->setText(QString::fromUtf8(looks[i].glyph));
        button->setToolTip(QString::fromUtf8(looks[i].hint));
        button->setAccessibleName(QString::fromUtf8(looks[i].hint));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setFocusPolicy(Qt::TabFocus);
        layout->addWidget(button);
        buttons_[i] = button;
        const auto which = static_cast<Button>(i);
        connect(button, &QToolButton::clicked, this, [this, which] { press(which); });
    }
    refresh();
}

void RecordNavigator::setDataLink(DataLink* link)
{
    link_ = link;
    refresh();
}

void RecordNavigator::refresh()
{
    const LinkState state = link_ ? link_->state() : LinkState{};
    const bool enabled = isEnabled() && state.active;
    const bool up = enabled && !state.bof;
    const bool down = enabled && !state.eof;
    const bool editing = enabled && state.canModify && state.editing;
    button(Button::First)->setEnabled(up);
    button(Button::Prior)->setEnabled(up);
    button(Button::Next)->setEnabled(down);
    button(Button::Last)->setEnabled(down);
    button(Button::Post)->setEnabled(editing);
    button(Button::Cancel)->setEnabled(editing);
}

void RecordNavigator::press(Button which)
{
    if (link_ != nullptr)
        guarded([this, which] { link_->act(which); });
    // A failed action may still have moved the data set.
    refresh();
}

} // namespace tevrok
