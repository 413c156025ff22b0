#include "access/SettingsPage.h"

#include "config/Base64.h"
#include "config/Configuration.h"
#include "config/IniFile.h"
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/SqlDialect.h"
#include "log/ActivityLog.h"
#include "reporting/ScheduleTexts.h"
#include "runtime/ProgramClock.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorDisplay.h"

#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

#include <stdexcept>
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

SettingsPage::SettingsPage(QWidget* page, Context context)
    : QObject(page), page_(page), context_(std::move(context)), Edit1(widget<QLineEdit>("Edit1")),
      Edit2(widget<QLineEdit>("Edit2")), Edit10(widget<QLineEdit>("Edit10")), CheckBox1(widget<QCheckBox>("CheckBox1")),
      DateTimePicker3(widget<QTimeEdit>("DateTimePicker3")), Button11(widget<QPushButton>("Button11")),
      Edit8(widget<QLineEdit>("Edit8")), Edit9(widget<QLineEdit>("Edit9")), Button16(widget<QPushButton>("Button16")),
      Button17(widget<QPushButton>("Button17"))
{
    Edit1->setReadOnly(true);
    Edit2->setReadOnly(true);
    // Qt neither copies nor drags the text of a masked edit, so the key does not leave it
    // while it is locked.
    Edit2->setEchoMode(QLineEdit::Password);
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);

    connectClick(Button11, &SettingsPage::Button11Click);
    connectClick(Button16, &SettingsPage::Button16Click);
    connectClick(Button17, &SettingsPage::Button17Click);
}

template <class Widget> Widget* SettingsPage::widget(const char* name) const
{
    auto* found = page_->findChild<Widget*>(QString::fromLatin1(name));
    if (!found)
        throw std::logic_error(std::string("The settings page has no ") + Widget::staticMetaObject.className() + " " +
                               name);
    return found;
}

void SettingsPage::connectClick(QPushButton* button, void (SettingsPage::*handler)())
{
    connect(button, &QPushButton::clicked, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit1 || watched == Edit2) {
        const bool address = watched == Edit1;
        if (event->type() == QEvent::MouseButtonDblClick)
            guarded([&] { address ? Edit1DblClick() : Edit2DblClick(); });
        else if (leaves(event))
            guarded([&] { address ? Edit1Exit() : Edit2Exit(); });
    }
    // The edits still get the event: the double-click selects a word, the focus moves on.
    return QObject::eventFilter(watched, event);
}

void SettingsPage::Edit1DblClick()
{
    Edit1->setReadOnly(false);
}

void SettingsPage::Edit2DblClick()
{
    Edit2->setReadOnly(false);
    Edit2->setEchoMode(QLineEdit::Normal);
}

void SettingsPage::Edit1Exit()
{
    Edit1->setReadOnly(true);
}

void SettingsPage::Edit2Exit()
{
    Edit2->setReadOnly(true);
    Edit2->setEchoMode(QLineEdit::Password);
}

void SettingsPage::Button11Click()
{
    const QString longTime = QString::fromStdString(context_.formats.longTime);
    const QTime uploadTime = DateTimePicker3->time();
    const bool uploadOn = CheckBox1->isChecked();

    // Each write replaces the file at once, so nothing stays open when a later step fails.
    IniFile ini(context_.iniPath);
    ini.writeString(Configuration::section, QStringLiteral("dstime"), uploadTime.toString(longTime));
    ini.writeString(Configuration::section, QStringLiteral("dsopen"),
                    uploadOn ? QStringLiteral("1") : QStringLiteral("0"));

    // The texts as they stand: no trimming, and the company code is not checked for its four digits.
    const SqlDialect& dialect = SqlDialect::forProvider(context_.connection.target().provider);
    context_.query.close();
    context_.query.setStatement(dialect.updateSettings(Edit1->text(), Edit2->text(), Edit10->text()));
    context_.query.execute();

    // The save line has a prefix of its own: the run's date and time formats, no milliseconds.
    const QDateTime now = ProgramClock::now();
    const QString prefix =
        now.toString(QString::fromStdString(context_.formats.shortDate)) + QLatin1Char(' ') + now.toString(longTime);
    context_.log.addLine(prefix + ScheduleTexts::state(uploadOn, uploadTime, context_.formats.longTime));

    Dialogs::current().information(page_, QStringLiteral("提示信息"), QStringLiteral("保存成功"));
}

void SettingsPage::Button16Click()
{
    Edit9->setText(Base64::encode(Edit8->text()));
}

void SettingsPage::Button17Click()
{
    QString decoded;
    try {
        decoded = Base64::decodeStrict(Edit9->text());
    } catch (const std::exception& error) {
        Dialogs::current().message(page_, QStringLiteral("错误信息"),
                                   QStringLiteral("解密失败！") + ErrorDisplay::messageOf(error), Dialogs::Icon::Error,
                                   Dialogs::Buttons::Ok);
        return;
    }
    Edit8->setText(decoded);
}

} // namespace tevrok
