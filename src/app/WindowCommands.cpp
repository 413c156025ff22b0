#include "app/WindowCommands.h"

#include "access/LoginDialog.h"
#include "app/SendSequenceStatus.h"
#include "app/StatusPanels.h"
#include "app/WindowAssembly.h"
#include "config/BuildSettings.h"
#include "config/IniFile.h"
#include "config/ProgramKeys.h"
#include "maintenance/DesktopShortcutCommand.h"
#include "maintenance/OnlineUpdate.h"
#include "pages/sendlog/SendLogPage.h"
#include "pages/settings/SettingsPage.h"
#include "platform/ScriptStart.h"
#include "platform/Termination.h"
#include "qtcompat/LocaleSymbols.h"
#include "schedule/ScheduleWatch.h"
#include "widgets/Dialogs.h"
#include "withdrawal/Withdrawal.h"

#include <QAbstractButton>
#include <QLocale>
#include <QPushButton>

#ifndef TEVROK_VERSION
#error "TEVROK_VERSION must be defined by the build"
#endif

namespace tevrok {

void WindowCommands::logIn()
{
    LoginDialog::showModal(program_.access(), &program_.window().window);
}

void WindowCommands::showAbout()
{
    // The Windows editions say which one runs: both install into the same folder.
    const QString edition = QString::fromUtf8(build::editionName);
    const QString text =
        QStringLiteral("dezaviz (Tevrok)\n版本 %1%2\n供水企业用水信息上报系统")
            .arg(QStringLiteral(TEVROK_VERSION), edition.isEmpty() ? QString() : QStringLiteral("（%1）").arg(edition));
    Dialogs::current().message(&program_.window().window, QStringLiteral("关于"), text, Dialogs::Icon::Information,
                               Dialogs::Buttons::Ok);
}

void WindowCommands::withdraw()
{
    const IniFile ini(program_.iniPath());
    const ReportingSettings& settings = program_.core().reportingSettings();
    DataSet& sendLog = program_.core().sendLogQuery();
    SendLogPage& page = program_.sendLogPage();
    Withdrawal({program_.log(), [&settings] { return settings.address; }, [&settings] { return settings.apiKey; },
                [&sendLog] { return sendLog.isOpen() ? sendLog.text(QStringLiteral("sendjson")) : QString(); },
                [&page] { page.refreshButton()->click(); }, &program_.window().window},
               ProgramKeys::withdrawUrl(ini))
        .run();
}

void WindowCommands::updateOnline()
{
    const IniFile ini(program_.iniPath());
    ProgramCore& core = program_.core();
    StatusPanels& status = program_.window().status;
    OnlineUpdate::Context context{
        program_.log(),
        status.progressBar(),
        program_.settingsPage().addressLabel(),
        [this] { saveLog_.click(); },
        [](const QString& script) { return platform::ScriptStart::start(script.toStdString()); },
        [&core] { core.connection().close(); },
        decimalPointOf(QLocale()),
        &program_.window().window,
        status.cancelButton(),
        [&status](const QString& text, bool) { status.showSendResult(text); }};
    OnlineUpdate(context, OnlineUpdate::programSettings(ini, program_.window().executablePath)).run();
}

void WindowCommands::createDesktopShortcut()
{
    DesktopShortcutCommand::runFromMenu(program_.installation().organisation, program_.window().executablePath,
                                        &program_.window().window);
}

bool WindowCommands::confirmQuit()
{
    if (platform::Termination::requested())
        return false;
    saveLog_.click();
    return Dialogs::current().ask(&program_.window().window, QStringLiteral("询问"), QStringLiteral("退出程序吗？"),
                                  closingNote());
}

bool WindowCommands::sending()
{
    return program_.core().uploadList().sending() || program_.schedule().running();
}

QString WindowCommands::closingNote()
{
    if (const std::optional<SendProgress>& running = program_.sequenceStatus().running())
        return running->closingNote();
    if (program_.schedule().running())
        return QStringLiteral("自动上传正在准备；退出将停止上传。");
    if (program_.core().uploadList().sending())
        return QStringLiteral("单次发送正在进行；退出将在这条发送记录后结束。");
    return {};
}

bool WindowCommands::endRunningSends()
{
    if (!sending())
        return true;
    platform::Termination::request();
    program_.window().status.showProgress(QStringLiteral("正在退出：等待当前这条发送完成并记录……"));
    return false;
}

} // namespace tevrok
