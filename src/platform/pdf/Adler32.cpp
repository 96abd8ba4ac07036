#include "platform/pdf/Adler32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::platform {
namespace {

constexpr std::uint32_t kBase = 65521;
// Bytes summed between reductions modulo kBase: a multiple of kGroup no
// larger than zlib's NMAX (5552), the most after which the second sum
// still fits 32 bits.
constexpr std::size_t kGroup = 32;
constexpr std::size_t kBlock = 173 * kGroup;

// The weighted and plain sums of groups of kGroup bytes: with n bytes in
// groups, s2 grows by n * s1 + the sum of (n - i) * byte i, and s1 by the
// sum of the bytes. Returns the bytes left over (fewer than kGroup).
std::size_t AddGroups(std::uint32_t& s1, std::uint32_t& s2, const unsigned char*& data,
                      std::size_t size) noexcept {
    const std::size_t groups = size / kGroup;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights[4] = {_mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25),
                                _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17),
                                _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9),
                                _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1)};
    __m128i sums = zero;      // of the bytes so far
    __m128i earlier = zero;   // of sums before each group
    __m128i weighted = zero;  // of each byte by its distance to its group's end
    for (std::size_t g = 0; g < groups; ++g, data += kGroup) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16));
        earlier = _mm_add_epi32(earlier, sums);
        sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(a, zero), weights[0]));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(a, zero), weights[1]));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(b, zero), weights[2]));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(b, zero), weights[3]));
    }
    auto total = [](__m128i v) {
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    };
    s2 += static_cast<std::uint32_t>(groups * kGroup) * s1 +
          static_cast<std::uint32_t>(kGroup) * total(earlier) + total(weighted);
    s1 += total(sums);
#else
    for (std::size_t g = 0; g < groups; ++g, data += kGroup) {
        std::uint32_t sum = 0, weighted = 0;
        for (std::size_t i = 0; i < kGroup; ++i) {
            sum += data[i];
            weighted += static_cast<std::uint32_t>(kGroup - i) * data[i];
        }
        s2 += static_cast<std::uint32_t>(kGroup) * s1 + weighted;
        s1 += sum;
    }
#endif
    return size - groups * kGroup;
}

}  // namespace

std::uint32_t Adler32::Update(std::uint32_t adler, const unsigned char* data,
                              std::size_t size) noexcept {
    std::uint32_t s1 = adler & 0xFFFF;
    std::uint32_t s2 = adler >> 16;
    while (size > 0) {
        const std::size_t block = size < kBlock ? size : kBlock;
        size -= block;
        for (std::size_t rest = AddGroups(s1, s2, data, block); rest > 0; --rest) {
            s1 += *data++;
            s2 += s1;
        }
        s1 %= kBase;
        s2 %= kBase;
    }
    return (s2 << 16) | s1;
}

}  // namespace qv::platform
