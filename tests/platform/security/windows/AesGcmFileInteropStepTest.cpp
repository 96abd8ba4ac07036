// The Windows half of the file interop check that windows_interop_test.py
// drives: it leaves a file encrypted by the independent implementation in
// QV_INTEROP_DIR and reads back what this half encrypts. Skipped when run on
// its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/TextFile.h"
#include "platform/security/AesGcmFileCrypto.h"

namespace qv::platform {
namespace {

TEST(AesGcmFileInteropStep, DecryptsTheirsAndEncryptsOurs) {
    const char* dir = std::getenv("QV_INTEROP_DIR");
    const char* password = std::getenv("QV_TEST_PASSWORD");
    if (dir == nullptr || password == nullptr) {
        GTEST_SKIP() << "run by tests/platform/security/windows_interop_test.py";
    }
    const std::string folder = dir;
    EXPECT_EQ(AesGcmFileCrypto::DecryptFileToString(folder + "/theirs.enc", password),
              base::ReadAllBytes(folder + "/plain.json"));
    AesGcmFileCrypto::EncryptFile(folder + "/plain.json", folder + "/ours.enc", password);
}

}  // namespace
}  // namespace qv::platform
