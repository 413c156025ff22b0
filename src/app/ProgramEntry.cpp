#include "app/ProgramEntry.h"

#include "app/MainWindow.h"
#include "app/WindowAssembly.h"
#include "platform/ComApartment.h"
#include "platform/CoreDumps.h"
#include "platform/Termination.h"
#include "runtime/FailureText.h"
#include "schedule/ScheduleWatch.h"
#include "widgets/Dialogs.h"
#include "widgets/QtTranslation.h"

#include <QApplication>
#include <QDir>
#include <QSessionManager>
#include <QTimer>

#include <exception>

namespace tevrok {

QString ProgramEntry::lockFailureText(const platform::InstanceLock& lock)
{
    return QStringLiteral("本次运行不进行自动上传：") +
           FailureText::sentence(QStringLiteral("无法取得安装目录的运行锁 %1")
                                     .arg(QDir::toNativeSeparators(QString::fromStdString(lock.path()))),
                                 FailureText::ofLock(lock), QString::fromStdString(lock.reason()));
}

QString ProgramEntry::heldLockText(platform::LockHolderNote::Holder holder)
{
    if (holder == platform::LockHolderNote::Holder::DailyUpload)
        return QStringLiteral("每日自动上传（tevrok-upload）正在运行，它结束后即可打开本程序。");
    return QStringLiteral("已经有一个实例运行了!");
}

std::unique_ptr<platform::InstanceLock> ProgramEntry::claimFolder(const QString& executableFolder)
{
    const std::string folder = executableFolder.toStdString();
    auto lock = std::make_unique<platform::InstanceLock>(folder);
    if (lock->state() == platform::InstanceLock::State::HeldByAnother) {
        Dialogs::current().information(nullptr, QStringLiteral("提示"),
                                       heldLockText(platform::LockHolderNote::read(folder)));
        return nullptr;
    }
    if (lock->state() == platform::InstanceLock::State::Owned)
        platform::LockHolderNote::leave(folder, platform::LockHolderNote::Holder::Window);
    if (lock->state() == platform::InstanceLock::State::Failed)
        Dialogs::current().message(nullptr, QStringLiteral("提示"), lockFailureText(*lock), Dialogs::Icon::Warning,
                                   Dialogs::Buttons::Ok);
    return lock;
}

QString ProgramEntry::executableFolder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

int ProgramEntry::run(int argc, char** argv)
{
    platform::CoreDumps::disable();
    // SIGTERM and SIGINT end the program only once the send under way is recorded.
    platform::Termination::watch();
    // Chinese widgets on any system, before the first of them is made.
    QtTranslation::useChineseLocale();
    QApplication app(argc, argv);
    // Before any dialog, the lock's message box included.
    QtTranslation::install(app);
    const auto lock = claimFolder(executableFolder());
    if (!lock)
        return 0;
    // The shell link and the shell's "open" need COM on the window's thread.
    const platform::ComApartment com;
    MainWindow window;
    if (lock->state() == platform::InstanceLock::State::Failed)
        window.assembly().schedule().barUpload();
    window.show();
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager& manager) { window.sessionEnding(manager); });
    // The last lines, also when the system ends the process right after the session's end: the
    // program is ending, and nobody is left to tell of a save that fails.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] {
        try {
            window.saveLog();
        } catch (const std::exception&) {
        }
    });
    QTimer termination;
    QObject::connect(&termination, &QTimer::timeout, [&window] {
        if (window.assembly().endWhenRequested())
            QApplication::exit(0);
    });
    termination.start(200);
    return QApplication::exec();
}

} // namespace tevrok
