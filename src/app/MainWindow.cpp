#include "app/MainWindow.h"

#include "ui_MainWindow.h"

#include "access/LoginDialog.h"
#include "access/SettingsPage.h"
#include "app/WindowSchedule.h"
#include "config/Configuration.h"
#include "config/IniFile.h"
#include "config/ProgramKeys.h"
#include "core/ProgramCore.h"
#include "core/ScheduleWatch.h"
#include "data/SqlDialect.h"
#include "log/ActivityLog.h"
#include "maintenance/DesktopShortcutCommand.h"
#include "maintenance/OnlineUpdate.h"
#include "platform/ScriptStart.h"
#include "platform/Termination.h"
#include "register/RegisterPage.h"
#include "reporting/ScheduleTexts.h"
#include "reporting/UploadPage.h"
#include "runtime/ProgramClock.h"
#include "sendlog/SendLogPage.h"
#include "sendlog/Withdrawal.h"
#include "widgets/DBGridEh.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/FieldCopy.h"
#include "widgets/FormStyle.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

#ifndef TEVROK_VERSION
#error "TEVROK_VERSION must be defined by the build"
#endif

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
constexpr int progressBarHeight = 17;
constexpr int statusFontPixelSize = 12;
constexpr int sendResultShownMs = 15000;
constexpr std::array<int, 3> statusPanelWidths{400, 400, 100};
} // namespace

template <class Sender, class Signal>
void MainWindow::connectGuarded(Sender* sender, Signal signal, void (MainWindow::*handler)())
{
    connect(sender, signal, this, [this, handler] { tevrok::guarded([&] { (this->*handler)(); }); });
}

MainWindow::MainWindow(const QString& executablePath, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::MainWindow),
      executablePath_(QFileInfo(executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath)
                          .absoluteFilePath())
{
    registerTevrokResources();
    ui->setupUi(this);

    setFont(FormStyle::formFont());

    sizeToolBarButtons();
    buildStatusBar();

    // The log panel keeps its height when the window is resized; only the pages grow.
    ui->Splitter1->setStretchFactor(0, 1);
    ui->Splitter1->setStretchFactor(1, 0);
    const int toolBarHeight = ui->ToolBar1->maximumHeight();
    const int pagesHeight = clientHeight - toolBarHeight - ui->Panel7->maximumHeight() - ui->Splitter1->handleWidth() -
                            logPanelHeight - ui->StatusBar1->maximumHeight();
    ui->Splitter1->setSizes({pagesHeight, logPanelHeight});
    resize(clientWidth, clientHeight + ui->MainMenu1->sizeHint().height());

    connectGuarded(ui->ToolButton1, &QAction::triggered, &MainWindow::logIn);
    connectGuarded(ui->N4, &QAction::triggered, &MainWindow::logIn);
    connectGuarded(ui->ToolButton2, &QAction::triggered, &MainWindow::quit);
    connectGuarded(ui->N2, &QAction::triggered, &MainWindow::quit);
    connectGuarded(ui->N6, &QAction::triggered, &MainWindow::showAbout);
    connectGuarded(ui->N14, &QAction::triggered, &MainWindow::updateOnline);
    connectGuarded(ui->N15, &QAction::triggered, &MainWindow::createDesktopShortcut);
    // ToolButton4 to ToolButton7 turn to pages 0 to 3; the page change has its own guard.
    const std::array<QAction*, 4> pageButtons{ui->ToolButton4, ui->ToolButton5, ui->ToolButton6, ui->ToolButton7};
    for (std::size_t page = 0; page < pageButtons.size(); ++page)
        connect(pageButtons[page], &QAction::triggered, this,
                [this, page] { ui->PageControl1->setCurrentIndex(static_cast<int>(page)); });

    connectGuarded(ui->Button5, &QPushButton::clicked, &MainWindow::saveLog);

    // setupUi has already made page 0 current, so this reports only later changes.
    connect(ui->PageControl1, &QTabWidget::currentChanged, this,
            [this](int index) { tevrok::guarded([&] { pageChanged(index); }); });

    Timer1 = makeTimer("Timer1", 3000, false, &MainWindow::Timer1Timer);
    Timer2 = makeTimer("Timer2", 1000, true, &MainWindow::Timer2Timer);
    Timer3 = makeTimer("Timer3", 10000, false, &MainWindow::Timer3Timer);
    Timer4 = makeTimer("Timer4", 5000, true, &MainWindow::Timer4Timer);
    Timer5 = makeTimer("Timer5", 1000000, false, &MainWindow::Timer5Timer);

    // A day's log can grow to megabytes; an undo history of every line would double it.
    ui->Memo1->setUndoRedoEnabled(false);
    log_ = std::make_unique<ActivityLog>(ui->Memo1, Timer4, Timer5);
    core_ = std::make_unique<ProgramCore>(*log_);
    scheduleWindow_ = std::make_unique<WindowSchedule>(
        WindowSchedule::Window{*Timer1, *Timer3, *ui->PageControl1, formats_,
                               [this](int index, const QString& text) { setStatusPanel(index, text); }});
    scheduleWatch_ = std::make_unique<ScheduleWatch>(*scheduleWindow_, core_->uploadList(), *log_);
    buildPages();
    scheduleWindow_->attachPages(*uploadPage_, *sendLogPage_, *settingsPage_);

    connectGuarded(ui->Memo1, &QPlainTextEdit::textChanged, &MainWindow::logViewChanged);
    connectGuarded(&core_->connection(), &Connection::afterDisconnect, &MainWindow::connectionClosed);

    connectGuarded(sendLogPage_->withdrawAction(), &QAction::triggered, &MainWindow::withdraw);
    connectGuarded(sendLogPage_->refreshButton(), &QPushButton::clicked, &MainWindow::refreshSendLog);
    connectGuarded(registerPage_->refreshButton(), &QPushButton::clicked, &MainWindow::refreshRegister);

    buildCopyMenus();

    access_ = std::make_unique<AccessContext>(AccessContext{
        core_->connection(), *log_, CurrentOperator,
        GatedCommands({registerPage_->saveButton(), registerPage_->deleteButton(), settingsPage_->saveButton(),
                       sendLogPage_->exportButton(), registerPage_->exportButton(), uploadPage_->exportCommand(),
                       sendLogPage_->withdrawAction()})});

    settingsPage_->showReportingSettings();

    tevrok::guarded([this] { prepare(); });
}

// The pages are widgets of their own, each with its layout and its caption. They are made in
// the window, so that their grids size their columns in the window's font.
void MainWindow::buildPages()
{
    uploadPage_ = new UploadPage({*core_, *log_, CurrentOperator, *scheduleWatch_}, this);
    connect(uploadPage_, &UploadPage::sendResult, this, [this](const QString& text) {
        sendResultPanel_->setText(text);
        sendResultPanel_->setToolTip(text);
        // At the window's default size the panel has room for a few characters only: the
        // whole text stands over the bar for a while, then the panels come back.
        ui->StatusBar1->showMessage(text, sendResultShownMs);
    });
    const auto currentDialect = [this]() -> const SqlDialect& { return core_->dialect(); };
    settingsPage_ = new SettingsPage({Configuration::iniPath(executableFolder()), core_->connection(),
                                      core_->scratchQuery(), *log_, formats_, core_->reportingSettings()},
                                     this);
    registerPage_ = new RegisterPage({core_->connection(), core_->registerQuery(), core_->scratchQuery(), *log_,
                                      CurrentOperator, core_->reportingSettings(), currentDialect},
                                     this);
    sendLogPage_ =
        new SendLogPage({core_->connection(), core_->sendLogQuery(), currentDialect, *log_, CurrentOperator}, this);
    // The first page becomes the current one without reporting a change: its first showing is
    // the window's.
    const QSignalBlocker quiet(ui->PageControl1);
    for (QWidget* page : std::initializer_list<QWidget*>{uploadPage_, registerPage_, sendLogPage_, settingsPage_})
        ui->PageControl1->addTab(page, page->windowTitle());
}

// Each grid's context menu ends with a "复制" submenu copying one field of the current row.
void MainWindow::buildCopyMenus()
{
    FieldCopy::addCopyMenu(*uploadPage_->contextMenu(), "",
                           {{{"N26", "台账号"}, {"N27", "平台编号"}, {"N28", "用户名"}, {"N29", "地址"}}},
                           core_->uploadQuery(), this);
    FieldCopy::addCopyMenu(*registerPage_->contextMenu(), "N19",
                           {{{"N20", " 台账号"}, {"N21", "平台编号 "}, {"N22", "用户名"}, {"N23", "地址"}}},
                           core_->registerQuery(), this);
    FieldCopy::addCopyMenu(*sendLogPage_->contextMenu(), "",
                           {{{"N32", "台账号"}, {"N33", "平台编号"}, {"N34", "用户名"}, {"N35", "地址"}}},
                           core_->sendLogQuery(), this);
}

QString MainWindow::executableFolder() const
{
    return QDir::toNativeSeparators(QFileInfo(executablePath_).absolutePath() + QLatin1Char('/'));
}

bool MainWindow::endWhenRequested()
{
    if (!platform::Termination::requested() || core_->uploadList().sending() || scheduleWatch_->running())
        return false;
    // A failed save is shown like any other; the program ends all the same.
    tevrok::guarded([&] { log_->save(); });
    return true;
}

void MainWindow::barAutomaticUpload()
{
    scheduleWatch_->barUpload();
}

QString MainWindow::LogFileName() const
{
    return log_->fileName();
}

void MainWindow::prepare()
{
    ui->PageControl1->setCurrentIndex(0);
    formats_ = platform::LocaleFormats::applyProgramFormats();

    const QDate today = ProgramClock::today();
    uploadPage_->resetDates(today.addDays(-1), today, today.addDays(-360), today);
    sendLogPage_->setDateRange(today, today);

    access_->gated.setAllEnabled(false);
    CurrentOperator.clear();

    log_->load();

    IniFile ini(Configuration::iniPath(executableFolder()));
    const ConnectionSettings settings = Configuration::read(
        ini, [this](bool on) { settingsPage_->dailyUploadSwitch()->setChecked(on); },
        [this](QTime time) { settingsPage_->dailyUploadTime()->setTime(time); });
    core_->setConnectionTarget(ini, settings, executableFolder());

    Timer1->start();
    reportScheduleState();
}

void MainWindow::reportScheduleState()
{
    const bool on = settingsPage_->dailyUploadSwitch()->isChecked();
    const QString text = ScheduleTexts::state(on, settingsPage_->dailyUploadTime()->time(), formats_.longTime);
    log_->add(text);
    // The status panel shows the "off" text without the log's leading blank.
    setStatusPanel(0, on ? text : text.mid(1));
}

void MainWindow::logViewChanged()
{
    log_->changed();
}

void MainWindow::connectionClosed()
{
    log_->add(QStringLiteral(" 数据源已断开!"));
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

void MainWindow::sizeToolBarButtons()
{
    // Flush with the toolbar's edges, so that the buttons fill its whole height.
    ui->ToolBar1->setStyleSheet(QStringLiteral("QToolBar#ToolBar1 { border: none; padding: 0px; spacing: 0px; }"));
    for (QAction* action : ui->ToolBar1->actions()) {
        if (action->isSeparator())
            continue;
        auto* button = qobject_cast<QToolButton*>(ui->ToolBar1->widgetForAction(action));
        if (!button)
            continue;
        button->setObjectName(action->objectName());
        button->setFixedSize(toolButtonWidth, toolButtonHeight);
        button->setAccessibleName(action->text());
    }
}

void MainWindow::buildStatusBar()
{
    QStatusBar* bar = ui->StatusBar1;
    // A status bar keeps the smaller system-size font, so that its text fits the 19-pixel bar.
    QFont small = bar->font();
    small.setPixelSize(statusFontPixelSize);
    bar->setFont(small);
    for (std::size_t i = 0; i < statusPanels.size(); ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(statusPanelWidths[i]);
        panel->setAccessibleName(QStringLiteral("状态栏第%1栏").arg(i + 1));
        bar->addWidget(panel);
        statusPanels[i] = panel;
    }
    sendResultPanel_ = new QLabel(bar);
    sendResultPanel_->setObjectName(QStringLiteral("SendResultPanel"));
    sendResultPanel_->setAccessibleName(QStringLiteral("发送结果"));
    // A long platform message is cut at the window's edge instead of widening the window; the
    // tooltip shows it whole.
    sendResultPanel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(sendResultPanel_, 1);
    // Not in the status bar's layout: the feature that shows progress lays it over the second panel.
    ProgressBar1 = new QProgressBar(bar);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral("进度"));
    ProgressBar1->setGeometry(statusPanelWidths[0], 1, statusPanelWidths[1], progressBarHeight);
    ProgressBar1->hide();
}

QTimer* MainWindow::makeTimer(const char* name, int intervalMs, bool active, void (MainWindow::*handler)())
{
    auto* timer = new QTimer(this);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(intervalMs);
    connectGuarded(timer, &QTimer::timeout, handler);
    if (active)
        timer->start();
    return timer;
}

void MainWindow::setStatusPanel(int index, const QString& text)
{
    if (index < 0 || index >= static_cast<int>(statusPanels.size()))
        throw std::out_of_range("status panel index out of range");
    statusPanels[static_cast<std::size_t>(index)]->setText(text);
}

QString MainWindow::statusPanel(int index) const
{
    if (index < 0 || index >= static_cast<int>(statusPanels.size()))
        throw std::out_of_range("status panel index out of range");
    return statusPanels[static_cast<std::size_t>(index)]->text();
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
    // TabSheet1Show, TabSheet2Show, TabSheet3Show: the shown page's list is read again.
    switch (index) {
    case 0:
        uploadPage_->shown();
        break;
    case 1:
        registerPage_->refreshButton()->click();
        break;
    case 2:
        sendLogPage_->refreshButton()->click();
        break;
    default:
        break;
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    bool closing = false;
    tevrok::guarded([&] { closing = mayClose(); });
    if (closing)
        event->accept();
    else
        event->ignore();
}

bool MainWindow::mayClose()
{
    // Button5's own guard reports a failed save; the question follows regardless.
    ui->Button5->click();
    return Dialogs::current().ask(this, QStringLiteral("询问"), QStringLiteral("退出程序吗？"));
}

void MainWindow::logIn()
{
    LoginDialog::showModal(*access_, this);
}

void MainWindow::quit()
{
    close();
}

void MainWindow::showAbout()
{
    const QString text =
        QStringLiteral("dezaviz (Tevrok)\n版本 %1\n供水企业用水信息上报系统").arg(QStringLiteral(TEVROK_VERSION));
    Dialogs::current().message(this, QStringLiteral("关于"), text, Dialogs::Icon::Information, Dialogs::Buttons::Ok);
}

void MainWindow::updateOnline()
{
    const IniFile ini(Configuration::iniPath(executableFolder()));
    OnlineUpdate::Context context{*log_,
                                  ProgressBar1,
                                  settingsPage_->addressLabel(),
                                  [this] { ui->Button5->click(); },
                                  [](const QString& script) { platform::ScriptStart::start(script.toStdString()); },
                                  [this] { core_->connection().close(); },
                                  QLocale().decimalPoint().at(0),
                                  this};
    OnlineUpdate(context, OnlineUpdate::programSettings(ini, executablePath_)).run();
}

void MainWindow::withdraw()
{
    const IniFile ini(Configuration::iniPath(executableFolder()));
    const ReportingSettings& settings = core_->reportingSettings();
    DataSet& sendLog = core_->sendLogQuery();
    Withdrawal({*log_, [&settings] { return settings.address; }, [&settings] { return settings.apiKey; },
                [&sendLog] { return sendLog.isOpen() ? sendLog.text(QStringLiteral("sendjson")) : QString(); },
                [this] { sendLogPage_->refreshButton()->click(); }, this},
               ProgramKeys::withdrawUrl(ini))
        .run();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    tevrok::guarded([this] { placeProgressBar(); });
}

void MainWindow::placeProgressBar()
{
    ProgressBar1->setGeometry(OnlineUpdate::progressBarGeometry(statusPanels[1]->geometry()));
}

void MainWindow::createDesktopShortcut()
{
    DesktopShortcutCommand::runFromMenu(OrganisationName, executablePath_, this);
}

void MainWindow::saveLog()
{
    log_->save();
}

void MainWindow::refreshSendLog()
{
    sendLogPage_->refresh();
}

void MainWindow::refreshRegister()
{
    registerPage_->refresh();
}

void MainWindow::Timer1Timer()
{
    Timer1->stop();
    const ProgramCore::Installation installation = core_->readInstallation();
    OrganisationName = installation.organisation;
    TitleNote = installation.note;
    setWindowTitle(OrganisationName + QStringLiteral("dezaviz 【") + TitleNote + QStringLiteral("】"));
    ErrorDisplay::setApplicationTitle(windowTitle());
    DesktopShortcutCommand::run(OrganisationName, executablePath_);

    // The edits show the settings row also when a later step of the preparation fails.
    try {
        core_->prepareTables();
    } catch (...) {
        settingsPage_->showReportingSettings();
        throw;
    }
    settingsPage_->showReportingSettings();
}

void MainWindow::Timer2Timer()
{
    scheduleWatch_->Timer2Timer();
}

void MainWindow::Timer3Timer()
{
    scheduleWatch_->Timer3Timer();
}

void MainWindow::Timer4Timer()
{
    log_->autoSave();
}

void MainWindow::Timer5Timer()
{
    // The idle close: nothing has been logged for a long while.
    Timer5->stop();
    core_->connection().close();
}

} // namespace tevrok
