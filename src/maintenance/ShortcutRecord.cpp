#include "maintenance/ShortcutRecord.h"

#include "platform/FileReplacement.h"
#include "platform/OwnFile.h"

#include <string>

namespace tevrok {

namespace {

// A record holds a handful of paths; a larger file is not one of ours.
constexpr std::size_t readLimit = 256 * 1024;

platform::OwnFile recordFile(const QString& folder)
{
    return platform::OwnFile(folder.toStdString(), ShortcutRecord::fileName);
}

QStringList fromUtf16(const std::string& bytes)
{
    QString text;
    text.reserve(qsizetype(bytes.size() / 2));
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList paths;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        if (!line.isEmpty())
            paths << line;
    }
    return paths;
}

std::string toUtf16(const QStringList& paths)
{
    std::string bytes;
    const auto put = [&bytes](char16_t unit) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    };
    put(0xFEFF);
    for (const QString& path : paths) {
        for (const QChar c : path)
            put(c.unicode());
        put(u'\r');
        put(u'\n');
    }
    return bytes;
}

} // namespace

QStringList ShortcutRecord::paths(const QString& folder)
{
    try {
        const std::optional<std::string> bytes = recordFile(folder).read(readLimit);
        return bytes ? fromUtf16(*bytes) : QStringList();
    } catch (const platform::OwnFile::Failure&) {
        return {};
    }
}

bool ShortcutRecord::note(const QString& folder, const QString& shortcutPath)
{
    try {
        const std::optional<std::string> bytes = recordFile(folder).read(readLimit);
        QStringList paths = bytes ? fromUtf16(*bytes) : QStringList();
        if (paths.contains(shortcutPath, Qt::CaseInsensitive))
            return true;
        paths << shortcutPath;
        platform::FileReplacement(recordFile(folder)).write(toUtf16(paths));
        return true;
    } catch (const platform::OwnFile::Failure&) {
        return false;
    } catch (const platform::FileReplacement::Failure&) {
        return false;
    }
}

} // namespace tevrok
