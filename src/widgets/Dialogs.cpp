#include "widgets/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>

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
    // A box as narrow as a short text cuts its caption to "警…": it is made as wide as the
    // caption beside the title bar's buttons. QMessageBox sizes itself to its grid, so the
    // width goes in as a spacer under it.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(widthForCaption(box, caption), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

int MessageBoxDialogs::widthForCaption(const QWidget& box, const QString& caption)
{
    const int titleBar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    return QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(caption) + 4 * titleBar;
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
