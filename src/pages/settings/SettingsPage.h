#pragma once

#include "config/ScheduleSettings.h"
#include "data/ReportingSettings.h"
#include "platform/LocaleFormats.h"

#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace Ui {
class SettingsPage;
}

namespace tevrok {

class ActivityLog;
class Connection;
class DataSet;

// The settings page "基础信息": the reporting address, the API key and the company code, the daily
// upload's switch and time, "保存设置", the Base64 encoder "加密" and the hidden decoder "解密". The layout
// comes from SettingsPage.ui beside it.
//
// The address and the key are locked; a double-click unlocks one for editing until the focus leaves
// it. The API key is a secret: its edit shows it masked while it is locked and in the clear only
// while it is being edited.
//
// Its clicks and edit events run the handlers through tevrok::guarded; called directly (as
// tests do) a handler lets its error through.
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    struct Context {
        // tumbel.ini beside the executable.
        QString iniPath;
        // The settings row is updated through the scratch query on this connection.
        Connection& connection;
        DataSet& query;
        ActivityLog& log;
        // The short-date and long-time formats of this run; read at each save, so the window
        // may set them after the page is attached.
        const platform::LocaleFormats& formats;
        // The reporting settings the address, key and company code edits show and change: what
        // is typed is what the next report uses.
        ReportingSettings& reporting;
        // The daily upload's switch and time: the check box and the picker change it as they
        // change, and "保存设置" writes it to tumbel.ini.
        ScheduleSettings& schedule;
    };

    explicit SettingsPage(Context context, QWidget* parent = nullptr);
    ~SettingsPage() override;

    // Online update shows its progress in place of the address's caption.
    QLabel* addressLabel() const;         // "报送地址："
    QLineEdit* addressEdit() const;       // "报送地址："
    QLineEdit* apiKeyEdit() const;        // "APIkey："
    QLineEdit* companyCodeEdit() const;   // "企业编码："
    QCheckBox* dailyUploadSwitch() const; // "启用定时发送"
    QTimeEdit* dailyUploadTime() const;
    // A gated command.
    QPushButton* saveButton() const; // "保存设置"

    // Puts the reporting settings into the address, key and company code edits.
    void showReportingSettings();
    // Puts the schedule's settings into the daily upload's switch and time picker.
    void showScheduleSettings();

    // The time can only be changed while the daily upload is off.
    void dailyUploadSwitched(); // the switch clicked

    // A double-click on the address or the key makes that edit editable.
    void unlockAddress();
    void unlockApiKey();
    // Leaving the edit locks it again, with what was typed kept.
    void lockAddress(); // the focus left the edit
    void lockApiKey();  // the focus left the edit
    // The schedule to tumbel.ini, the three texts to the settings row, a log line and
    // "保存成功". A failing step ends the save; what was written before it stays written.
    void saveSettings(); // "保存设置"
    // "密文" receives the Base64 form of the UTF-8 bytes of "加密原文" in MIME lines.
    void encode(); // "加密"
    // "加密原文" receives the text decoded from "密文", or a box tells why it cannot.
    void decode(); // "解密"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectClick(QPushButton* button, void (SettingsPage::*handler)());
    // A company code that is not four digits gets a coloured frame and a tooltip saying so.
    void showCompanyCodeHint();

    std::unique_ptr<Ui::SettingsPage> ui_;
    Context context_;
};

} // namespace tevrok
