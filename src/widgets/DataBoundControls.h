#pragma once

#include "widgets/RecordNavigator.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;

namespace tevrok {

class DataSet;

// Labels and edits that show the fields of a data set's current row and write what is typed
// back, as data-aware controls do: the first keystroke puts the row into the edit state; a
// move or a post through the navigator writes the typed texts first; leaving an edit for
// another control writes its field; a cancel forgets what was typed. The object is the
// navigator's link to the data set. It lives no longer than the controls it binds.
class DataBoundControls : public QObject, public RecordNavigator::DataLink {
    Q_OBJECT

public:
    // navigator: the data set's navigator, refreshed as the row and its state change; may be
    // nullptr.
    DataBoundControls(DataSet& data, RecordNavigator* navigator);
    ~DataBoundControls() override;

    // A label showing field. fitText: the label is sized to its text at each row, never
    // narrower than a small clickable width; otherwise it keeps its size.
    void bindLabel(QLabel* label, const QString& field, bool fitText);
    // Whether an empty text may be written (as the field's empty value).
    enum class Empty { Allowed, Refused };
    // An edit of a whole-number field, named quantityName in what it refuses; a text that is
    // not a whole number is refused when it is written, and stays in its edit. With
    // Empty::Refused an empty text is refused too. Any whole number, a negative one too, is
    // taken as the data layer takes it.
    void bindWholeNumberEdit(QLineEdit* edit, const QString& field, const QString& quantityName, Empty empty);
    // The controls that write the typed texts themselves before they act: moving the focus to
    // one of them does not write the edit that is left.
    void setCommands(std::function<bool(const QWidget*)> isCommand) { isCommand_ = std::move(isCommand); }

    // Shows the current row in the labels and in the edits not typed into.
    void showRow();
    // Forgets what was typed and shows the row as the data set holds it.
    void discardTyping();
    // Writes the typed texts into their fields; throws for a refused text.
    void writeTyping();
    // Cancels the row's edit state and what was typed.
    void cancelEditing();
    // Puts the current row into the edit state.
    void startEditing();

    RecordNavigator::LinkState state() const override;
    void act(RecordNavigator::Button button) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct BoundLabel {
        QLabel* label;
        QString field;
        bool fitText;
    };
    struct BoundEdit {
        QLineEdit* edit;
        QString field;
        QString quantityName;
        Empty empty;
        // Typed into since the field was last shown or written.
        bool typed = false;
    };

    void writeTyped(BoundEdit& bound);
    void refreshNavigator();

    DataSet& data_;
    RecordNavigator* navigator_;
    std::vector<BoundLabel> labels_;
    // Stable addresses: the edits' signal connections refer to their entries.
    std::vector<std::unique_ptr<BoundEdit>> edits_;
    std::function<bool(const QWidget*)> isCommand_;
};

} // namespace tevrok
