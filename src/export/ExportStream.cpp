#include "export/ExportStream.h"

#include <QIODevice>
#include <QStringEncoder>

#include <stdexcept>

namespace tevrok {

namespace {
constexpr qsizetype chunkSize = 1 << 16;
} // namespace

ExportStream::ExportStream(QIODevice& device) : device_(device)
{
    buffer_.reserve(chunkSize + 4096);
}

ExportStream& ExportStream::operator<<(const QByteArray& bytes)
{
    buffer_.append(bytes);
    flushIfFull();
    return *this;
}

void ExportStream::append(const char* data, qsizetype size)
{
    buffer_.append(data, size);
    flushIfFull();
}

ExportStream& ExportStream::operator<<(const char* ascii)
{
    buffer_.append(ascii);
    flushIfFull();
    return *this;
}

ExportStream& ExportStream::operator<<(char ascii)
{
    buffer_.append(ascii);
    flushIfFull();
    return *this;
}

ExportStream& ExportStream::operator<<(const QString& text)
{
    // Encoded straight into the buffer, each text on its own as toUtf8() does.
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const qsizetype at = buffer_.size();
    buffer_.resize(at + encoder.requiredSpace(text.size()));
    char* end = encoder.appendToBuffer(buffer_.data() + at, text);
    buffer_.resize(end - buffer_.constData());
    flushIfFull();
    return *this;
}

void ExportStream::flushIfFull()
{
    if (buffer_.size() >= chunkSize)
        flush();
}

void ExportStream::flush()
{
    if (buffer_.isEmpty())
        return;
    if (device_.write(buffer_) != buffer_.size())
        throw std::runtime_error(device_.errorString().toStdString());
    buffer_.clear();
}

} // namespace tevrok
