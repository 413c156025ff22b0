#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace tevrok {

// Buffered output of an export writer: collects bytes and hands them to the device in large
// pieces, throwing std::runtime_error with the device's own message when it refuses them.
class ExportStream {
public:
    explicit ExportStream(QIODevice& device);
    ExportStream(const ExportStream&) = delete;
    ExportStream& operator=(const ExportStream&) = delete;

    ExportStream& operator<<(const QByteArray& bytes);
    ExportStream& operator<<(const char* ascii);
    ExportStream& operator<<(char ascii);
    // As UTF-8.
    ExportStream& operator<<(const QString& text);
    void append(const char* data, qsizetype size);

    // Room for size more bytes after those buffered, for a writer that makes its output in
    // place: it writes at most size bytes there and hands the end of them to commit(), which
    // writes the buffer once it is full. Valid until the next call.
    char* room(qsizetype size)
    {
        if (size > qsizetype(buffer_.size()) - used_)
            grow(size);
        return buffer_.data() + used_;
    }
    void commit(const char* end)
    {
        used_ = end - buffer_.constData();
        if (used_ >= chunkSize)
            flush();
    }

    // Writes what is buffered; call at the end, a destructor may not throw.
    void flush();

    // Appends text to bytes in UTF-8, a lone surrogate as the replacement character.
    static void appendUtf8(QByteArray& bytes, QStringView text);

private:
    // The size of the pieces handed to the device.
    static constexpr qsizetype chunkSize = 1 << 16;

    void grow(qsizetype size);

    QIODevice& device_;
    // Bytes of the buffer in use; the rest is room.
    QByteArray buffer_;
    qsizetype used_ = 0;
};

} // namespace tevrok
