/*
 * Checks the byte layout of AesGcmFileFormat files. It seals with a fixed salt and nonce and only
 * 3 iterations, rebuilds the expected bytes from Pbkdf2HmacSha256 and AesGcm256, and compares them
 * byte for byte. It also checks that the length errors do not depend on the password, and that
 * every changed byte or wrong password fails with one message and a nested CryptoError.
 */
#include "platform/security/AesGcmFileFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <exception>

#include "base/InvalidDataError.h"
#include "platform/security/AesGcm256.h"
#include "platform/security/CryptoError.h"
#include "platform/security/CryptoVectors.h"
#include "platform/security/Pbkdf2HmacSha256.h"

namespace qv::platform {
namespace {

using qv::test::Bytes;

// Few iterations: these cases are about the layout, not the derivation cost.
constexpr std::uint32_t kIterations = 3;
constexpr const char* kWrongData =
    "Failed to decrypt file. Password may be wrong or file is corrupted.";

// A fixed salt and nonce make Seal give the same bytes every time, so its output can be compared
// exactly.
const std::array<std::uint8_t, 16> kSalt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const std::array<std::uint8_t, 12> kNonce = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,
                                             0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB};

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Copies the sealed result into Bytes so that tests can index it, flip bytes and hex-print it.
Bytes Seal(std::string_view plaintext, std::string_view password) {
    auto sealed = AesGcmFileFormat::Seal(ToBytes(plaintext), password, kSalt, kNonce, kIterations);
    return Bytes(sealed.data(), sealed.data() + sealed.size());
}

// The message of the InvalidDataError that Open raises, or "" when it opens.
std::string OpenError(const Bytes& file, std::string_view password) {
    try {
        AesGcmFileFormat::Open(file, password, kIterations);
        return "";
    } catch (const base::InvalidDataError& e) {
        return e.what();
    }
}

TEST(AesGcmFileFormat, LayoutIsSaltNonceTagCiphertext) {
    const std::string plaintext = "{\"configVersion\":\"20240101\"}";
    const std::string password = "p\xC3\xA4ss";  // UTF-8 bytes go in as they are
    Bytes file = Seal(plaintext, password);
    // 44 is 16 bytes of salt plus 12 of nonce plus 16 of tag, which gives 44 + 28 = 72 bytes for
    // this plaintext.
    ASSERT_EQ(file.size(), 44 + plaintext.size());

    // Rebuild the same file from the primitives.
    Bytes key(32), ct(plaintext.size()), tag(16);
    // The key comes from the password's bytes with the same salt and iteration count that Seal was
    // given.
    Pbkdf2HmacSha256::DeriveKey(ToBytes(password), kSalt, kIterations, key);
    AesGcm256::Encrypt(key, kNonce, ToBytes(plaintext), ct, tag);
    Bytes expected(kSalt.begin(), kSalt.end());
    expected.insert(expected.end(), kNonce.begin(), kNonce.end());
    expected.insert(expected.end(), tag.begin(), tag.end());
    expected.insert(expected.end(), ct.begin(), ct.end());
    // Comparing hex strings makes a mismatch print readably.
    EXPECT_EQ(qv::test::ToHex(file), qv::test::ToHex(expected));

    auto opened = AesGcmFileFormat::Open(file, password, kIterations);
    EXPECT_EQ(opened.View(), plaintext);
}

TEST(AesGcmFileFormat, LengthChecksComeBeforeTheKey) {
    struct Case {
        std::size_t size;
        const char* message;  // "" when the file reaches the tag check and fails there
    };
    // 45 bytes is the first size to reach the tag check, and its all-0x5A content fails there with
    // the general message.
    const Case cases[] = {
        {0, "Encrypted file is too short or corrupted."},
        {43, "Encrypted file is too short or corrupted."},
        {44, "Encrypted file has no ciphertext payload."},
        {45, kWrongData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(OpenError(Bytes(c.size, 0x5A), "pw"), c.message);
    }
}

TEST(AesGcmFileFormat, AnyChangedByteOrAnotherPasswordFailsAlike) {
    const Bytes good = Seal("page list", "secret");
    struct Case {
        const char* name;
        std::size_t flipAt;  // SIZE_MAX: no change
        std::string password;
    };
    // Offsets follow the layout: 16 + 11 = 27 is the last nonce byte, 28 to 43 are the tag, and 44
    // + 3 is the fourth ciphertext byte.
    const Case cases[] = {
        {"salt", 0, "secret"},
        {"nonce", 16 + 11, "secret"},
        {"tag first byte", 28, "secret"},
        {"tag last byte", 43, "secret"},
        {"ciphertext", 44 + 3, "secret"},
        {"another password", SIZE_MAX, "Secret"},
        {"empty password", SIZE_MAX, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        // XOR with 0x01 flips only the lowest bit of the chosen byte.
        if (c.flipAt != SIZE_MAX) file[c.flipAt] ^= 0x01;
        try {
            AesGcmFileFormat::Open(file, c.password, kIterations);
            ADD_FAILURE() << "opened";
        } catch (const base::InvalidDataError& e) {
            EXPECT_STREQ(e.what(), kWrongData);
            // The cipher's own failure is kept as the cause.
            try {
                // rethrow_if_nested rethrows the cause that e carries; a CryptoError cause is
                // caught as expected, and no cause reaches ADD_FAILURE.
                std::rethrow_if_nested(e);
                ADD_FAILURE() << "no inner cause";
            } catch (const CryptoError&) {
            }
        }
    }
    // Unchanged bytes opened with the right password still open, so the failures above come from
    // the changes.
    EXPECT_EQ(OpenError(good, "secret"), "");
}

TEST(AesGcmFileFormat, EmptyPasswordAndEmptyPlaintext) {
    Bytes withEmptyPassword = Seal("x", "");
    EXPECT_EQ(AesGcmFileFormat::Open(withEmptyPassword, "", kIterations).View(), "x");

    Bytes empty = Seal("", "pw");
    EXPECT_EQ(empty.size(), 44u);
    // Empty plaintext seals to the 44-byte header alone, which Open rejects as having no payload.
    EXPECT_EQ(OpenError(empty, "pw"), "Encrypted file has no ciphertext payload.");
}

}  // namespace
}  // namespace qv::platform
