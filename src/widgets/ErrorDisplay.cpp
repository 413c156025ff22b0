#include "widgets/ErrorDisplay.h"

#include "widgets/Dialogs.h"

#include <QApplication>
#include <QFileInfo>

namespace tevrok {

namespace {
QString& title()
{
    static QString text;
    return text;
}
} // namespace

QString ErrorDisplay::displayText(const QString& message)
{
    if (message.isEmpty() || message.back() <= QLatin1Char('.'))
        return message;
    // A Chinese sentence has its own full stop already.
    static const QString chineseEnds = QStringLiteral("。！？");
    if (chineseEnds.contains(message.back()))
        return message;
    return message + QLatin1Char('.');
}

void ErrorDisplay::show(const QString& message)
{
    Dialogs::current().message(QApplication::activeWindow(), applicationTitle(), displayText(message),
                               Dialogs::Icon::Error, Dialogs::Buttons::Ok);
}

QString ErrorDisplay::applicationTitle()
{
    if (title().isNull()) {
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        return name.section(QLatin1Char('.'), 0, 0);
    }
    return title();
}

void ErrorDisplay::setApplicationTitle(const QString& text)
{
    title() = text;
}

QString ErrorDisplay::messageOf(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace tevrok
