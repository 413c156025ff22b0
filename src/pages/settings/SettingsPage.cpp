#include "pages/settings/SettingsPage.h"

#include "ui_SettingsPage.h"

#include "config/Base64.h"
#include "config/Configuration.h"
#include "config/IniFile.h"
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/SqlDialect.h"
#include "log/ActivityLog.h"
#include "runtime/ProgramClock.h"
#include "schedule/ScheduleTexts.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/PickerSectionClick.h"

#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeEdit>

#include <utility>

namespace tevrok {

namespace {

// Leaving the edit, as the user means it: a context menu or another application taking over
// does not end the editing.
bool leaves(const QEvent* event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

} // namespace

SettingsPage::SettingsPage(Context context, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::SettingsPage>()), context_(std::move(context))
{
    ui_->setupUi(this);
    PickerSectionClick::install(ui_->dailyUploadTime);
    ui_->reportingAddressEdit->setReadOnly(true);
    ui_->apiKeyEdit->setReadOnly(true);
    // Qt neither copies nor drags the text of a masked edit, so the key does not leave it
    // while it is locked.
    ui_->apiKeyEdit->setEchoMode(QLineEdit::Password);
    ui_->reportingAddressEdit->installEventFilter(this);
    ui_->apiKeyEdit->installEventFilter(this);
    // Nothing else shows that the locked edits open.
    ui_->reportingAddressEdit->setToolTip(QStringLiteral("双击或按 F2 修改报送地址"));
    ui_->apiKeyEdit->setToolTip(QStringLiteral("双击或按 F2 修改 APIkey"));

    ReportingSettings& reporting = context_.reporting;
    connect(ui_->reportingAddressEdit, &QLineEdit::textChanged, this,
            [&reporting](const QString& text) { reporting.address = text; });
    connect(ui_->apiKeyEdit, &QLineEdit::textChanged, this,
            [&reporting](const QString& text) { reporting.apiKey = text; });
    connect(ui_->companyCodeEdit, &QLineEdit::textChanged, this, [this, &reporting](const QString& text) {
        reporting.companyCode = text;
        showCompanyCodeHint();
    });

    ScheduleSettings& schedule = context_.schedule;
    connect(ui_->dailyUploadSwitch, &QCheckBox::toggled, this, [&schedule](bool on) { schedule.on = on; });
    connect(ui_->dailyUploadTime, &QTimeEdit::timeChanged, this, [&schedule](QTime time) { schedule.time = time; });
    // Until start puts tumbel.ini's values in, the value is what the page shows.
    schedule = {ui_->dailyUploadSwitch->isChecked(), ui_->dailyUploadTime->time()};

    connect(ui_->dailyUploadSwitch, &QCheckBox::toggled, this, [this] { guarded([this] { dailyUploadSwitched(); }); });
    connectClick(ui_->saveSettingsButton, &SettingsPage::saveSettings);
    connectClick(ui_->encodeButton, &SettingsPage::encode);
    connectClick(ui_->decodeButton, &SettingsPage::decode);
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::showReportingSettings()
{
    // A copy: each edit's change writes back into the value.
    const ReportingSettings settings = context_.reporting;
    ui_->reportingAddressEdit->setText(settings.address);
    ui_->apiKeyEdit->setText(settings.apiKey);
    ui_->companyCodeEdit->setText(settings.companyCode);
}

void SettingsPage::showScheduleSettings()
{
    // A copy: the switch's change writes back into the value before the time is shown.
    const ScheduleSettings schedule = context_.schedule;
    ui_->dailyUploadSwitch->setChecked(schedule.on);
    ui_->dailyUploadTime->setTime(schedule.time);
}

QLabel* SettingsPage::addressLabel() const
{
    return ui_->reportingAddressLabel;
}

QLineEdit* SettingsPage::addressEdit() const
{
    return ui_->reportingAddressEdit;
}

QLineEdit* SettingsPage::apiKeyEdit() const
{
    return ui_->apiKeyEdit;
}

QLineEdit* SettingsPage::companyCodeEdit() const
{
    return ui_->companyCodeEdit;
}

QCheckBox* SettingsPage::dailyUploadSwitch() const
{
    return ui_->dailyUploadSwitch;
}

QTimeEdit* SettingsPage::dailyUploadTime() const
{
    return ui_->dailyUploadTime;
}

QPushButton* SettingsPage::saveButton() const
{
    return ui_->saveSettingsButton;
}

void SettingsPage::connectClick(QPushButton* button, void (SettingsPage::*handler)())
{
    connect(button, &QPushButton::clicked, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_->reportingAddressEdit || watched == ui_->apiKeyEdit) {
        const bool address = watched == ui_->reportingAddressEdit;
        const bool f2 = event->type() == QEvent::KeyPress &&
                        static_cast<const QKeyEvent*>(event)->key() == Qt::Key_F2 &&
                        static_cast<const QKeyEvent*>(event)->modifiers() == Qt::NoModifier;
        if (event->type() == QEvent::MouseButtonDblClick || f2)
            guarded([&] { address ? unlockAddress() : unlockApiKey(); });
        else if (leaves(event))
            guarded([&] { address ? lockAddress() : lockApiKey(); });
    }
    // The edits still get the event: the double-click selects a word, the focus moves on.
    return QObject::eventFilter(watched, event);
}

void SettingsPage::dailyUploadSwitched()
{
    ui_->dailyUploadTime->setEnabled(!ui_->dailyUploadSwitch->isChecked());
}

void SettingsPage::unlockAddress()
{
    ui_->reportingAddressEdit->setReadOnly(false);
}

void SettingsPage::unlockApiKey()
{
    ui_->apiKeyEdit->setReadOnly(false);
    ui_->apiKeyEdit->setEchoMode(QLineEdit::Normal);
}

void SettingsPage::lockAddress()
{
    ui_->reportingAddressEdit->setReadOnly(true);
}

void SettingsPage::lockApiKey()
{
    ui_->apiKeyEdit->setReadOnly(true);
    ui_->apiKeyEdit->setEchoMode(QLineEdit::Password);
}

void SettingsPage::showCompanyCodeHint()
{
    // The code heads every generated platform number and is usually four digits; another is
    // saved as typed all the same, so the field only says so beside the label's "（4位数字）".
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    const bool usual = fourDigits.match(ui_->companyCodeEdit->text()).hasMatch();
    ui_->companyCodeEdit->setToolTip(
        usual ? QString() : QStringLiteral("企业编码通常为4位数字，自动生成的平台编号以它开头；此值仍按输入保存。"));
    ui_->companyCodeEdit->setStyleSheet(usual ? QString() : QStringLiteral("QLineEdit { border: 1px solid #c06000; }"));
}

void SettingsPage::saveSettings()
{
    const QString longTime = QString::fromStdString(context_.formats.longTime);
    const QTime uploadTime = context_.schedule.time;
    const bool uploadOn = context_.schedule.on;

    // Each write replaces the file at once, so nothing stays open when a later step fails.
    IniFile ini(context_.iniPath);
    ini.writeString(Configuration::section, QStringLiteral("dstime"), uploadTime.toString(longTime));
    ini.writeString(Configuration::section, QStringLiteral("dsopen"),
                    uploadOn ? QStringLiteral("1") : QStringLiteral("0"));

    // The texts as they stand, without trimming.
    const SqlDialect& dialect = SqlDialect::forProvider(context_.connection.target().provider);
    context_.query.close();
    context_.query.setStatement(dialect.updateSettings(ui_->reportingAddressEdit->text(), ui_->apiKeyEdit->text(),
                                                       ui_->companyCodeEdit->text()));
    context_.query.execute();

    // The save line has a prefix of its own: the run's date and time formats, no milliseconds.
    const QDateTime now = ProgramClock::now();
    const QString prefix =
        now.toString(QString::fromStdString(context_.formats.shortDate)) + QLatin1Char(' ') + now.toString(longTime);
    context_.log.addLine(prefix + ScheduleTexts::state(uploadOn, uploadTime, context_.formats.longTime));

    Dialogs::current().information(this, QStringLiteral("提示信息"), QStringLiteral("保存成功"));
}

void SettingsPage::encode()
{
    ui_->encodedTextEdit->setText(Base64::encode(ui_->plainTextEdit->text()));
}

void SettingsPage::decode()
{
    QString decoded;
    try {
        decoded = Base64::decodeStrict(ui_->encodedTextEdit->text());
    } catch (const std::exception& error) {
        Dialogs::current().message(this, QStringLiteral("错误信息"),
                                   QStringLiteral("解密失败！") + ErrorDisplay::messageOf(error), Dialogs::Icon::Error,
                                   Dialogs::Buttons::Ok);
        return;
    }
    ui_->plainTextEdit->setText(decoded);
}

} // namespace tevrok
