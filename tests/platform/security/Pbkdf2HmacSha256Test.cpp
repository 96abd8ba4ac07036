/*
 * Checks Pbkdf2HmacSha256::DeriveKey against Wycheproof JSON vectors and against the RFC 7914
 * section 11 values read from a text file. Both readers turn each case into password bytes, salt,
 * iteration count and output length. They compare the derived key as hex and count the cases so a
 * short or empty file cannot pass. The last test covers rejected arguments.
 */
#include "platform/security/Pbkdf2HmacSha256.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/ArgumentError.h"
#include "base/JsonDocument.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "platform/security/CryptoVectors.h"
#include "support/TestData.h"

namespace qv::platform {
namespace {

using qv::test::Bytes;
using qv::test::FromHex;
using qv::test::ToHex;

// The size of the output buffer sets the derived key length. ToHex gives lowercase hex, so the
// expected hex must be lowercase too.
std::string Derive(const Bytes& password, const Bytes& salt, std::uint32_t iterations,
                   std::size_t length) {
    Bytes key(length);
    Pbkdf2HmacSha256::DeriveKey(password, salt, iterations, key);
    return ToHex(key);
}

// Takes the text's bytes as they are, with no terminator and no encoding step.
Bytes Ascii(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Includes an empty password, non-UTF-8 passwords, passwords longer than the
// hash block and output lengths that are not a multiple of the hash size.
TEST(Pbkdf2HmacSha256, WycheproofVectors) {
    constexpr const char* kFile = "crypto/pbkdf2_hmacsha256_test.json";
    QV_REQUIRE_TESTDATA(kFile);
    const auto doc = base::JsonDocument::Parse(base::ReadAllText(qv::test::TestDataDir() / kFile));
    int count = 0;
    for (base::JsonElement group : doc.Root().Find("testGroups")->Items()) {
        for (base::JsonElement t : group.Find("tests")->Items()) {
            SCOPED_TRACE("tcId " + std::string(t.Find("tcId")->NumberText()));
            // Every case in the file must be "valid"; an invalid one stops here instead of being
            // compared as if it should match.
            ASSERT_EQ(t.Find("result")->AsString(), "valid");
            auto iterations = base::ParseInteger(t.Find("iterationCount")->NumberText());
            auto length = base::ParseInteger(t.Find("dkLen")->NumberText());
            // An iteration count or length that does not parse fails the case instead of being
            // read as zero.
            ASSERT_TRUE(iterations && length);
            EXPECT_EQ(
                Derive(FromHex(t.Find("password")->AsString()), FromHex(t.Find("salt")->AsString()),
                       static_cast<std::uint32_t>(*iterations), static_cast<std::size_t>(*length)),
                t.Find("dk")->AsString());
            ++count;
        }
    }
    // Fixed count, so a truncated file or a change in the JSON layout that finds fewer tests
    // fails.
    EXPECT_EQ(count, 60);
}

TEST(Pbkdf2HmacSha256, Rfc7914Section11) {
    constexpr const char* kFile = "crypto/rfc7914-pbkdf2-hmac-sha256.txt";
    QV_REQUIRE_TESTDATA(kFile);
    std::ifstream in(qv::test::TestDataDir() / kFile);
    std::string params, expected;
    int count = 0;
    while (std::getline(in, params)) {
        // rfind at position 0 tests whether the line starts with "P=", so lines before and between
        // cases are skipped.
        if (params.rfind("P=", 0) != 0) continue;
        ASSERT_TRUE(std::getline(in, expected));
        SCOPED_TRACE(params);
        // "P=passwd S=salt c=1 dkLen=64" then "DK=<hex>"
        std::string p, s;
        std::uint32_t c = 0;
        std::size_t dkLen = 0;
        for (auto word :
             {std::string("P="), std::string("S="), std::string("c="), std::string("dkLen=")}) {
            auto at = params.find(word);
            ASSERT_NE(at, std::string::npos);
            // A value runs to the next space. For "c=" in "P=passwd S=salt c=1 dkLen=64", at is 16
            // and the space is at 19, so the length is 19−16−2 = 1, giving "1". For the last word
            // find returns npos and the huge length makes substr stop at the end.
            auto value = params.substr(at + word.size(), params.find(' ', at) - at - word.size());
            if (word == "P=") p = value;
            if (word == "S=") s = value;
            // Dereferences without a check, so a number that does not parse in this file is not
            // handled here.
            if (word == "c=") c = static_cast<std::uint32_t>(*base::ParseInteger(value));
            if (word == "dkLen=") dkLen = static_cast<std::size_t>(*base::ParseInteger(value));
        }
        // The line after the parameters must start with "DK="; substr(3) keeps only the hex after
        // it.
        ASSERT_EQ(expected.rfind("DK=", 0), 0u);
        EXPECT_EQ(Derive(Ascii(p), Ascii(s), c, dkLen), expected.substr(3));
        ++count;
    }
    EXPECT_EQ(count, 2);
}

// A zero iteration count and a zero-length output buffer must each throw ArgumentError rather than
// return a key.
TEST(Pbkdf2HmacSha256, RejectsZeroIterationsAndEmptyOutput) {
    Bytes key(32), none;
    EXPECT_THROW(Pbkdf2HmacSha256::DeriveKey(Ascii("pw"), Ascii("salt"), 0, key),
                 base::ArgumentError);
    EXPECT_THROW(Pbkdf2HmacSha256::DeriveKey(Ascii("pw"), Ascii("salt"), 1, none),
                 base::ArgumentError);
}

}  // namespace
}  // namespace qv::platform
