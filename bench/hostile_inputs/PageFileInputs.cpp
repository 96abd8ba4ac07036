/*
 * Writes the one page file that a page-files family's publisher sends for every page, reports its
 * sizes, and builds the extra header lines of each response. For stacked codings the file is 1 GiB
 * of zeros gzip-coded three times: it holds only the bytes sent, while bytes counts the fully
 * decoded size. Every other page is a PDF header followed by xorshift bytes that no coding
 * shrinks, and its bytes count every copy the publisher sends. GzipPieces feeds its input through
 * one deflate a piece at a time, so the 1 GiB never sits in memory whole.
 */
#include "PageFileInputs.h"

#include <zlib.h>

#include <array>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace qv::bench {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kPageBytes = 64 * 1024;
constexpr std::uint64_t kLargePageBytes = 264 * 1024;
constexpr std::uint64_t kStackedBytes = std::uint64_t{1} << 30;
constexpr int kCookiesPerResponse = 50;
constexpr std::size_t kCookieValueBytes = 4000;

// data gzip-coded; more() gives the next piece, empty at the end.
template <typename More>
std::string GzipPieces(More more) {
    z_stream z{};
    // 15 + 16 window bits give a gzip wrapper, so each layer is a complete gzip stream.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out;
    std::array<unsigned char, 1 << 16> buffer;
    int status = Z_OK;
    for (bool last = false; !last;) {
        std::string_view piece = more();
        // An empty piece marks the end, and its call is the one that finishes the stream.
        last = piece.empty();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = static_cast<uInt>(piece.size());
        do {
            z.next_out = buffer.data();
            z.avail_out = buffer.size();
            status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0 || (last && status != Z_STREAM_END));
    }
    deflateEnd(&z);
    return out;
}

std::string Gzip(std::string_view data) {
    bool given = false;
    return GzipPieces([&]() -> std::string_view {
        if (given) return {};
        given = true;
        return data;
    });
}

}  // namespace

InputSize GeneratePageFile(const Family& family, const fs::path& folder) {
    std::string page;
    InputSize size;
    if (family.input == Input::PageFilesStackedCodings) {
        const std::string zeros(1 << 20, '\0');
        std::uint64_t left = kStackedBytes;
        // The inner layer streams 1 GiB of zeros in 1,024 pieces of 1 MiB, and the two outer
        // layers code its output whole.
        page = Gzip(Gzip(GzipPieces([&]() -> std::string_view {
            if (left == 0) return {};
            left -= zeros.size();
            return zeros;
        })));
        size.bytes = kStackedBytes;
        // bytes is the size once all three layers are undone; wireBytes is what is sent.
        size.wireBytes = page.size();
    } else {
        // A PDF's worth of bytes that no coding shrinks.
        page = "%PDF-1.4\n";
        // A xorshift generator with a fixed nonzero seed, so every run writes the same bytes.
        std::uint32_t state = 2463534242u;
        const auto bytes = family.input == Input::PageFilesLarge ? kLargePageBytes : kPageBytes;
        while (page.size() < bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            page += static_cast<char>(state & 0xFF);
        }
        // Every page is a copy of this file, so the edition's bytes are one page times count.
        size.bytes = page.size() * static_cast<std::uint64_t>(family.count);
    }
    std::ofstream out(folder / "page", std::ios::binary);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + (folder / "page").string());
    return size;
}

std::string PageFileHeaders(const Family& family, std::uint64_t response) {
    std::string lines;
    if (family.input == Input::PageFilesStackedCodings) {
        lines = "Content-Encoding: gzip, gzip, gzip\r\n";
    } else if (family.input == Input::PageFilesCookieFlood) {
        const std::string value(kCookieValueBytes, 'v');
        for (int i = 0; i < kCookiesPerResponse; ++i) {
            // Names run on across responses, so response 2's fourth cookie is flood103.
            lines += "Set-Cookie: flood" + std::to_string(response * kCookiesPerResponse + i) +
                     "=" + value + "; Path=/\r\n";
        }
    }
    return lines;
}

}  // namespace qv::bench
