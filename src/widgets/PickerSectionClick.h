#pragma once

#include <QObject>

class QDateTimeEdit;
class QLineEdit;

namespace tevrok {

// A click into a date or time picker selects the whole section under it (the hour, the
// minute, the day...), as the pickers of Windows do, so that the digits typed next replace
// that section. Without it the click only places the text cursor inside the section, where a
// typed digit makes the section too long and the picker drops it.
//
// A click with Shift or another modifier, a double click and a drag keep the edit's own
// handling.
class PickerSectionClick : public QObject {
public:
    // Owned by the picker.
    static void install(QDateTimeEdit* picker);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PickerSectionClick(QDateTimeEdit* picker, QLineEdit* text);

    QDateTimeEdit* picker_;
    QLineEdit* text_;
};

} // namespace tevrok
