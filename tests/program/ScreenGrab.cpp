// tevrok_screen_grab FILE.png: a picture of the whole screen of the X server in DISPLAY, for
// the whole-program tests of a window they can only see from outside (the Windows build's,
// drawn by Wine).
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: tevrok_screen_grab FILE.png\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).toImage().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "tevrok_screen_grab: cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
