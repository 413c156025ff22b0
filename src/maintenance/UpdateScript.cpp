#include "maintenance/UpdateScript.h"

#include "platform/CodePage.h"
#include "platform/FileReplacement.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace tevrok {

namespace {

void refuseLineBreaks(const QString& path)
{
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            throw std::invalid_argument("The executable's path holds a control character: " + path.toStdString());
}

// The file name of a Windows path: what follows the last '\' or '/'.
QString windowsFileName(const QString& path)
{
    const qsizetype separator = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(separator + 1);
}

QString doublePercents(QString text)
{
    return text.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString UpdateScript::fileName()
{
#ifdef _WIN32
    return QStringLiteral("run.cmd");
#else
    return QStringLiteral("run.sh");
#endif
}

QString UpdateScript::windowsText(const QString& executablePath)
{
    refuseLineBreaks(executablePath);
    if (executablePath.contains(QLatin1Char('"')))
        throw std::invalid_argument("The executable's path holds a double quote: " + executablePath.toStdString());
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9._-]+$"));
    const QString name = windowsFileName(executablePath);
    const QString imageName =
        plainName.match(name).hasMatch() ? name : QLatin1Char('"') + doublePercents(name) + QLatin1Char('"');
    const QStringList lines{
        QStringLiteral("TIMEOUT /T 2"),
        QStringLiteral("taskkill /f /im ") + imageName,
        QStringLiteral("copy tevrok.exe tevrok.old /y"),
        QStringLiteral("copy tevrok.new tevrok.exe /y"),
        QStringLiteral("start \"\" \"") + doublePercents(executablePath) + QLatin1Char('"'),
    };
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString UpdateScript::posixText(const QString& executablePath, std::int64_t processId)
{
    refuseLineBreaks(executablePath);
    const QStringList lines{
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("sleep 2"),
        QStringLiteral("kill -s KILL %1").arg(processId),
        // Each copy goes into a new file of its own (mktemp makes it exclusively) and is renamed
        // into place: a link someone put at tevrok.old or tevrok is replaced, never written
        // through, and the killed program's file, still busy for a moment, is never opened.
        QStringLiteral("old=$(mktemp .tevrok.old.XXXXXX) && cp tevrok \"$old\" && chmod 755 \"$old\" && "
                       "mv -f \"$old\" tevrok.old"),
        QStringLiteral("new=$(mktemp .tevrok.new.XXXXXX) && cp TEVROK.NEW \"$new\" && chmod 755 \"$new\" && "
                       "mv -f \"$new\" tevrok"),
        QStringLiteral("exec ") + shellQuoted(executablePath),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString UpdateScript::text(const QString& executablePath, std::int64_t processId)
{
#ifdef _WIN32
    Q_UNUSED(processId);
    return windowsText(executablePath);
#else
    return posixText(executablePath, processId);
#endif
}

QByteArray UpdateScript::encode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::string bytes =
        platform::CodePage::fromUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    // The conversion puts '?' for what the code page lacks; only a round trip tells.
    if (platform::CodePage::toUtf8(bytes) != std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())))
        throw std::runtime_error("The update script cannot be written in the system code page " +
                                 platform::CodePage::systemName() + ": " + text.toStdString());
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void UpdateScript::write(const QString& path, const QString& text)
{
    const QByteArray bytes = encode(text);
    // Executable is a convenience for starting the script directly; the shell reads it
    // without the bit.
    platform::FileReplacement file(QFileInfo(path).absoluteFilePath().toStdString(),
                                   platform::FileReplacement::Kind::Program);
    try {
        file.write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    } catch (const platform::FileReplacement::Failure& failure) {
        throw std::runtime_error(failure.describe(QDir::toNativeSeparators(path).toStdString()));
    }
}

} // namespace tevrok
