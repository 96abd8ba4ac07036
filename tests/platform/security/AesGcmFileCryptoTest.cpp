/*
 * Tests the password-based file encryption: EncryptFile, and decryption to a file, to bytes, to a
 * string, or from bytes already in memory. The suite encrypts one shared file once in
 * SetUpTestSuite and reads it from several tests; each test gets its own dir_ for everything it
 * writes. The cases pin the order of argument checks, the errors for short files, the fixed
 * 44-byte overhead and fresh salt and nonce, and that failures write no output.
 */
#include "platform/security/AesGcmFileCrypto.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "base/ArgumentError.h"
#include "base/FileNotFoundError.h"
#include "base/InvalidDataError.h"
#include "base/TextFile.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using Crypto = AesGcmFileCrypto;

// One message covers both a wrong password and a changed file, so the two cannot be told apart.
constexpr const char* kWrongData =
    "Failed to decrypt file. Password may be wrong or file is corrupted.";
constexpr const char* kPassword = "s3cr\xC3\xA9t";
// A byte-order mark, non-ASCII text and one byte that is not UTF-8.
const std::string kPlaintext = "\xEF\xBB\xBF{\"name\":\"Zeitung f\xC3\xBCr heute\"}\xFF";

// Every key derivation costs 100000 iterations, so one encrypted file is
// shared by the tests that only read it.
class AesGcmFileCryptoTest : public ::testing::Test {
  protected:
    // Runs once before the suite's first test; shared_ keeps the folder alive until
    // TearDownTestSuite, so config.enc exists for every test in between.
    static void SetUpTestSuite() {
        shared_ = std::make_unique<qv::test::TempDir>();
        auto plain = shared_->Write("plain.json", kPlaintext);
        Crypto::EncryptFile(plain.string(), (*shared_ / "config.enc").string(), kPassword);
    }
    static void TearDownTestSuite() { shared_.reset(); }

    // Valid only between SetUpTestSuite and TearDownTestSuite, while shared_ is set.
    static fs::path SharedEnc() { return *shared_ / "config.enc"; }
    static std::string Str(const fs::path& p) { return p.string(); }

    qv::test::TempDir dir_;
    static inline std::unique_ptr<qv::test::TempDir> shared_;
};

TEST_F(AesGcmFileCryptoTest, ArgumentsAreCheckedInOrderBeforeAnyFileIsTouched) {
    // missing is never created, and out lies under a "new" folder that must still be absent at the
    // end.
    const std::string missing = Str(dir_ / "missing.bin");
    const std::string out = Str(dir_ / "new" / "out.bin");
    const std::string existing = Str(SharedEnc());
    using Call = std::function<void()>;
    struct Case {
        const char* name;
        Call call;
        const char* param;  // nullptr: a FileNotFoundError is expected
        const char* message;
    };
    // The order of the cases pins the order of the checks. A blank input is reported before a
    // blank output, and an absent password before a missing file. Paths made only of whitespace,
    // such as " \t" or "\n", count as absent.
    const Case cases[] = {
        {"encrypt, empty input", [&] { Crypto::EncryptFile("", out, "pw"); }, "inputPath",
         "inputPath is required."},
        {"encrypt, blank input before blank output",
         [&] { Crypto::EncryptFile(" \t", "  ", std::nullopt); }, "inputPath",
         "inputPath is required."},
        {"encrypt, blank output", [&] { Crypto::EncryptFile(existing, " ", "pw"); }, "outputPath",
         "outputPath is required."},
        {"encrypt, absent password before the file check",
         [&] { Crypto::EncryptFile(missing, out, std::nullopt); }, "password",
         "password is required."},
        {"encrypt, no input file", [&] { Crypto::EncryptFile(missing, out, "pw"); }, nullptr,
         "Input file not found."},
        {"encrypt, input is a folder", [&] { Crypto::EncryptFile(Str(dir_.Path()), out, "pw"); },
         nullptr, "Input file not found."},
        {"decrypt to file, blank input", [&] { Crypto::DecryptFile("\n", out, "pw"); }, "inputPath",
         "inputPath is required."},
        {"decrypt to file, empty output", [&] { Crypto::DecryptFile(existing, "", "pw"); },
         "outputPath", "outputPath is required."},
        {"decrypt to file, absent password",
         [&] { Crypto::DecryptFile(missing, out, std::nullopt); }, "password",
         "password is required."},
        {"decrypt to file, no input file", [&] { Crypto::DecryptFile(missing, out, "pw"); },
         nullptr, "Input file not found."},
        {"decrypt, blank input", [&] { Crypto::DecryptFile("   ", "pw"); }, "inputPath",
         "inputPath is required."},
        {"decrypt, absent password", [&] { Crypto::DecryptFile(missing, std::nullopt); },
         "password", "password is required."},
        {"decrypt, no input file", [&] { Crypto::DecryptFile(missing, "pw"); }, nullptr,
         "Input file not found."},
        {"to string, blank input", [&] { Crypto::DecryptFileToString(" ", "pw"); }, "inputPath",
         "inputPath is required."},
        {"to string, absent password", [&] { Crypto::DecryptFileToString(missing, std::nullopt); },
         "password", "password is required."},
        {"to string, no input file", [&] { Crypto::DecryptFileToString(missing, "pw"); }, nullptr,
         "Input file not found."},
        {"bytes, absent bytes", [&] { Crypto::DecryptToBytes(std::nullopt, "pw"); }, "allBytes",
         "allBytes is required."},
        {"bytes, absent password",
         [&] {
             std::vector<std::uint8_t> bytes(60);
             Crypto::DecryptToBytes(bytes, std::nullopt);
         },
         "password", "password is required."},
    };
    // Each call must throw ArgumentError or FileNotFoundError; any other exception escapes and
    // fails the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const base::ArgumentError& e) {
            EXPECT_EQ(c.param, std::string_view(e.ParamName()));
            EXPECT_STREQ(e.what(), c.message);
        } catch (const base::FileNotFoundError& e) {
            EXPECT_EQ(c.param, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.message);
            // Only two paths are valid here: missing, and the folder used as the input.
            EXPECT_TRUE(e.FileName() == missing || e.FileName() == Str(dir_.Path()));
        }
    }
    // No call created the output's parent folder, so every check runs before any file work.
    EXPECT_FALSE(fs::exists(dir_ / "new"));
}

TEST_F(AesGcmFileCryptoTest, ShortFilesFailBeforeAnyOutputIsWritten) {
    struct Case {
        std::size_t size;
        const char* message;
    };
    // 43 bytes is one short of the 44-byte overhead that encryption adds, and exactly 44 bytes
    // holds that overhead with no ciphertext.
    const Case cases[] = {
        {0, "Encrypted file is too short or corrupted."},
        {43, "Encrypted file is too short or corrupted."},
        {44, "Encrypted file has no ciphertext payload."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Each size overwrites the same short.enc.
        const std::string in = Str(dir_.Write("short.enc", std::string(c.size, '\x11')));
        const std::string out = Str(dir_ / "plain.json");
        const std::vector<std::function<void()>> decryptions = {
            [&] { Crypto::DecryptFile(in, out, "pw"); },
            [&] { Crypto::DecryptFile(in, "pw"); },
            [&] { Crypto::DecryptFileToString(in, "pw"); },
            [&] { Crypto::DecryptToBytes(std::vector<std::uint8_t>(c.size, 0x11), "pw"); },
        };
        for (const auto& decrypt : decryptions) {
            try {
                decrypt();
                ADD_FAILURE() << "decrypted";
            } catch (const base::InvalidDataError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
        // Checked after all four decryptions of a size: none of them created plain.json.
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(AesGcmFileCryptoTest, EmptyInputGivesA44ByteFileThatNoDecryptionAccepts) {
    auto plain = dir_.Write("empty.json", "");
    const std::string enc = Str(dir_ / "empty.enc");
    Crypto::EncryptFile(Str(plain), enc, "pw");
    // Empty plaintext gives just the 44-byte overhead, and decryption rejects that size, so an
    // empty file cannot make a round trip.
    EXPECT_EQ(fs::file_size(enc), 44u);
    try {
        Crypto::DecryptFileToString(enc, "pw");
        ADD_FAILURE() << "decrypted";
    } catch (const base::InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Encrypted file has no ciphertext payload.");
    }
}

TEST_F(AesGcmFileCryptoTest, EveryDecryptionGivesThePlaintextBackAsItWas) {
    const std::string out = Str(dir_ / "a" / "b" / "plain.json");  // folders made on demand
    Crypto::DecryptFile(Str(SharedEnc()), out, kPassword);
    EXPECT_EQ(base::ReadAllBytes(out), kPlaintext);

    auto bytes = Crypto::DecryptFile(Str(SharedEnc()), kPassword);
    // Decrypting without an output path returns the bytes, which View exposes for comparison.
    EXPECT_EQ(bytes.View(), kPlaintext);

    // The byte-order mark stays; the stray byte becomes U+FFFD.
    std::string text = Crypto::DecryptFileToString(Str(SharedEnc()), kPassword);
    // Dropping the final 0xFF and appending EF BF BD gives the expected string, the UTF-8 encoding
    // of U+FFFD.
    EXPECT_EQ(text, kPlaintext.substr(0, kPlaintext.size() - 1) + "\xEF\xBF\xBD");
}

TEST_F(AesGcmFileCryptoTest, EncryptingAgainGivesAnotherFileWithTheSamePlaintext) {
    auto plain = dir_.Write("plain.json", kPlaintext);
    const std::string second = Str(dir_ / "second.enc");
    Crypto::EncryptFile(Str(plain), second, kPassword);

    auto first = base::ReadAllBytes(SharedEnc());
    auto again = base::ReadAllBytes(second);
    // The file size is 44 plus the plaintext size, the same overhead as for an empty input.
    ASSERT_EQ(again.size(), 44 + kPlaintext.size());
    // Bytes 0 to 15 are the salt and bytes 16 to 27 the nonce; both must differ between two
    // encryptions of the same plaintext with the same password.
    EXPECT_NE(first.substr(0, 16), again.substr(0, 16)) << "salt reused";
    EXPECT_NE(first.substr(16, 12), again.substr(16, 12)) << "nonce reused";
    EXPECT_EQ(Crypto::DecryptFile(second, kPassword).View(), kPlaintext);
}

TEST_F(AesGcmFileCryptoTest, FailedDecryptionLeavesAnExistingOutputAlone) {
    auto out = dir_.Write("plain.json", "the user's file");
    try {
        Crypto::DecryptFile(Str(SharedEnc()), Str(out), "wrong password");
        ADD_FAILURE() << "decrypted";
    } catch (const base::InvalidDataError& e) {
        // A wrong password gives the same message as a corrupted file.
        EXPECT_STREQ(e.what(), kWrongData);
    }
    // The user's file keeps its content after the failed decryption.
    EXPECT_EQ(base::ReadAllBytes(out), "the user's file");
}

TEST_F(AesGcmFileCryptoTest, InputAndOutputMayBeTheSameFile) {
    const fs::path file = dir_ / "config.enc";
    fs::copy_file(SharedEnc(), file);
    // One path serves as both input and output, in both directions; the result must equal the
    // whole plaintext.
    Crypto::DecryptFile(Str(file), Str(file), kPassword);
    EXPECT_EQ(base::ReadAllBytes(file), kPlaintext);

    Crypto::EncryptFile(Str(file), Str(file), kPassword);
    EXPECT_EQ(fs::file_size(file), 44 + kPlaintext.size());
    EXPECT_EQ(Crypto::DecryptFile(Str(file), kPassword).View(), kPlaintext);
}

TEST_F(AesGcmFileCryptoTest, EmptyPasswordIsAPassword) {
    auto plain = dir_.Write("plain.json", "{}");
    const std::string enc = Str(dir_ / "config.enc");
    // An empty string is accepted as a password, unlike std::nullopt, which fails with "password
    // is required."
    Crypto::EncryptFile(Str(plain), enc, "");
    EXPECT_EQ(Crypto::DecryptFileToString(enc, ""), "{}");
}

}  // namespace
}  // namespace qv::platform
