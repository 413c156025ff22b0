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
#include "schedule/ScheduleWatch.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/FormStyle.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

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
} // namespace

MainWindow::MainWindow(const QString& executablePath, QWidget* parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    registerTevrokResources();
    ui->setupUi(this);
    setFont(FormStyle::formFont());
    sizeToolBarButtons();
    statusPanels_ = std::make_unique<StatusPanels>(*ui->StatusBar1);

    // The log panel keeps its height when the window is resized; only the pages grow.
    ui->Splitter1->setStretchFactor(0, 1);
    ui->Splitter1->setStretchFactor(1, 0);
    const int pagesHeight = clientHeight - ui->ToolBar1->maximumHeight() - ui->Panel7->maximumHeight() -
                            ui->Splitter1->handleWidth() - logPanelHeight - ui->StatusBar1->maximumHeight();
    ui->Splitter1->setSizes({pagesHeight, logPanelHeight});
    resize(clientWidth, clientHeight + ui->MainMenu1->sizeHint().height());

    Timer1 = makeTimer("Timer1", 3000, false, &MainWindow::Timer1Timer);
    Timer2 = makeTimer("Timer2", 1000, true, &MainWindow::Timer2Timer);
    Timer3 = makeTimer("Timer3", 10000, false, &MainWindow::Timer3Timer);
    Timer4 = makeTimer("Timer4", 5000, true, &MainWindow::Timer4Timer);
    Timer5 = makeTimer("Timer5", 1000000, false, &MainWindow::Timer5Timer);

    const QString path = executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath;
    assembly_ = std::make_unique<WindowAssembly>(WindowAssembly::Window{*this, *ui->PageControl1, *ui->Memo1, *Timer1,
                                                                        *Timer3, *Timer4, *Timer5, *statusPanels_,
                                                                        QFileInfo(path).absoluteFilePath()});
    startup_ = std::make_unique<WindowStartup>(*assembly_);
    commands_ = std::make_unique<WindowCommands>(*assembly_, *ui->Button5);
    connectCommands();

    tevrok::guarded([this] { startup_->prepare(); }); // FormCreate
}

void MainWindow::connectCommands()
{
    WindowCommands* commands = commands_.get();
    const std::pair<QAction*, void (WindowCommands::*)()> menuCommands[] = {
        {ui->ToolButton1, &WindowCommands::logIn},
        {ui->N4, &WindowCommands::logIn},
        {ui->N6, &WindowCommands::showAbout},
        {ui->N14, &WindowCommands::updateOnline},
        {ui->N15, &WindowCommands::createDesktopShortcut},
        {assembly_->sendLogPage().withdrawAction(), &WindowCommands::withdraw},
    };
    for (const auto& entry : menuCommands)
        connectGuarded(entry.first, &QAction::triggered, this,
                       [commands, command = entry.second] { (commands->*command)(); });
    // ToolButton2 "关闭系统", N2 "退出"
    for (QAction* action : {ui->ToolButton2, ui->N2})
        connect(action, &QAction::triggered, this, &QWidget::close);
    // ToolButton4 to ToolButton7 turn to pages 0 to 3; the page change has its own guard.
    const std::array<QAction*, 4> pageButtons{ui->ToolButton4, ui->ToolButton5, ui->ToolButton6, ui->ToolButton7};
    for (std::size_t page = 0; page < pageButtons.size(); ++page)
        connect(pageButtons[page], &QAction::triggered, this,
                [this, page] { ui->PageControl1->setCurrentIndex(static_cast<int>(page)); });
    // setupUi has already made page 0 current, so this reports only later changes.
    connect(ui->PageControl1, &QTabWidget::currentChanged, this,
            [this](int index) { tevrok::guarded([&] { pageChanged(index); }); });

    connectGuarded(ui->Button5, &QPushButton::clicked, this, [this] { saveLog(); });
    connectGuarded(assembly_->registerPage().refreshButton(), &QPushButton::clicked, this,
                   [this] { refreshRegister(); });
    SendLogPage* sendLog = &assembly_->sendLogPage();
    connectGuarded(sendLog->refreshButton(), &QPushButton::clicked, this, [sendLog] { sendLog->refresh(); });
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
    delete ui;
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

QString MainWindow::LogFileName() const
{
    return assembly_->log().fileName();
}

void MainWindow::sizeToolBarButtons()
{
    // Flush with the toolbar's edges, so that the buttons fill its whole height.
    ui->ToolBar1->setStyleSheet(QStringLiteral("QToolBar#ToolBar1 { border: none; padding: 0px; spacing: 0px; }"));
    for (QAction* action : ui->ToolBar1->actions()) {
        auto* button = qobject_cast<QToolButton*>(ui->ToolBar1->widgetForAction(action));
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

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shownBefore_)
        return;
    shownBefore_ = true;
    FormStyle::centreOnScreen(this);
    // The first appearance makes page 0 visible.
    tevrok::guarded([&] { pageChanged(ui->PageControl1->currentIndex()); });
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
    bool closing = false;
    tevrok::guarded([&] { closing = commands_->mayQuit(); });
    event->setAccepted(closing);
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

void MainWindow::Timer1Timer()
{
    startup_->initialise();
}

void MainWindow::Timer2Timer()
{
    assembly_->schedule().Timer2Timer();
}

void MainWindow::Timer3Timer()
{
    assembly_->schedule().Timer3Timer();
}

void MainWindow::Timer4Timer()
{
    assembly_->log().autoSave();
}

void MainWindow::Timer5Timer()
{
    // The idle close: nothing has been logged for a long while.
    Timer5->stop();
    assembly_->core().connection().close();
}

} // namespace tevrok
