// A full disk while config.json becomes config.enc at start-up, stood in for
// by a file size limit (setrlimit): POSIX only.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "base/TextFile.h"
#include "engine/config/AesGcmService.h"
#include "engine/config/TestPassword.h"
#include "support/TempDir.h"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;
using qv::test::TempDir;

// Files of this process may grow to limit bytes while it lives; writes past
// it fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old_;
        small.rlim_cur = limit;
        set_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Set() const { return set_; }

  private:
    struct rlimit old_ {};
    void (*oldHandler_)(int) = nullptr;
    bool set_ = false;
};

std::string Names(const TempDir& dir) {
    std::string names;
    for (const auto& path : dir.ListAll()) names += path.filename().string() + " ";
    return names;
}

TEST(ConfigEncryptFullDisk, NoConfigEncIsLeftAndTheNextStartEncryptsAgain) {
    test::UseTestPassword();
    TempDir dir;
    // Already compact, so config_minified.json holds the same bytes.
    const std::string json = R"({"configVersion":"1.0","global":{},"newspapers":[{"code":"MP",)"
                             R"("name":")" +
                             std::string(20000, 'n') + R"("}]})";
    dir.Write("config.json", json);
    const auto run = [&] {
        AesGcmService::MinifyAndEncryptJsonFile((dir / "config.json").string(),
                                                (dir / "config_minified.json").string(),
                                                (dir / "config.enc").string());
    };

    {
        // Room for the compact text, not for the encrypted file (44 bytes
        // more): the disk fills part way through config.enc.
        FileSizeLimit full(json.size() + 20);
        ASSERT_TRUE(full.Set());
        run();
    }
    EXPECT_EQ(Names(dir), "config.json config_minified.json ") << "config.enc or a temporary left";
    EXPECT_EQ(base::ReadAllBytes(dir / "config.json"), json);

    run();  // the next start, with room
    EXPECT_EQ(AesGcmService::DecryptConfig((dir / "config.enc").string()), json);
    EXPECT_EQ(base::ReadAllBytes(dir / "config.json"), json);
}

}  // namespace
}  // namespace qv::engine
