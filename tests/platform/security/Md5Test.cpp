/*
 * Checks Md5 against the RFC 1321 digests, feeding each message both whole and in pieces of
 * several sizes. Also checks that a move-constructed object carries on from the input already
 * given. One object serves every vector because Final has to leave it ready for new input.
 */
#include "platform/security/Md5.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/security/CryptoVectors.h"

namespace qv::platform {
namespace {

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Vector {
    std::string_view message;
    const char* digest;
};

// RFC 1321, appendix A.5.
constexpr Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, Rfc1321VectorsWholeAndInPieces) {
    Md5 md5;  // one object for all: Final starts it afresh
    for (const auto& v : kRfc1321) {
        SCOPED_TRACE(std::string(v.message));
        md5.Update(AsBytes(v.message));
        EXPECT_EQ(test::ToHex(md5.Final()), v.digest);

        // The piece sizes straddle MD5's 64-byte block. The 80-byte message split by 63 arrives as
        // 63 and 17 bytes; split by 64, as one full block and 16 bytes.
        for (std::size_t piece : {1u, 7u, 63u, 64u}) {
            // For the empty message no Update runs, so Final on fresh state must again give the
            // empty-message digest.
            for (std::size_t at = 0; at < v.message.size(); at += piece) {
                md5.Update(AsBytes(v.message.substr(at, piece)));
            }
            EXPECT_EQ(test::ToHex(md5.Final()), v.digest) << "pieces of " << piece;
        }
    }
}

TEST(Md5, MovedObjectKeepsItsState) {
    Md5 first;
    // "message " here and "digest" after the move make up the "message digest" vector, so the
    // expected digest needs the first part carried across the move.
    first.Update(AsBytes("message "));
    Md5 second(std::move(first));
    second.Update(AsBytes("digest"));
    EXPECT_EQ(test::ToHex(second.Final()), "f96b697d7cb7938d525a2f31aaf161d0");
}

}  // namespace
}  // namespace qv::platform
