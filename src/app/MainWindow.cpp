#include "app/MainWindow.h"

#include "ui_MainWindow.h"

#include "app/StatusPanels.h"
#include "app/WindowAssembly.h"
#include "app/WindowCommands.h"
#include "app/WindowStartup.h"
#include "log/ActivityLog.h"
#include "pages/register/RegisterPage.h"
#include "pages/sendlog/SendLogPage.h"
#include "pages/upload/UploadPage.h"
#include "platform/Termination.h"
#include "schedule/ScheduleWatch.h"
#include "widgets/EnterPressesButtons.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/FormStyle.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QScrollArea>
#include <QSessionManager>
#include <QShowEvent>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include <array>

// The pictures live in a static library, whose resource registration the linker would drop
// unless something refers to it; Q_INIT_RESOURCE must be used outside any namespace.
static void registerTevrokResources()
{
    Q_INIT_RESOURCE(tevrok);
}

namespace tevrok {

namespace {
// Size of the window below its menu bar.
constexpr int clientWidth = 1017;
constexpr int clientHeight = 681;
constexpr int toolButtonWidth = 71;
constexpr int toolButtonHeight = 56;
constexpr int logPanelHeight = 195;
// The log panel gives way down to this many lines of the log.
constexpr int logLinesAtLeast = 2;
} // namespace

MainWindow::MainWindow(const QString& executablePath, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::MainWindow>())
{
    registerTevrokResources();
    ui_->setupUi(this);
    setFont(FormStyle::formFont());
    sizeToolBarButtons();
    statusPanels_ = std::make_unique<StatusPanels>(*ui_->statusBar);

    // The log panel keeps its height when the window is resized; only the pages grow. On a
    // window too small for both, the log panel yields first, down to a few lines, and then
    // the pages scroll.
    ui_->pagesAndLog->setStretchFactor(0, 1);
    ui_->pagesAndLog->setStretchFactor(1, 0);
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ui_->logView);
    ui_->logView->setMinimumHeight(logLinesAtLeast * ui_->logView->fontMetrics().lineSpacing() + scrollBar +
                                   2 * ui_->logView->frameWidth() +
                                   2 * int(ui_->logView->document()->documentMargin()));
    ui_->pagesAndLog->setFirstPaneNeeds([this] { return pagesNeed(); });
    const int pagesHeight = clientHeight - ui_->toolBar->maximumHeight() - ui_->bannerPanel->maximumHeight() -
                            ui_->pagesAndLog->handleWidth() - logPanelHeight - ui_->statusBar->maximumHeight();
    ui_->pagesAndLog->setSizes({pagesHeight, logPanelHeight});
    ui_->pagesAndLog->setSecondPaneSize(logPanelHeight);
    resize(clientWidth, clientHeight + ui_->menuBar->sizeHint().height());

    initialisationTimer_ = makeTimer("initialisationTimer", 3000, false, &MainWindow::runInitialisation);
    everySecondTimer_ = makeTimer("everySecondTimer", 1000, true, &MainWindow::everySecond);
    autoSaveTimer_ = makeTimer("autoSaveTimer", 5000, true, &MainWindow::autoSaveLog);
    idleCloseTimer_ = makeTimer("idleCloseTimer", 1000000, false, &MainWindow::closeIdleConnection);

    const QString path = executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath;
    assembly_ = std::make_unique<WindowAssembly>(
        WindowAssembly::Window{*this, *ui_->pages, *ui_->logView, *initialisationTimer_, *autoSaveTimer_,
                               *idleCloseTimer_, *statusPanels_, QFileInfo(path).absoluteFilePath()});
    // The schedule's own timer, under the guard of the window's others.
    connectGuarded(&assembly_->schedule().uploadTrigger(), &QTimer::timeout, this, [this] { uploadTriggered(); });
    startup_ = std::make_unique<WindowStartup>(*assembly_);
    commands_ = std::make_unique<WindowCommands>(*assembly_, *ui_->saveLogButton);
    connectCommands();
    showShortcuts();
    EnterPressesButtons::install(this);

    tevrok::guarded([this] { startup_->prepare(); });
}

void MainWindow::connectCommands()
{
    WindowCommands* commands = commands_.get();
    const std::pair<QAction*, void (WindowCommands::*)()> menuCommands[] = {
        {ui_->logInTool, &WindowCommands::logIn},
        {ui_->logInAction, &WindowCommands::logIn},
        {ui_->aboutAction, &WindowCommands::showAbout},
        {ui_->onlineUpdateAction, &WindowCommands::updateOnline},
        {ui_->desktopShortcutAction, &WindowCommands::createDesktopShortcut},
        {assembly_->sendLogPage().withdrawAction(), &WindowCommands::withdraw},
    };
    for (const auto& entry : menuCommands)
        connectGuarded(entry.first, &QAction::triggered, this,
                       [commands, command = entry.second] { (commands->*command)(); });
    // "关闭系统", "退出"
    for (QAction* action : {ui_->closeTool, ui_->quitAction})
        connect(action, &QAction::triggered, this, &QWidget::close);
    // The four page buttons turn to pages 0 to 3; the page change has its own guard.
    const std::array<QAction*, 4> pageButtons{ui_->uploadPageTool, ui_->registerPageTool, ui_->sendLogPageTool,
                                              ui_->settingsPageTool};
    for (std::size_t page = 0; page < pageButtons.size(); ++page)
        connect(pageButtons[page], &QAction::triggered, this,
                [this, page] { ui_->pages->setCurrentIndex(static_cast<int>(page)); });
    // setupUi has already made page 0 current, so this reports only later changes.
    connect(ui_->pages, &QTabWidget::currentChanged, this,
            [this](int index) { tevrok::guarded([&] { pageChanged(index); }); });

    connectGuarded(ui_->saveLogButton, &QPushButton::clicked, this, [this] { saveLog(); });
    connectGuarded(assembly_->registerPage().refreshButton(), &QPushButton::clicked, this,
                   [this] { refreshRegister(); });
    SendLogPage* sendLog = &assembly_->sendLogPage();
    connectGuarded(sendLog->refreshButton(), &QPushButton::clicked, this, [sendLog] { sendLog->refresh(); });
}

void MainWindow::showShortcuts()
{
    // A toolbar button or a tab says which keys do what it does: its own, or its menu item's.
    const auto withKeys = [](const QString& text, const QKeySequence& keys) {
        return keys.isEmpty() ? text : QStringLiteral("%1（%2）").arg(text, keys.toString(QKeySequence::NativeText));
    };
    const std::pair<QAction*, QAction*> tools[] = {
        {ui_->logInTool, ui_->logInAction},
        {ui_->uploadPageTool, ui_->uploadPageTool},
        {ui_->registerPageTool, ui_->registerPageTool},
        {ui_->sendLogPageTool, ui_->sendLogPageTool},
        {ui_->settingsPageTool, ui_->settingsPageTool},
        {ui_->closeTool, ui_->quitAction},
    };
    for (const auto& [tool, keys] : tools)
        tool->setToolTip(withKeys(tool->text(), keys->shortcut()));
    const std::array<QAction*, 4> pageButtons{ui_->uploadPageTool, ui_->registerPageTool, ui_->sendLogPageTool,
                                              ui_->settingsPageTool};
    for (int page = 0; page < ui_->pages->count() && page < int(pageButtons.size()); ++page)
        ui_->pages->setTabToolTip(page, withKeys(ui_->pages->tabText(page), pageButtons[page]->shortcut()));
}

MainWindow::~MainWindow()
{
    // The members go before QWidget's destructor closes the window and deletes its children,
    // yet the grids, their models and the pages read the data sets, the connection and the
    // log. So the children go first, while everything they read is still whole. The window's
    // own layout stays: QMainWindow keeps using it while children leave, and QWidget's
    // destructor deletes it.
    const auto nextChild = [this]() -> QObject* {
        for (QObject* object : children())
            if (object != layout())
                return object;
        return nullptr;
    };
    while (QObject* object = nextChild())
        delete object;
}

ActivityLog& MainWindow::activityLog()
{
    return assembly_->log();
}

ProgramCore& MainWindow::core()
{
    return assembly_->core();
}

UploadPage& MainWindow::uploadPage()
{
    return assembly_->uploadPage();
}

QString MainWindow::logFileName() const
{
    return assembly_->log().fileName();
}

void MainWindow::sizeToolBarButtons()
{
    // Flush with the toolbar's edges, so that the buttons fill its whole height.
    ui_->toolBar->setStyleSheet(QStringLiteral("QToolBar#toolBar { border: none; padding: 0px; spacing: 0px; }"));
    for (QAction* action : ui_->toolBar->actions()) {
        auto* button = qobject_cast<QToolButton*>(ui_->toolBar->widgetForAction(action));
        if (action->isSeparator() || !button)
            continue;
        button->setObjectName(action->objectName());
        button->setFixedSize(toolButtonWidth, toolButtonHeight);
        button->setAccessibleName(action->text());
    }
}

QTimer* MainWindow::makeTimer(const char* name, int intervalMs, bool active, void (MainWindow::*handler)())
{
    auto* timer = new QTimer(this);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(intervalMs);
    connectGuarded(timer, &QTimer::timeout, this, [this, handler] { (this->*handler)(); });
    if (active)
        timer->start();
    return timer;
}

int MainWindow::pagesNeed() const
{
    int content = 0;
    for (int i = 0; i < ui_->pages->count(); ++i) {
        const auto* scroll = qobject_cast<const QScrollArea*>(ui_->pages->widget(i));
        if (const QWidget* page = scroll ? scroll->widget() : nullptr)
            content = std::max(content, page->minimumSizeHint().expandedTo(page->minimumSize()).height());
    }
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, ui_->pages);
    return content + ui_->pages->tabBar()->sizeHint().height() + frame;
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shownBefore_)
        return;
    shownBefore_ = true;
    // The window's own size where the screen has room for it, else the screen's room without
    // its taskbar; then in the middle of that room.
    FormStyle::fitOnScreen(this);
    FormStyle::centreOnScreen(this);
    // The first appearance makes page 0 visible.
    tevrok::guarded([&] { pageChanged(ui_->pages->currentIndex()); });
}

void MainWindow::pageChanged(int index)
{
    switch (index) {
    case 0:
        assembly_->uploadPage().shown();
        break;
    case 1:
        assembly_->registerPage().refreshButton()->click();
        break;
    case 2:
        assembly_->sendLogPage().refreshButton()->click();
        break;
    default:
        break;
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (quitConfirmed_) {
        event->accept();
        return;
    }
    bool closing = false;
    tevrok::guarded([&] { closing = commands_->mayQuit(); });
    event->setAccepted(closing);
}

void MainWindow::sessionEnding(QSessionManager& manager)
{
    // A program already ending (its close confirmed, SIGTERM) lets the session end.
    if (quitConfirmed_ || platform::Termination::requested())
        return;
    bool quit = true;
    if (manager.allowsInteraction()) {
        tevrok::guarded([&] { quit = commands_->confirmQuit(); });
        manager.release();
    } else {
        tevrok::guarded([this] { saveLog(); });
    }
    if (!quit) {
        manager.cancel();
        return;
    }
    quitConfirmed_ = true;
    tevrok::guarded([this] { commands_->endRunningSends(); });
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    tevrok::guarded([this] { statusPanels_->placeProgressBar(); });
}

void MainWindow::saveLog()
{
    assembly_->log().save();
}

void MainWindow::refreshRegister()
{
    assembly_->registerPage().refresh();
}

void MainWindow::runInitialisation()
{
    startup_->initialise();
}

void MainWindow::everySecond()
{
    assembly_->schedule().everySecond();
}

void MainWindow::uploadTriggered()
{
    assembly_->schedule().uploadTriggered();
}

void MainWindow::autoSaveLog()
{
    assembly_->log().autoSave();
}

void MainWindow::closeIdleConnection()
{
    // The idle close: nothing has been logged for a long while.
    idleCloseTimer_->stop();
    assembly_->core().connection().close();
}

} // namespace tevrok
