#include "widgets/FieldCopy.h"

#include "data/DataSet.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorDisplay.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <stdexcept>

namespace tevrok {

void FieldCopy::addCopyMenu(QMenu& menu, const char* submenuName, const std::array<CopyItem, 4>& items,
                            const DataSet& dataSet, QWidget* dialogParent)
{
    if (!menu.actions().isEmpty() && !menu.actions().last()->isSeparator())
        menu.addSeparator();
    QMenu* copy = menu.addMenu(QStringLiteral("复制"));
    copy->menuAction()->setObjectName(QString::fromLatin1(submenuName));
    for (const CopyItem& item : items) {
        QAction* action = copy->addAction(QString::fromUtf8(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        QString field;
        for (const MenuItem& known : menuItems)
            if (qstrcmp(known.name, item.name) == 0)
                field = QString::fromLatin1(known.field);
        const DataSet* data = &dataSet;
        QObject::connect(action, &QAction::triggered, action,
                         [dialogParent, data, field] { guarded([&] { copyField(dialogParent, *data, field); }); });
    }
}

void FieldCopy::putOnClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        throw std::runtime_error("no clipboard");
    clipboard->setText(text, QClipboard::Clipboard);
    // QClipboard reports nothing when another program holds the clipboard open; reading it
    // back is the only way to learn that the text did not arrive.
    if (clipboard->text(QClipboard::Clipboard) != text)
        throw std::runtime_error("the clipboard refused the text");
}

void FieldCopy::reportCopied(QWidget* parent, const QString& text)
{
    Dialogs::current().information(parent, QStringLiteral("提示信息"), QStringLiteral("成功复制:") + text);
}

void FieldCopy::reportFailure(QWidget* parent)
{
    Dialogs::current().message(parent, QStringLiteral("错误信息"), QStringLiteral("复制失败！"), Dialogs::Icon::Error,
                               Dialogs::Buttons::Ok);
}

bool FieldCopy::copyText(QWidget* parent, const QString& text)
{
    try {
        putOnClipboard(text);
        reportCopied(parent, text);
        return true;
    } catch (const std::exception&) {
        // The command's own message replaces the error's text.
        reportFailure(parent);
        return false;
    }
}

bool FieldCopy::copyField(QWidget* parent, const DataSet& dataSet, const QString& fieldName)
{
    QString text;
    try {
        text = dataSet.text(fieldName);
    } catch (const std::exception&) {
        reportFailure(parent);
        return false;
    }
    return copyText(parent, text);
}

} // namespace tevrok
