#include "export/ExportStream.h"

#include "qtcompat/Utf8.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tevrok {

ExportStream::ExportStream(QIODevice& device) : device_(device) {}

void ExportStream::grow(qsizetype size)
{
    buffer_.resize(std::max({used_ + size, 2 * qsizetype(buffer_.size()), chunkSize + 4096}));
}

ExportStream& ExportStream::operator<<(const QByteArray& bytes)
{
    append(bytes.constData(), bytes.size());
    return *this;
}

void ExportStream::append(const char* data, qsizetype size)
{
    char* to = room(size);
    std::memcpy(to, data, std::size_t(size));
    commit(to + size);
}

ExportStream& ExportStream::operator<<(const char* ascii)
{
    append(ascii, qsizetype(std::strlen(ascii)));
    return *this;
}

ExportStream& ExportStream::operator<<(char ascii)
{
    char* to = room(1);
    *to = ascii;
    commit(to + 1);
    return *this;
}

ExportStream& ExportStream::operator<<(const QString& text)
{
    // Encoded straight into the buffer, each text on its own.
    commit(utf8::append(room(utf8::roomFor(text.size())), text));
    return *this;
}

void ExportStream::appendUtf8(QByteArray& bytes, QStringView text)
{
    const qsizetype at = bytes.size();
    bytes.resize(at + utf8::roomFor(text.size()));
    char* end = utf8::append(bytes.data() + at, text);
    bytes.resize(end - bytes.constData());
}

void ExportStream::flush()
{
    if (used_ == 0)
        return;
    if (device_.write(buffer_.constData(), used_) != used_)
        throw std::runtime_error(device_.errorString().toStdString());
    used_ = 0;
}

} // namespace tevrok
