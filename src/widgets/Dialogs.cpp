#include "widgets/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tevrok {

namespace {
MessageBoxDialogs realDialogs;
Dialogs* installed = nullptr;
} // namespace

Dialogs& Dialogs::current()
{
    return installed ? *installed : realDialogs;
}

void Dialogs::setCurrent(Dialogs* dialogs)
{
    installed = dialogs;
}

Dialogs::Answer MessageBoxDialogs::message(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                                           Buttons buttons)
{
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    if (buttons == Buttons::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

QString MessageBoxDialogs::saveFileName(QWidget* parent, const SaveFileRequest& request, QString* selectedFilter)
{
    QString chosen = request.selectedFilter;
    // The program asks about overwriting itself, with its own text.
    QString path = QFileDialog::getSaveFileName(parent, request.caption, request.folder, request.filter, &chosen,
                                                QFileDialog::DontConfirmOverwrite);
    if (selectedFilter)
        *selectedFilter = chosen;
    return path;
}

} // namespace tevrok
