#pragma once

#include "platform/LocaleFormats.h"

#include <QObject>
#include <QString>

class QCheckBox;
class QEvent;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QWidget;

namespace tevrok {

class ActivityLog;
class Connection;
class DataSet;

// The rules of the settings page "基础信息" (TabSheet4 of the main window): the lock of the
// reporting address Edit1 and the API key Edit2, "保存设置" (Button11), the Base64 encoder
// "加密" (Button16) and the hidden decoder "解密" (Button17). The check box's hold on the time
// picker stays with the window.
//
// The API key is a secret: Edit2 shows it masked while it is locked and in the clear only
// while it is being edited after a double-click.
//
// The page object lives as a child of the page. Its clicks and edit events run the handlers
// through tevrok::guarded; called directly (as tests do) a handler lets its error through.
class SettingsPage : public QObject {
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
    };

    // Finds the page's widgets by their component names under page (Edit1, Edit2, Edit10,
    // CheckBox1, DateTimePicker3, Button11, Edit8, Edit9, Button16, Button17) and connects to
    // them; a missing one throws std::logic_error.
    SettingsPage(QWidget* page, Context context);

    // A double-click on the address or the key makes that edit editable.
    void Edit1DblClick();
    void Edit2DblClick();
    // Leaving the edit locks it again, with what was typed kept.
    void Edit1Exit();
    void Edit2Exit();
    // "保存设置": the schedule to tumbel.ini, the three texts to the settings row, a log line
    // and "保存成功". A failing step ends the save; what was written before it stays written.
    void Button11Click();
    // "加密": Edit9 receives the Base64 form of Edit8's UTF-8 bytes in MIME lines.
    void Button16Click();
    // "解密": Edit8 receives the text decoded from Edit9, or a box tells why it cannot.
    void Button17Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <class Widget> Widget* widget(const char* name) const;
    void connectClick(QPushButton* button, void (SettingsPage::*handler)());

    QWidget* page_;
    Context context_;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit10;
    QCheckBox* CheckBox1;
    QTimeEdit* DateTimePicker3;
    QPushButton* Button11;
    QLineEdit* Edit8;
    QLineEdit* Edit9;
    QPushButton* Button16;
    QPushButton* Button17;
};

} // namespace tevrok
