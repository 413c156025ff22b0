#include "export/ExportStream.h"

#include <QIODevice>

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
    buffer_.append(text.toUtf8());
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
