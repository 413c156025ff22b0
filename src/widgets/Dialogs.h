#pragma once

#include <QIdentityProxyModel>
#include <QString>

class QWidget;

namespace tevrok {

// Every message box and file dialog the program shows goes through Dialogs::current(), so
// tests can install an answerer that records each box and gives scripted answers.
class Dialogs {
public:
    enum class Icon { None, Information, Question, Warning, Error };
    enum class Buttons { Ok, OkCancel };
    enum class Answer { Ok, Cancel };

    struct SaveFileRequest {
        QString caption;
        QString folder;
        QString filter;         // Qt filter text, entries separated by ";;"
        QString selectedFilter; // the entry shown first
    };

    virtual ~Dialogs() = default;

    // informativeText: a second paragraph under the text, smaller (QMessageBox's informative
    // text); empty for none.
    virtual Answer message(QWidget* parent, const QString& caption, const QString& text, Icon icon, Buttons buttons,
                           const QString& informativeText) = 0;
    Answer message(QWidget* parent, const QString& caption, const QString& text, Icon icon, Buttons buttons)
    {
        return message(parent, caption, text, icon, buttons, QString());
    }
    // The chosen path, empty when the user cancelled. selectedFilter receives the chosen entry.
    virtual QString saveFileName(QWidget* parent, const SaveFileRequest& request, QString* selectedFilter) = 0;

    // Shorthands for the boxes the program uses most.
    void information(QWidget* parent, const QString& caption, const QString& text)
    {
        message(parent, caption, text, Icon::Information, Buttons::Ok);
    }
    void warning(QWidget* parent, const QString& caption, const QString& text)
    {
        message(parent, caption, text, Icon::Warning, Buttons::Ok);
    }
    bool ask(QWidget* parent, const QString& caption, const QString& text, const QString& informativeText = {})
    {
        return message(parent, caption, text, Icon::Question, Buttons::OkCancel, informativeText) == Answer::Ok;
    }

    static Dialogs& current();
    // nullptr restores the real dialogs.
    static void setCurrent(Dialogs* dialogs);
};

// The file list of Qt's file dialog with the dates in the program's locale (QLocale()), where
// QFileSystemModel writes them in the system's.
class FileDatesInProgramLocale : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;
};

// The real dialogs: QMessageBox and QFileDialog.
class MessageBoxDialogs : public Dialogs {
public:
    using Dialogs::message;
    Answer message(QWidget* parent, const QString& caption, const QString& text, Icon icon, Buttons buttons,
                   const QString& informativeText) override;
    QString saveFileName(QWidget* parent, const SaveFileRequest& request, QString* selectedFilter) override;

    // The least width of a box whose title bar shows caption whole: its text in the title
    // font and room for the title bar's icon and buttons.
    static int widthForCaption(const QWidget& box, const QString& caption);
};

} // namespace tevrok
