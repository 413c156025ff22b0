#pragma once

#include <QFont>

class QWidget;

namespace tevrok {

// What the program's windows share: their font and their place on the screen.
class FormStyle {
public:
    // 宋体 15 pixels high: SimSun where it is installed; fontconfig finds a CJK face for the
    // other names.
    static QFont formFont();
    // Moves a window so that its frame is centred on its screen (not on its parent).
    static void centreOnScreen(QWidget* window);
    // Makes a window no larger than its screen's room without the taskbar, its frame included;
    // a window that fits keeps its size.
    static void fitOnScreen(QWidget* window);
    // A dialog with a fixed border: no resizing, no minimise or maximise box.
    static void makeFixedDialog(QWidget* dialog, int clientWidth, int clientHeight);
};

} // namespace tevrok
