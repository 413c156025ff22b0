#pragma once

// A view of bytes that someone else keeps (a pointer and a length), as the row store and the
// export writers pass UTF-8 texts around without copying them. Qt 6's QByteArrayView; Qt 5.15
// has none, so the few members the program uses are made here.
#include <QByteArray>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QByteArrayView>
#else
#include <cstring>
#endif

namespace tevrok {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using ByteView = QByteArrayView;
#else
class ByteView {
public:
    constexpr ByteView() noexcept = default;
    constexpr ByteView(const char* data, qsizetype size) noexcept : data_(data), size_(size) {}
    constexpr ByteView(const char* begin, const char* end) noexcept : data_(begin), size_(end - begin) {}
    ByteView(const char* text) noexcept : data_(text), size_(text ? qsizetype(std::strlen(text)) : 0) {}
    ByteView(const QByteArray& bytes) noexcept : data_(bytes.constData()), size_(bytes.size()) {}

    constexpr const char* data() const noexcept { return data_; }
    constexpr const char* constData() const noexcept { return data_; }
    constexpr qsizetype size() const noexcept { return size_; }
    constexpr bool isEmpty() const noexcept { return size_ == 0; }
    constexpr bool isNull() const noexcept { return data_ == nullptr; }
    constexpr const char* begin() const noexcept { return data_; }
    constexpr const char* end() const noexcept { return data_ + size_; }
    constexpr char operator[](qsizetype at) const noexcept { return data_[at]; }
    constexpr ByteView sliced(qsizetype from) const noexcept { return {data_ + from, size_ - from}; }
    constexpr ByteView sliced(qsizetype from, qsizetype length) const noexcept { return {data_ + from, length}; }
    QByteArray toByteArray() const { return QByteArray(data_, int(size_)); }

    friend bool operator==(ByteView a, ByteView b) noexcept
    {
        return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, size_t(a.size_)) == 0);
    }
    friend bool operator!=(ByteView a, ByteView b) noexcept { return !(a == b); }

private:
    const char* data_ = nullptr;
    qsizetype size_ = 0;
};
#endif

} // namespace tevrok
