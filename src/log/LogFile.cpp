#include "log/LogFile.h"

#include "platform/CodePage.h"
#include "platform/FileReplacement.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <string_view>
#include <utility>

namespace tevrok {

namespace {

std::runtime_error fileError(const QString& what, const QString& path, const QString& reason)
{
    return std::runtime_error(what.arg(QDir::toNativeSeparators(path), reason).toStdString());
}

} // namespace

LogFile::LogFile(QString folder, QByteArray charset) : folder_(std::move(folder)), charset_(std::move(charset)) {}

QString LogFile::timestamp(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString LogFile::fileNameFor(const QDate& day)
{
    return day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_qarvo.log");
}

QString LogFile::singleLine(QString line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line.at(i).unicode();
        if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            line[i] = u' ';
    }
    return line;
}

QString LogFile::pathOf(const QString& fileName) const
{
    return folder_ + u'/' + fileName;
}

void LogFile::makeFolder() const
{
    QDir().mkpath(folder_);
}

QByteArray LogFile::encode(const QString& utf16) const
{
    const QByteArray utf8 = utf16.toUtf8();
    const std::string_view view(utf8.constData(), static_cast<size_t>(utf8.size()));
    const std::string bytes = charset_.isEmpty() ? platform::CodePage::fromUtf8(view)
                                                 : platform::CodePage::fromUtf8(view, charset_.constData());
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString LogFile::decode(const QByteArray& bytes) const
{
    const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
    const std::string utf8 =
        charset_.isEmpty() ? platform::CodePage::toUtf8(view) : platform::CodePage::toUtf8(view, charset_.constData());
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::optional<QStringList> LogFile::read(const QString& fileName) const
{
    const QString path = pathOf(fileName);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(QStringLiteral("Cannot open %1 for reading: %2"), path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fileError(QStringLiteral("Cannot read %1: %2"), path, file.errorString());
    QStringList lines = decode(bytes).split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

void LogFile::write(const QString& fileName, const QString& lines) const
{
    // Every line ends in CR LF, the last one too.
    QString text = lines;
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    text.replace(u'\n', QStringLiteral("\r\n"));
    const QByteArray bytes = encode(text);

    const QString path = pathOf(fileName);
    // Written beside the day's file and renamed over it, so a crash or a full disk leaves the
    // previous version whole.
    try {
        platform::FileReplacement(path.toStdString()).write(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const platform::FileReplacement::Failure& failure) {
        throw std::runtime_error(failure.describe(QDir::toNativeSeparators(path).toStdString()));
    }
}

} // namespace tevrok
