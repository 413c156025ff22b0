#pragma once

#include <QObject>

class QWidget;

namespace tevrok {

// Enter (Return or the keypad's Enter) on a focused push or tool button of a window presses it,
// as Space does and as Windows programs do. Qt gives Enter to a push button only in a dialog,
// where it presses the focused button or the default one: dialogs keep that.
//
// An auto-repeated Enter presses nothing more; a disabled or hidden button never has the focus.
class EnterPressesButtons : public QObject {
public:
    // For the buttons of window; owned by the window.
    static void install(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit EnterPressesButtons(QWidget* window);

    QWidget* window_;
};

} // namespace tevrok
