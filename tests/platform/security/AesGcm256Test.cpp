/*
 * Checks AES-GCM-256 Encrypt and Decrypt against NIST CAVP vector files and the matching
 * Wycheproof JSON group, all without associated data, and checks that wrong buffer sizes raise
 * ArgumentError. TryDecrypt is shared by the decryption checks: it turns a tag failure into false
 * and also checks that the failed call zeroed the output.
 */
#include "platform/security/AesGcm256.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/ArgumentError.h"
#include "base/JsonDocument.h"
#include "base/TextFile.h"
#include "platform/security/CryptoError.h"
#include "platform/security/CryptoVectors.h"
#include "support/TestData.h"

namespace qv::platform {
namespace {

using qv::test::Bytes;
using qv::test::FromHex;
using qv::test::ToHex;

constexpr const char* kNistEncrypt = "crypto/gcmEncryptExtIV256-iv96-tag128-noaad.rsp";
constexpr const char* kNistDecrypt = "crypto/gcmDecrypt256-iv96-tag128-noaad.rsp";
constexpr const char* kWycheproof = "crypto/aes_gcm_test.json";

// Decrypts and reports whether the tag verified; a failure must leave the
// output cleared.
bool TryDecrypt(const Bytes& key, const Bytes& iv, const Bytes& ct, const Bytes& tag,
                Bytes& plaintext) {
    // Filling with 0xAA rather than zero means a Decrypt that fails without touching the buffer
    // still fails the all-zero check below.
    plaintext.assign(ct.size(), 0xAA);
    try {
        AesGcm256::Decrypt(key, iv, ct, tag, plaintext);
        return true;
    } catch (const CryptoError&) {
        EXPECT_TRUE(std::all_of(plaintext.begin(), plaintext.end(), [](auto b) { return b == 0; }))
            << "unauthenticated plaintext left behind";
        return false;
    }
}

TEST(AesGcm256, NistEncryptVectorsGiveCiphertextAndTag) {
    QV_REQUIRE_TESTDATA(kNistEncrypt);
    auto records = qv::test::ReadCavpFile(qv::test::TestDataDir() / kNistEncrypt);
    // Pinning the record count makes a truncated or different data file fail here instead of
    // quietly testing fewer vectors.
    ASSERT_EQ(records.size(), 75u);
    for (const auto& r : records) {
        // Each byte is two hex digits, so a 32-digit PT traces as 16 bytes.
        SCOPED_TRACE("PTlen bytes " + std::to_string(r["PT"].size() / 2) + ", Count " + r["Count"]);
        // Encrypt takes no associated data, so each record of this file must have an empty AAD.
        ASSERT_EQ(r["AAD"], "");
        Bytes pt = FromHex(r["PT"]);
        // GCM ciphertext is as long as the plaintext, and the tag buffer gets the fixed
        // TagSizeBytes.
        Bytes ct(pt.size());
        Bytes tag(AesGcm256::TagSizeBytes);
        AesGcm256::Encrypt(FromHex(r["Key"]), FromHex(r["IV"]), pt, ct, tag);
        EXPECT_EQ(ToHex(ct), r["CT"]);
        EXPECT_EQ(ToHex(tag), r["Tag"]);
    }
}

TEST(AesGcm256, NistDecryptVectorsFailExactlyWhereMarked) {
    QV_REQUIRE_TESTDATA(kNistDecrypt);
    auto records = qv::test::ReadCavpFile(qv::test::TestDataDir() / kNistDecrypt);
    ASSERT_EQ(records.size(), 75u);
    int failures = 0;
    for (const auto& r : records) {
        SCOPED_TRACE("CT bytes " + std::to_string(r["CT"].size() / 2) + ", Count " + r["Count"]);
        Bytes plaintext;
        bool verified = TryDecrypt(FromHex(r["Key"]), FromHex(r["IV"]), FromHex(r["CT"]),
                                   FromHex(r["Tag"]), plaintext);
        // Records marked fail must throw from Decrypt, and all others must verify and give back
        // PT.
        EXPECT_EQ(verified, !r.fail);
        if (r.fail) {
            ++failures;
        } else {
            EXPECT_EQ(ToHex(plaintext), r["PT"]);
        }
    }
    // The file must contain exactly 33 records marked fail.
    EXPECT_EQ(failures, 33);
}

// The Wycheproof group of our parameters, restricted to vectors without
// associated data: valid ones must match both ways, invalid ones (modified
// tags) must not verify.
TEST(AesGcm256, WycheproofVectorsWithoutAssociatedData) {
    QV_REQUIRE_TESTDATA(kWycheproof);
    const auto doc =
        base::JsonDocument::Parse(base::ReadAllText(qv::test::TestDataDir() / kWycheproof));
    int valid = 0, invalid = 0;
    // Only groups with 256-bit keys, 96-bit IVs and 128-bit tags are tested; every other group is
    // skipped.
    for (base::JsonElement group : doc.Root().Find("testGroups")->Items()) {
        if (group.Find("keySize")->NumberText() != "256" ||
            group.Find("ivSize")->NumberText() != "96" ||
            group.Find("tagSize")->NumberText() != "128") {
            continue;
        }
        for (base::JsonElement t : group.Find("tests")->Items()) {
            // Vectors with non-empty aad are skipped because Encrypt and Decrypt take no
            // associated data.
            if (!t.Find("aad")->AsString().empty()) continue;
            SCOPED_TRACE("tcId " + std::string(t.Find("tcId")->NumberText()));
            Bytes key = FromHex(t.Find("key")->AsString());
            Bytes iv = FromHex(t.Find("iv")->AsString());
            Bytes msg = FromHex(t.Find("msg")->AsString());
            Bytes ct = FromHex(t.Find("ct")->AsString());
            Bytes tag = FromHex(t.Find("tag")->AsString());
            Bytes plaintext;
            // Any result other than "valid" is treated as a vector that must not verify.
            if (t.Find("result")->AsString() == "valid") {
                ++valid;
                Bytes outCt(msg.size()), outTag(AesGcm256::TagSizeBytes);
                AesGcm256::Encrypt(key, iv, msg, outCt, outTag);
                EXPECT_EQ(outCt, ct);
                EXPECT_EQ(outTag, tag);
                // ASSERT stops the test at the first valid vector that fails to decrypt, before
                // its plaintext is compared.
                ASSERT_TRUE(TryDecrypt(key, iv, ct, tag, plaintext));
                EXPECT_EQ(plaintext, msg);
            } else {
                ++invalid;
                EXPECT_FALSE(TryDecrypt(key, iv, ct, tag, plaintext));
            }
        }
    }
    // Both counts must be nonzero, so a filter that leaves nothing to test fails instead of
    // passing empty.
    EXPECT_GT(valid, 0);
    EXPECT_GT(invalid, 0);
}

TEST(AesGcm256, WrongSizesAreArgumentErrors) {
    struct Case {
        const char* name;
        // Buffer sizes in bytes; param is the expected ParamName, and nullptr accepts any name.
        std::size_t key, nonce, tag, in, out;
        const char* param;
    };
    const Case cases[] = {
        {"short key", 16, 12, 16, 4, 4, "key"},
        {"long nonce", 32, 16, 16, 4, 4, "nonce"},
        {"short tag", 32, 12, 12, 4, 4, "tag"},
        {"output shorter than input", 32, 12, 16, 4, 3, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes key(c.key), nonce(c.nonce), tag(c.tag), in(c.in), out(c.out);
        try {
            AesGcm256::Encrypt(key, nonce, in, out, tag);
            // Reached only if Encrypt returned without throwing.
            ADD_FAILURE() << "Encrypt accepted the sizes";
        } catch (const base::ArgumentError& e) {
            if (c.param) {
                EXPECT_EQ(e.ParamName(), c.param);
            }
        }
        // Decrypt gets the same sizes with in as ciphertext and out as plaintext; only the
        // exception type is checked.
        EXPECT_THROW(AesGcm256::Decrypt(key, nonce, in, tag, out), base::ArgumentError);
    }
}

}  // namespace
}  // namespace qv::platform
