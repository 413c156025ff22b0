#include "export/WriteAhead.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace tevrok {
namespace {

// Bytes that tell their place: a shifted or lost piece shows.
std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

TEST(WriteAheadDevice, EveryByteReachesPutInOrderOnAThreadOfItsOwn)
{
    // Nothing, less than a piece, exactly pieces, and pieces with a rest.
    for (const std::size_t total : {std::size_t(0), std::size_t(5), std::size_t(3 * WriteAheadDevice::pieceSize),
                                    std::size_t(5 * WriteAheadDevice::pieceSize + 12345)}) {
        SCOPED_TRACE(total);
        const std::string bytes = pattern(total);
        std::string written;
        bool onCaller = false;
        const std::thread::id caller = std::this_thread::get_id();
        const WriteAheadDevice::Put put = [&](std::string_view piece) {
            onCaller = onCaller || std::this_thread::get_id() == caller;
            written.append(piece);
            return true;
        };
        WriteAheadDevice device(put);
        // Writes of every size, as the writers' stream and a large one hand them over.
        std::size_t at = 0;
        for (std::size_t step = 1; at < total; step = step * 3 + 1) {
            const std::size_t size = std::min(step, total - at);
            ASSERT_EQ(device.write(bytes.data() + at, qint64(size)), qint64(size));
            at += size;
        }
        ASSERT_TRUE(device.finish());
        EXPECT_EQ(written.size(), bytes.size());
        EXPECT_TRUE(written == bytes);
        EXPECT_FALSE(onCaller);
    }
}

TEST(WriteAheadDevice, APieceRefusedEndsTheWritesAndNothingMoreIsPut)
{
    int calls = 0;
    const WriteAheadDevice::Put put = [&](std::string_view) { return ++calls < 2; };
    WriteAheadDevice device(put);
    const std::string piece = pattern(WriteAheadDevice::pieceSize);
    // The refusal reaches the writer at a later write, at the latest at the end.
    qint64 result = 0;
    for (int i = 0; i < 50 && result >= 0; ++i)
        result = device.write(piece.data(), qint64(piece.size()));
    EXPECT_FALSE(device.finish());
    EXPECT_EQ(calls, 2);
}

TEST(WriteAheadDevice, ADeviceLeftWithoutFinishingEndsItsThread)
{
    int calls = 0;
    const WriteAheadDevice::Put put = [&](std::string_view) {
        ++calls;
        return true;
    };
    {
        WriteAheadDevice device(put);
        const std::string piece = pattern(WriteAheadDevice::pieceSize);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(device.write(piece.data(), qint64(piece.size())), qint64(piece.size()));
    }
    // The device has ended its thread without waiting for the pieces it had not begun to put.
    EXPECT_LE(calls, 3);
}

} // namespace
} // namespace tevrok
