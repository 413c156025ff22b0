#include "app/WindowStartup.h"

#include "app/StatusPanels.h"
#include "app/WindowAssembly.h"
#include "config/Configuration.h"
#include "config/IniFile.h"
#include "log/ActivityLog.h"
#include "maintenance/DesktopShortcutCommand.h"
#include "pages/sendlog/SendLogPage.h"
#include "pages/settings/SettingsPage.h"
#include "pages/upload/UploadPage.h"
#include "runtime/ProgramClock.h"
#include "schedule/ScheduleTexts.h"
#include "schedule/ScheduleWatch.h"
#include "widgets/ErrorDisplay.h"

#include <QCheckBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>

namespace tevrok {

void WindowStartup::prepare()
{
    WindowAssembly& p = program_;
    p.window().pages.setCurrentIndex(0);
    p.formats() = platform::LocaleFormats::applyProgramFormats();

    const QDate today = ProgramClock::today();
    p.uploadPage().resetDates(today.addDays(-1), today, today.addDays(-360), today);
    p.sendLogPage().setDateRange(today, today);

    p.access().gated.setAllEnabled(false);
    p.currentOperator().clear();

    p.log().load();

    IniFile ini(p.iniPath());
    SettingsPage& settings = p.settingsPage();
    ConnectionSettings connection;
    try {
        connection = Configuration::read(ini, p.scheduleSettings());
    } catch (...) {
        // What was read before the failing write shows, as at any other start.
        settings.showScheduleSettings();
        throw;
    }
    settings.showScheduleSettings();
    p.core().setConnectionTarget(ini, connection, p.executableFolder());
    p.core().readUploadPacing(ini);
    p.schedule().setPacing(p.core().uploadPacing());

    p.window().initialisation.start();
    reportScheduleState();
}

void WindowStartup::reportScheduleState()
{
    const ScheduleSettings& schedule = program_.scheduleSettings();
    const bool on = schedule.on;
    const QString text = ScheduleTexts::state(on, schedule.time, program_.formats().longTime);
    program_.log().add(text);
    // The status panel shows the "off" text without the log's leading blank.
    program_.window().status.setText(0, on ? text : text.mid(1));
}

void WindowStartup::initialise()
{
    WindowAssembly& p = program_;
    p.window().initialisation.stop();
    p.installation() = p.core().readInstallation();
    QWidget& window = p.window().window;
    window.setWindowTitle(p.installation().organisation + QStringLiteral("dezaviz 【") + p.installation().note +
                          QStringLiteral("】"));
    ErrorDisplay::setApplicationTitle(window.windowTitle());
    DesktopShortcutCommand::run(p.installation().organisation, p.window().executablePath);

    try {
        p.core().prepareTables();
    } catch (...) {
        p.settingsPage().showReportingSettings();
        throw;
    }
    p.settingsPage().showReportingSettings();
}

} // namespace tevrok
