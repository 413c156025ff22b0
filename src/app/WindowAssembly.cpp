#include "app/WindowAssembly.h"

#include "app/SendSequenceStatus.h"
#include "app/StatusPanels.h"
#include "app/WindowSchedule.h"
#include "config/Configuration.h"
#include "data/SqlDialect.h"
#include "log/ActivityLog.h"
#include "pages/register/RegisterPage.h"
#include "pages/sendlog/SendLogPage.h"
#include "pages/settings/SettingsPage.h"
#include "pages/upload/UploadPage.h"
#include "platform/Termination.h"
#include "schedule/ScheduleWatch.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/FieldCopy.h"
#include "widgets/RepaintThrottle.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>

namespace tevrok {

WindowAssembly::WindowAssembly(const Window& window) : window_(window)
{
    // A day's log can grow to megabytes; an undo history of every line would double it.
    window.logView.setUndoRedoEnabled(false);
    log_ = std::make_unique<ActivityLog>(&window.logView, &window.autoSave, &window.idleClose);
    core_ = std::make_unique<ProgramCore>(*log_);
    sequenceStatus_ = std::make_unique<SendSequenceStatus>(window.status, window.window, formats_);
    // At the shortest pause between reports a window that painted each report's changes would
    // spend most of its time painting; once a second still shows every report go by at the
    // usual pause of a second, and what the operator does meanwhile is painted at once.
    repaints_ = std::make_unique<RepaintThrottle>(*window.window.window(), uploadRepaintIntervalMs);
    scheduleWindow_ = std::make_unique<WindowSchedule>(WindowSchedule::Window{
        window.initialisation, window.pages, formats_,
        [&status = window.status](int index, const QString& text) { status.setText(index, text); }, *sequenceStatus_,
        *repaints_});
    scheduleWatch_ = std::make_unique<ScheduleWatch>(*scheduleWindow_, scheduleSettings_, core_->uploadList(), *log_);
    buildPages();
    scheduleWindow_->attachPages(*uploadPage_, *sendLogPage_);

    QObject* const context = &window.window;
    connectGuarded(&window.logView, &QPlainTextEdit::textChanged, context, [this] { log_->changed(); });
    // After the connection has closed:
    connectGuarded(&core_->connection(), &Connection::afterDisconnect, context,
                   [this] { log_->add(QStringLiteral(" 数据源已断开!")); });
    const auto showInResultPanel = [&status = window.status](const QString& text) { status.showSendResult(text); };
    QObject::connect(
        uploadPage_, &UploadPage::sendResult, context,
        [&status = window.status](const QString& text, bool warning) { status.showOutcome(text, warning); });
    QObject::connect(
        uploadPage_, &UploadPage::notice, context,
        [&status = window.status](const QString& text, bool warning) { status.showOutcome(text, warning); });
    QObject::connect(sendLogPage_, &SendLogPage::notice, context, showInResultPanel);
    QObject::connect(registerPage_, &RegisterPage::notice, context, showInResultPanel);
    QObject::connect(uploadPage_, &UploadPage::sequenceProgressed, context,
                     [this](const SendProgress& progress) { sequenceStatus_->progressed(progress); });
    QObject::connect(uploadPage_, &UploadPage::sequenceEnded, context,
                     [this](const SendProgress& progress) { sequenceStatus_->ended(progress); });

    buildCopyMenus();

    access_ = std::make_unique<AccessContext>(AccessContext{
        core_->connection(), *log_, currentOperator_,
        GatedCommands({registerPage_->saveButton(), registerPage_->deleteButton(), settingsPage_->saveButton(),
                       sendLogPage_->exportButton(), registerPage_->exportButton(), uploadPage_->exportCommand(),
                       sendLogPage_->withdrawAction()})});

    settingsPage_->showReportingSettings();
}

WindowAssembly::~WindowAssembly() = default;

// The pages are widgets of their own, each with its layout and its caption. They are made in
// the window, so that their grids size their columns in the window's font.
void WindowAssembly::buildPages()
{
    QWidget* const parent = &window_.window;
    uploadPage_ = new UploadPage({*core_, *log_, currentOperator_, *scheduleWatch_}, parent);
    const auto currentDialect = [this]() -> const SqlDialect& { return core_->dialect(); };
    settingsPage_ = new SettingsPage({iniPath(), core_->connection(), core_->scratchQuery(), *log_, formats_,
                                      core_->reportingSettings(), scheduleSettings_},
                                     parent);
    registerPage_ = new RegisterPage({core_->connection(), core_->registerQuery(), core_->scratchQuery(), *log_,
                                      currentOperator_, core_->reportingSettings(), currentDialect},
                                     parent);
    sendLogPage_ =
        new SendLogPage({core_->connection(), core_->sendLogQuery(), currentDialect, *log_, currentOperator_}, parent);
    // The first page becomes the current one without reporting a change: its first showing is
    // the window's.
    // Each page scrolls in its tab when the window is too small for its commands.
    const QSignalBlocker quiet(window_.pages);
    for (QWidget* page : std::initializer_list<QWidget*>{uploadPage_, registerPage_, sendLogPage_, settingsPage_}) {
        auto* scroll = new QScrollArea(&window_.pages);
        scroll->setObjectName(page->objectName() + QStringLiteral("Scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // Not a stop of its own between the page's fields; it follows the focus into view.
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidget(page);
        window_.pages.addTab(scroll, page->windowTitle());
    }
}

// Each grid's context menu ends with a "复制" submenu copying one field of the current row.
void WindowAssembly::buildCopyMenus()
{
    QWidget* const parent = &window_.window;
    FieldCopy::addCopyMenu(*uploadPage_->contextMenu(), "",
                           {{{"uploadCopyLedger", "台账号"},
                             {"uploadCopyPlatformNumber", "平台编号"},
                             {"uploadCopyName", "用户名"},
                             {"uploadCopyAddress", "地址"}}},
                           core_->uploadQuery(), parent);
    FieldCopy::addCopyMenu(*registerPage_->contextMenu(), "registerCopyMenu",
                           {{{"registerCopyLedger", " 台账号"},
                             {"registerCopyPlatformNumber", "平台编号 "},
                             {"registerCopyName", "用户名"},
                             {"registerCopyAddress", "地址"}}},
                           core_->registerQuery(), parent);
    FieldCopy::addCopyMenu(*sendLogPage_->contextMenu(), "",
                           {{{"sendLogCopyLedger", "台账号"},
                             {"sendLogCopyPlatformNumber", "平台编号"},
                             {"sendLogCopyName", "用户名"},
                             {"sendLogCopyAddress", "地址"}}},
                           core_->sendLogQuery(), parent);
}

QString WindowAssembly::executableFolder() const
{
    return QDir::toNativeSeparators(QFileInfo(window_.executablePath).absolutePath() + QLatin1Char('/'));
}

QString WindowAssembly::iniPath() const
{
    return Configuration::iniPath(executableFolder());
}

bool WindowAssembly::endWhenRequested()
{
    if (!platform::Termination::requested() || core_->uploadList().sending() || scheduleWatch_->running())
        return false;
    // A failed save is shown like any other; the program ends all the same.
    tevrok::guarded([&] { log_->save(); });
    return true;
}

} // namespace tevrok
