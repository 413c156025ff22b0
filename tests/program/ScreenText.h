#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

namespace tevrok::testing {

class XvfbServer;

// What the window shows, read from a picture of the X server's screen as a clerk reads it: the
// text looked for is drawn in this process in the fonts the program's windows use, and a place
// of the picture shows it when every pixel the glyphs fill is dark there and every pixel they
// leave blank is the background around them.
class ScreenText {
public:
    // A picture of the whole screen now, taken by a client of the display; also saved at
    // keepAs when one is given.
    static QImage grab(const XvfbServer& display, const QString& keepAs = {});
    // The same, kept as NAME.png in the build's program-screenshots folder for a look.
    static QImage keep(const XvfbServer& display, const QString& name);

    // Where `text` stands in the picture (its top left corner), drawn in one of the program's
    // fonts (the form's and the system's, at the pixel sizes of its fields, status bar and
    // message boxes); nothing when the picture does not show it. A text that is part of a
    // longer `message` is looked for as it stands in the message, which may be wrapped over
    // several lines anywhere before it. scale: the window's QT_SCALE_FACTOR, at which its texts
    // are drawn larger.
    static std::optional<QPoint> find(const QImage& picture, const QString& text, const QString& message = {},
                                      qreal scale = 1);

    // Where a picture named NAME is kept for a look: NAME.png in the build's
    // program-screenshots folder, which is made when missing.
    static QString keptPath(const QString& name);

    // Takes a picture of the screen, keeps it as NAME.png in the build's program-screenshots
    // folder for a look, and expects each of parts of message on it.
    static void expectShown(const XvfbServer& display, const QString& name, const QString& message,
                            const QStringList& parts);
};

} // namespace tevrok::testing
