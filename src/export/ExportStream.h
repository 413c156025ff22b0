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

    // Writes what is buffered; call at the end, a destructor may not throw.
    void flush();

private:
    void flushIfFull();

    QIODevice& device_;
    QByteArray buffer_;
};

} // namespace tevrok
