// The checksum of a PNG's stream, checked against zlib's own: at and around
// the lengths where it reduces its sums, on bytes that push them highest,
// from any running value, and in pieces at any alignment.

#include "platform/pdf/Adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv::platform {
namespace {

std::vector<unsigned char> Noise(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    std::uint32_t state = 12345;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

std::uint32_t Zlib(std::uint32_t adler, const unsigned char* data, std::size_t size) {
    return static_cast<std::uint32_t>(adler32(adler, data, static_cast<uInt>(size)));
}

TEST(Adler32Test, AgreesWithZlib) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const std::vector<unsigned char> high(3 * 5552 + 77, 0xFF);  // the largest sums
    const auto noise = Noise(3 * 5552 + 77);
    const Case cases[] = {{"bytes of 0xFF", high}, {"noise", noise}};
    // Lengths around a group of 32, a block of 5536 and zlib's 5552.
    const std::size_t lengths[] = {0,    1,    31,   32,    33,    5535,       5536,
                                   5537, 5552, 5553, 11072, 11073, high.size()};
    const std::uint32_t starts[] = {Adler32::kStart, 0xFFF0FFF0u, 0x0000FFF0u, 0xFFF00001u};
    for (const auto& c : cases) {
        for (auto length : lengths) {
            for (auto start : starts) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(length) + " bytes, from " +
                             std::to_string(start));
                EXPECT_EQ(Adler32::Update(start, c.bytes.data(), length),
                          Zlib(start, c.bytes.data(), length));
            }
        }
    }
}

// A stream's data arrive in pieces of any size at any address.
TEST(Adler32Test, PiecesGiveTheWholeChecksum) {
    const auto bytes = Noise(70000);
    const auto whole = Zlib(Adler32::kStart, bytes.data(), bytes.size());
    for (std::size_t piece : {1u, 7u, 31u, 33u, 4096u, 5553u, 65536u}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        std::uint32_t adler = Adler32::kStart;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            adler = Adler32::Update(adler, bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(adler, whole);
    }
}

}  // namespace
}  // namespace qv::platform
