// A full disk stood in for by a file size limit (setrlimit): POSIX only.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/TextFile.h"
#include "platform/storage/FileReplacer.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

using qv::test::TempDir;

std::string Names(const TempDir& dir) {
    std::string names;
    for (const auto& path : dir.ListAll()) names += path.filename().string() + " ";
    return names;
}

// A full disk, as a file size limit: the write fails part way, with the
// temporary file already holding some of the bytes.
TEST(FileReplacer, FullDiskLeavesTheTargetAsItWas) {
    TempDir dir;
    auto source = dir.Write("source", std::string(200000, 'n'));
    auto target = dir.Write("target.enc", "old bytes");

    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 50000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::error_code error;
    try {
        FileReplacer::CopyOver(source, target);
    } catch (const std::system_error& e) {
        error = e.code();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(error, std::make_error_code(std::errc::file_too_large));
    EXPECT_EQ(base::ReadAllBytes(target.string()), "old bytes");
    EXPECT_EQ(Names(dir), "source target.enc ");
}

}  // namespace
}  // namespace qv::platform
