#pragma once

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

// The settings page "基础信息" (TabSheet4 of the main window): the reporting address Edit1, the
// API key Edit2 and the company code Edit10, the daily upload's switch CheckBox1 and time
// DateTimePicker3, "保存设置" (Button11), the Base64 encoder "加密" (Button16) and the hidden
// decoder "解密" (Button17). The layout comes from SettingsPage.ui beside it, and every widget's
// objectName is its component name.
//
// The address and the key are locked; a double-click unlocks one for editing until the focus
// leaves it. The API key is a secret: Edit2 shows it masked while it is locked and in the clear
// only while it is being edited.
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
    };

    explicit SettingsPage(Context context, QWidget* parent = nullptr);
    ~SettingsPage() override;

    // Online update shows its progress in place of the address's caption.
    QLabel* addressLabel() const;         // Label1 "报送地址："
    QLineEdit* addressEdit() const;       // Edit1 "报送地址："
    QLineEdit* apiKeyEdit() const;        // Edit2 "APIkey："
    QLineEdit* companyCodeEdit() const;   // Edit10 "企业编码："
    QCheckBox* dailyUploadSwitch() const; // CheckBox1 "启用定时发送"
    QTimeEdit* dailyUploadTime() const;   // DateTimePicker3
    // A gated command.
    QPushButton* saveButton() const; // Button11 "保存设置"

    // Puts the reporting settings into the address, key and company code edits.
    void showReportingSettings();

    // The time can only be changed while the daily upload is off.
    void dailyUploadSwitched(); // CheckBox1 click

    // A double-click on the address or the key makes that edit editable.
    void unlockAddress(); // Edit1 double-click
    void unlockApiKey();  // Edit2 double-click
    // Leaving the edit locks it again, with what was typed kept.
    void lockAddress(); // Edit1 exit
    void lockApiKey();  // Edit2 exit
    // The schedule to tumbel.ini, the three texts to the settings row, a log line and
    // "保存成功". A failing step ends the save; what was written before it stays written.
    void saveSettings(); // Button11 "保存设置"
    // Edit9 receives the Base64 form of Edit8's UTF-8 bytes in MIME lines.
    void encode(); // Button16 "加密"
    // Edit8 receives the text decoded from Edit9, or a box tells why it cannot.
    void decode(); // Button17 "解密"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectClick(QPushButton* button, void (SettingsPage::*handler)());

    std::unique_ptr<Ui::SettingsPage> ui;
    Context context_;
};

} // namespace tevrok
