#pragma once

#include <QSplitter>

#include <functional>
#include <utility>

namespace tevrok {

// A splitter of two panes whose second pane yields to the first when room is short. The second
// pane keeps the size it was given (by the program, or by the user dragging the handle) while
// the first has the room it needs; on a smaller splitter the second gives up room, down to its
// own minimum, and only then does the first get less than it needs. Whenever there is room
// again, the second pane has its size back. Sizes run along the splitter's orientation.
class YieldingSplitter : public QSplitter {
    Q_OBJECT

public:
    explicit YieldingSplitter(QWidget* parent = nullptr);

    // The room the first pane needs before the second yields; without it, the first pane's
    // minimum size hint.
    void setFirstPaneNeeds(std::function<int()> needs) { firstNeeds_ = std::move(needs); }
    // The second pane's size as it is to be whenever there is room.
    void setSecondPaneSize(int size);
    int secondPaneSize() const { return secondWanted_; }

    // The two panes' sizes in total (the splitter's length without its handle), for a first
    // pane that needs firstNeeds and a second that is to have secondWanted but not less than
    // secondMinimum.
    static std::pair<int, int> share(int total, int firstNeeds, int secondWanted, int secondMinimum);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    int length(const QSize& size) const;

    std::function<int()> firstNeeds_;
    int secondWanted_ = -1;
};

} // namespace tevrok
