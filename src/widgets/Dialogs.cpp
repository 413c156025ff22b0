#include "widgets/Dialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLocale>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>

#include <algorithm>

namespace tevrok {

namespace {
MessageBoxDialogs realDialogs;
// The widest a box grows for its informative text; a longer one wraps.
constexpr int maxInformativeWidth = 640;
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
                                           Buttons buttons, const QString& informativeText)
{
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    if (!informativeText.isEmpty())
        box.setInformativeText(informativeText);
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
    // caption beside the title bar's buttons. Under a short text, an informative text would
    // wrap at the text's width: the box takes the room for it on one line, up to a width a
    // dialog may take. QMessageBox sizes itself to its grid, so the width goes in as a spacer
    // under it.
    int width = widthForCaption(box, caption);
    if (!informativeText.isEmpty()) {
        const int iconSpace = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box) + 40;
        width = std::max(
            width, std::min(box.fontMetrics().horizontalAdvance(informativeText) + iconSpace, maxInformativeWidth));
    }
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

int MessageBoxDialogs::widthForCaption(const QWidget& box, const QString& caption)
{
    const int titleBar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    return QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(caption) + 4 * titleBar;
}

QVariant FileDatesInProgramLocale::data(const QModelIndex& index, int role) const
{
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files && index.column() == 3 && role == Qt::DisplayRole)
        return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
    return QIdentityProxyModel::data(index, role);
}

QString MessageBoxDialogs::saveFileName(QWidget* parent, const SaveFileRequest& request, QString* selectedFilter)
{
    QFileDialog dialog(parent, request.caption, QString(), request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The program asks about overwriting itself, with its own text.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A preset names a folder, or a file whose folder the dialog opens in with the name typed.
    if (!request.folder.isEmpty()) {
        const QFileInfo preset(request.folder);
        if (preset.isDir()) {
            dialog.setDirectory(preset.absoluteFilePath());
        } else {
            dialog.setDirectory(preset.absolutePath());
            dialog.selectFile(preset.fileName());
        }
    }
    if (!request.selectedFilter.isEmpty())
        dialog.selectNameFilter(request.selectedFilter);
#if !defined(_WIN32)
    // Windows' own dialog gives the dates as Windows does; Qt's gives them in the system's locale.
    dialog.setProxyModel(new FileDatesInProgramLocale(&dialog));
#endif
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().value(0);
}

} // namespace tevrok
