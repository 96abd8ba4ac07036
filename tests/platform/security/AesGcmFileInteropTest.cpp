// Our encrypted files against an independent implementation of the format
// (tests/platform/security/aesgcm_file.py: hashlib and python3-cryptography).

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/TextFile.h"
#include "platform/security/AesGcmFileCrypto.h"
#include "support/TempDir.h"

// Declared here so RunProgram can copy the current environment into the child's; the child gets
// this copy plus the password entry.
extern char** environ;

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Debian's interpreter: its python3-cryptography is the one we rely on.
constexpr const char* kPython = "/usr/bin/python3";
// QV_SOURCE_DIR comes from the build, so the script path is absolute and works from any current
// folder.
const std::string kScript = std::string(QV_SOURCE_DIR) + "/tests/platform/security/aesgcm_file.py";
// Holds non-ASCII UTF-8 bytes, so both implementations must derive the key from the same byte
// sequence, not from characters.
const std::string kPassword =
    "Zeitungs-Schl\xC3\xBC"
    "ssel \xE2\x9C\x93";

// Runs a program without a shell; the password travels in the environment.
int RunProgram(std::vector<std::string> args) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back("QV_TEST_PASSWORD=" + kPassword);
    // The char* values point into the strings of args and env. Both vectors outlive the spawn and
    // are not resized after this, so the pointers stay valid. Each array ends in the null pointer
    // that posix_spawn requires.
    auto pointers = [](std::vector<std::string>& v) {
        std::vector<char*> p;
        for (auto& s : v) p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    };
    auto argv = pointers(args);
    auto envp = pointers(env);
    pid_t pid;
    // posix_spawn, unlike posix_spawnp, does no PATH search, so argv[0] must be a full path such
    // as kPython. A failed start returns -1, which every caller treats as failure.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    // A child that ends by a signal, not by exit, also gives -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class AesGcmFileInterop : public ::testing::Test {
  protected:
    void SetUp() override {
        // Probes for the cryptography module before any test runs; a nonzero exit skips the test
        // instead of failing it.
        if (RunProgram({kPython, "-c", "import cryptography.hazmat.primitives.ciphers.aead"}) !=
            0) {
            GTEST_SKIP() << kPython << " with python3-cryptography is not available";
        }
        // Several AES blocks and a partial one, non-ASCII included.
        for (int i = 0; i < 300; ++i)
            plaintext_ += "{\"code\":\"\xE6\x97\xA5\xE5\xA0\xB1\",\"n\":" + std::to_string(i) + "}";
    }

    qv::test::TempDir dir_;
    std::string plaintext_;
};

TEST_F(AesGcmFileInterop, TheirFileDecryptsWithOurs) {
    auto plain = dir_.Write("plain.json", plaintext_);
    auto enc = dir_ / "theirs.enc";
    ASSERT_EQ(RunProgram({kPython, kScript, "encrypt", plain.string(), enc.string()}), 0);
    // Checked before decrypting, so a difference in layout shows up as a size mismatch: the file
    // must be exactly 44 bytes longer than the plaintext.
    ASSERT_EQ(fs::file_size(enc), 44 + plaintext_.size());
    EXPECT_EQ(AesGcmFileCrypto::DecryptFileToString(enc.string(), kPassword), plaintext_);
}

TEST_F(AesGcmFileInterop, OurFileDecryptsWithTheirs) {
    auto plain = dir_.Write("plain.json", plaintext_);
    auto enc = dir_ / "ours.enc";
    auto back = dir_ / "back.json";
    AesGcmFileCrypto::EncryptFile(plain.string(), enc.string(), kPassword);
    ASSERT_EQ(RunProgram({kPython, kScript, "decrypt", enc.string(), back.string()}), 0);
    EXPECT_EQ(base::ReadAllBytes(back), plaintext_);
}

}  // namespace
}  // namespace qv::platform
