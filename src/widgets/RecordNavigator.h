#pragma once

#include <QWidget>

#include <array>

class QToolButton;

namespace tevrok {

// A data navigator: a row of buttons that move through a data set, post its edited row and cancel
// the edit. It knows the data set only through a DataLink, so that the owner can write its pending
// edits first. The buttons are enabled as the data set allows: first and previous unless at the
// beginning, next and last unless at the end, post and cancel only while a row is being edited;
// nothing while the data set is closed.
class RecordNavigator : public QWidget {
    Q_OBJECT
public:
    enum class Button { First, Prior, Next, Last, Post, Cancel };

    struct LinkState {
        bool active = false;
        // At the first row (or before it), at the last row after moving past it or to it.
        bool bof = true;
        bool eof = true;
        bool editing = false;
        // Whether edits can be written back at all.
        bool canModify = false;
    };

    // What the navigator acts on.
    class DataLink {
    public:
        virtual ~DataLink() = default;
        virtual LinkState state() const = 0;
        virtual void act(Button button) = 0;
    };

    explicit RecordNavigator(QWidget* parent = nullptr);

    // nullptr disables every button. The navigator does not own the link.
    void setDataLink(DataLink* link);
    // Enables the buttons for the link's state as it is now; the owner calls it whenever the
    // data set changes behind the navigator's back.
    void refresh();

    QToolButton* button(Button which) const { return buttons_[static_cast<std::size_t>(which)]; }

private:
    void press(Button which);

    DataLink* link_ = nullptr;
    std::array<QToolButton*, 6> buttons_{};
};

} // namespace tevrok
