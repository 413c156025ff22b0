#pragma once

namespace tevrok {

class WindowAssembly;

// The main window's start: the preparation when the window is made, and start-up initialisation
// when the initialisation timer first fires.
class WindowStartup {
public:
    explicit WindowStartup(WindowAssembly& program) : program_(program) {}

    // Page 0, the program's formats, the pickers' dates, every gated command off, the day's log,
    // the settings of tumbel.ini, the schedule's state in the log and the status bar; start-up
    // initialisation follows on the initialisation timer.
    void prepare();

    // The initialisation timer: the installation record's title and shortcut, the settings row, the
    // program's tables, the send-log rows kept back. The settings page shows the settings row also
    // when a later step fails; the error reaches the caller.
    void initialise();

private:
    void reportScheduleState();

    WindowAssembly& program_;
};

} // namespace tevrok
