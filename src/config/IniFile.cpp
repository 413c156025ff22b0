#include "config/IniFile.h"

#include "platform/CodePage.h"
#include "platform/FileReplacement.h"
#include "platform/ProfileFile.h"
#include "runtime/FailureText.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace tevrok {

namespace {

enum class Encoding { CodePage, Utf8WithMark, Utf16LE };

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimmedOfBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool sameName(const QString& a, const QString& b)
{
    // Qt compares case-insensitively by Unicode case folding, as the profile functions do.
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// What one line of the file is.
struct LineMeaning {
    enum class Kind { Other, Section, Key } kind = Kind::Other;
    QString name;
    QString value;
};

LineMeaning meaningOf(const QString& line)
{
    const QString text = trimmedOfBlanks(line);
    LineMeaning meaning;
    if (text.startsWith(u';'))
        return meaning;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close > 0) {
            meaning.kind = LineMeaning::Kind::Section;
            meaning.name = trimmedOfBlanks(text.mid(1, close - 1));
        }
        return meaning;
    }
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        return meaning;
    meaning.kind = LineMeaning::Kind::Key;
    meaning.name = trimmedOfBlanks(text.left(equals));
    meaning.value = trimmedOfBlanks(text.mid(equals + 1));
    return meaning;
}

// The file's bytes cut into lines. Lines are kept as byte ranges so that a write copies every
// line it does not change byte for byte, whatever the code page makes of those bytes.
class Document {
public:
    struct Line {
        qsizetype start = 0;
        qsizetype length = 0;     // content bytes
        qsizetype terminator = 0; // bytes of CR LF, LF or CR; 0 on a last line without one
    };

    // Where a section and a key are, as far as they exist.
    struct Location {
        std::optional<qsizetype> section; // index of the header line
        std::optional<qsizetype> key;     // index of the key's line
        qsizetype lastNonBlank = 0;       // last non-blank line of the section
        QString keyAsSpelled;
        QString value;
    };

    Document(QByteArray bytes, const std::string& charset) : bytes_(std::move(bytes)), charset_(charset)
    {
        if (bytes_.startsWith("\xFF\xFE")) {
            encoding_ = Encoding::Utf16LE;
            bodyStart_ = 2;
        } else if (bytes_.startsWith("\xEF\xBB\xBF")) {
            encoding_ = Encoding::Utf8WithMark;
            bodyStart_ = 3;
        }
        split();
    }

    Location find(const QString& section, const QString& key) const
    {
        Location location;
        for (qsizetype i = 0; i < qsizetype(lines_.size()); ++i) {
            const QString content = text(lines_[size_t(i)]);
            const LineMeaning meaning = meaningOf(content);
            if (!location.section) {
                if (meaning.kind == LineMeaning::Kind::Section && sameName(meaning.name, section)) {
                    location.section = i;
                    location.lastNonBlank = i;
                }
                continue;
            }
            // Only the first section of the name counts; the next header ends it.
            if (meaning.kind == LineMeaning::Kind::Section)
                break;
            if (!trimmedOfBlanks(content).isEmpty())
                location.lastNonBlank = i;
            if (meaning.kind == LineMeaning::Kind::Key && sameName(meaning.name, key)) {
                location.key = i;
                location.keyAsSpelled = meaning.name;
                location.value = meaning.value;
                break;
            }
        }
        return location;
    }

    // The file with the key set to value.
    QByteArray withValue(const QString& section, const QString& key, const QString& value) const
    {
        const Location location = find(section, key);
        QByteArray result = bytes_;
        if (location.key) {
            const Line& line = lines_[size_t(*location.key)];
            result.replace(line.start, line.length, encode(location.keyAsSpelled + u'=' + value));
            return result;
        }
        const QByteArray newline = encode(newlineText());
        const QByteArray keyLine = encode(key + u'=' + value);
        if (location.section) {
            const Line& line = lines_[size_t(location.lastNonBlank)];
            if (line.terminator > 0)
                result.insert(line.start + line.length + line.terminator, keyLine + newline);
            else
                result.insert(line.start + line.length, newline + keyLine);
            return result;
        }
        if (!lines_.empty() && lines_.back().terminator == 0)
            result += newline;
        result += encode(u'[' + section + u']') + newline + keyLine + newline;
        return result;
    }

private:
    qsizetype unitSize() const { return encoding_ == Encoding::Utf16LE ? 2 : 1; }

    char16_t unitAt(qsizetype i) const
    {
        if (encoding_ != Encoding::Utf16LE)
            return char16_t(static_cast<unsigned char>(bytes_[i]));
        if (i + 1 >= bytes_.size())
            return char16_t(0xFFFF); // an odd last byte is content, never a line end
        return char16_t(static_cast<unsigned char>(bytes_[i]) | (static_cast<unsigned char>(bytes_[i + 1]) << 8));
    }

    void split()
    {
        const qsizetype unit = unitSize();
        qsizetype i = bodyStart_;
        Line line{i, 0, 0};
        while (i < bytes_.size()) {
            const char16_t c = unitAt(i);
            if (c == u'\r' || c == u'\n') {
                line.length = i - line.start;
                qsizetype end = i + unit;
                if (c == u'\r' && end < bytes_.size() && unitAt(end) == u'\n')
                    end += unit;
                line.terminator = end - i;
                lines_.push_back(line);
                i = end;
                line = Line{i, 0, 0};
                continue;
            }
            i += unit;
        }
        if (line.start < bytes_.size()) {
            line.length = bytes_.size() - line.start;
            lines_.push_back(line);
        }
    }

    QString text(const Line& line) const
    {
        const char* data = bytes_.constData() + line.start;
        switch (encoding_) {
        case Encoding::Utf16LE: {
            QString result(line.length / 2, Qt::Uninitialized);
            for (qsizetype i = 0; i < result.size(); ++i)
                result[i] = QChar(qFromLittleEndian<char16_t>(data + 2 * i));
            return result;
        }
        case Encoding::Utf8WithMark:
            return QString::fromUtf8(data, line.length);
        case Encoding::CodePage:
            break;
        }
        const std::string_view bytes(data, size_t(line.length));
        const std::string utf8 =
            charset_.empty() ? platform::CodePage::toUtf8(bytes) : platform::CodePage::toUtf8(bytes, charset_.c_str());
        return QString::fromStdString(utf8);
    }

    QByteArray encode(const QString& text) const
    {
        switch (encoding_) {
        case Encoding::Utf16LE: {
            QByteArray result(text.size() * 2, Qt::Uninitialized);
            for (qsizetype i = 0; i < text.size(); ++i)
                qToLittleEndian<char16_t>(text[i].unicode(), result.data() + 2 * i);
            return result;
        }
        case Encoding::Utf8WithMark:
            return text.toUtf8();
        case Encoding::CodePage:
            break;
        }
        const std::string utf8 = text.toStdString();
        const std::string bytes = charset_.empty() ? platform::CodePage::fromUtf8(utf8)
                                                   : platform::CodePage::fromUtf8(utf8, charset_.c_str());
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }

    // New lines end in CR LF, unless the file ends its lines in LF alone throughout.
    QString newlineText() const
    {
        bool anyLine = false;
        for (const Line& line : lines_) {
            if (line.terminator == 0)
                continue;
            if (line.terminator != unitSize() || unitAt(line.start + line.length) != u'\n')
                return QStringLiteral("\r\n");
            anyLine = true;
        }
        return anyLine ? QStringLiteral("\n") : QStringLiteral("\r\n");
    }

    QByteArray bytes_;
    std::string charset_;
    Encoding encoding_ = Encoding::CodePage;
    qsizetype bodyStart_ = 0;
    std::vector<Line> lines_;
};

// The file's bytes, nothing when there is none. It is read as the program's own file: a link,
// a folder, a FIFO or a device in its place, or a file past the bound, throws
// std::runtime_error "无法读取文件“<path>”：<cause>。详细信息：<reason>". (The profile functions
// would read a folder as no file, and every key would take its default: the provider sqlserver
// among them.)
std::optional<QByteArray> ownBytes(const QString& path)
{
    if (QFileInfo(path).isDir())
        throw std::runtime_error(
            FailureText::sentence(QStringLiteral("无法读取文件“%1”").arg(QDir::toNativeSeparators(path)),
                                  FailureText::Cause::IsFolder)
                .toStdString());
    try {
        const std::optional<std::string> bytes =
            platform::OwnFile::below(path.toStdString(), 1).read(IniFile::maxFileBytes);
        if (!bytes)
            return std::nullopt;
        QByteArray content(bytes->data(), qsizetype(bytes->size()));
        // UTF-16 is read only little-endian with its mark FF FE, as Windows writes it; in any
        // other form (big-endian, no mark) every key would seem missing and its default be
        // taken silently, sqlserver for the provider among them.
        if (!content.startsWith("\xFF\xFE") && (content.startsWith("\xFE\xFF") || content.contains('\0')))
            throw platform::OwnFile::Failure(
                "it is UTF-16 text without the byte-order mark FF FE (big-endian, or no mark), which is not read; "
                "save it as ANSI or as UTF-16 LE with its mark");
        return content;
    } catch (const platform::OwnFile::Failure& failure) {
        throw std::runtime_error(FailureText::ofFile(FailureText::FileStep::Read, path, failure).toStdString());
    }
}

[[noreturn]] void failWrite(const QString& path)
{
    throw std::runtime_error(("Unable to write to " + QDir::toNativeSeparators(path)).toStdString());
}

QString withoutEnclosingQuotes(const QString& value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// Delphi's StrToIntDef after TIniFile's "0x" to "$" rewrite: an optional sign, then decimal
// digits within the range of a 32-bit integer, or up to 32 bits of hexadecimal digits (which
// wrap, so "$FFFFFFFF" is -1).
std::optional<int> integerOf(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return std::nullopt;
    const qint64 limit = base == 16 ? qint64(0xFFFFFFFF) : qint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return std::nullopt;
    }
    if (base == 16) {
        const auto bits = static_cast<quint32>(magnitude);
        const auto value = static_cast<qint32>(negative ? 0u - bits : bits);
        return value;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

void checkWritable(const QString& section, const QString& key, const QString& value)
{
    const auto hasLineBreak = [](const QString& text) { return text.contains(u'\r') || text.contains(u'\n'); };
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
        throw std::invalid_argument("A profile section, key or value cannot contain a line break");
    if (trimmedOfBlanks(section).isEmpty() || section.contains(u']'))
        throw std::invalid_argument("A profile section name must be non-empty and cannot contain \"]\"");
    const QString trimmedKey = trimmedOfBlanks(key);
    if (trimmedKey.isEmpty() || key.contains(u'=') || trimmedKey.startsWith(u';') || trimmedKey.startsWith(u'['))
        throw std::invalid_argument("A profile key must be non-empty, cannot contain \"=\" and cannot begin with "
                                    "\";\" or \"[\"");
}

} // namespace

IniFile::IniFile(QString path, std::string charset) : path_(std::move(path)), charset_(std::move(charset)) {}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
#ifdef _WIN32
    // On Windows the system's profile functions keep the file, as they do for the billing system;
    // they too would read a file in an encoding they do not know as one without the key.
    if (charset_.empty()) {
        ownBytes(path_);
        return QString::fromStdString(
            platform::ProfileFile(QDir::toNativeSeparators(QFileInfo(path_).absoluteFilePath()).toStdString())
                .readString(section.toStdString(), key.toStdString(), defaultValue.toStdString()));
    }
#endif
    const std::optional<QByteArray> bytes = ownBytes(path_);
    if (!bytes)
        return defaultValue;
    const Document document(*bytes, charset_);
    const Document::Location location = document.find(section, key);
    if (!location.key)
        return defaultValue;
    return withoutEnclosingQuotes(location.value).left(maxValueLength);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    return integerOf(readString(section, key, QString())).value_or(defaultValue);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    checkWritable(section, key, value);
#ifdef _WIN32
    if (charset_.empty()) {
        platform::ProfileFile(QDir::toNativeSeparators(QFileInfo(path_).absoluteFilePath()).toStdString())
            .writeString(section.toStdString(), key.toStdString(), value.toStdString());
        return;
    }
#endif
    QByteArray bytes;
    try {
        bytes = ownBytes(path_).value_or(QByteArray());
    } catch (const std::runtime_error&) {
        // A file that cannot be read cannot be rewritten without losing what the billing
        // system keeps in it.
        failWrite(path_);
    }
    const QByteArray result = Document(std::move(bytes), charset_).withValue(section, trimmedOfBlanks(key), value);

    try {
        platform::FileReplacement(platform::OwnFile::below(path_.toStdString(), 1))
            .write(std::string_view(result.constData(), size_t(result.size())));
    } catch (const platform::FileReplacement::Failure&) {
        failWrite(path_);
    }
}

} // namespace tevrok
