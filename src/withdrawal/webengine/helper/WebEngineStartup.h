#pragma once

namespace tevrok {

// What Qt WebEngine needs before the application object exists.
class WebEngineStartup {
public:
    // Called in main() before QApplication: shares OpenGL contexts between the window and the
    // browser, and turns Chromium's sandbox off when the program runs as root (Chromium refuses
    // to start its sandbox for root). An explicit QTWEBENGINE_DISABLE_SANDBOX is left as it is.
    static void prepare();

    // Turns the sandbox off unconditionally (tests, which run as root on the build machines).
    static void disableSandbox();
};

} // namespace tevrok
