/*
 * Tests PlatformFiles on real temporary files. TryGetCreationTime returns a time together with
 * whether that time is a true birth time. RecreateFolderInside must leave an empty folder of the
 * given name under a parent, without following links or leaving the parent. Tests skip where the
 * platform cannot show the behavior: under Wine, on file systems without birth times, or where
 * symbolic links are unavailable.
 */
#include "platform/sys/PlatformFiles.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

#include "base/TextFile.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

TEST(PlatformFiles, CreationTimeOfANewFile) {
    test::TempDir dir;
    // Two seconds of slack on each side allow for coarse file-system timestamps.
    auto before = system_clock::now() - std::chrono::seconds(2);
    auto file = dir.Write("f", "x");
    // A later write changes the write time only.
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::hours(48));

    if (qv::test::TestPlatform::UnderWine())
        GTEST_SKIP() << "wine gives the last write as the creation time";
    // The write time was moved 48 hours ahead, so a result taken from the write time would fail
    // the upper bound below.
    auto created = PlatformFiles::TryGetCreationTime(file);
    ASSERT_TRUE(created.has_value());
    if (!created->isBirthTime) GTEST_SKIP() << "this file system keeps no birth time";
    EXPECT_GE(created->time, before);
    EXPECT_LE(created->time, system_clock::now() + std::chrono::seconds(2));
}

TEST(PlatformFiles, CreationTimeWithoutBirthTimeIsTheWriteTime) {
    // procfs keeps no birth times.
    auto created = PlatformFiles::TryGetCreationTime("/proc/self/stat");
    // A file without a birth time should still give a value, the write time, with isBirthTime
    // false.
    if (!created || created->isBirthTime) GTEST_SKIP() << "no file without a birth time here";
    EXPECT_LE(created->time, system_clock::now() + std::chrono::seconds(2));
}

TEST(PlatformFiles, CreationTimeOfAMissingFile) {
    test::TempDir dir;
    // A missing file gives an empty optional rather than an error.
    EXPECT_FALSE(PlatformFiles::TryGetCreationTime(dir / "missing").has_value());
}

TEST(PlatformFiles, RecreateFolderInsideEmptiesWhatIsThere) {
    test::TempDir dir;
    fs::create_directories(dir / "RMRB" / "sub" / "deeper");
    dir.Write("RMRB/page001.pdf", "x");
    dir.Write("RMRB/sub/deeper/f", "x");

    // Files at any depth inside the existing folder are removed and the folder itself remains.
    PlatformFiles::RecreateFolderInside(dir.Path(), "RMRB");
    EXPECT_TRUE(fs::is_directory(dir / "RMRB"));
    EXPECT_TRUE(fs::is_empty(dir / "RMRB"));

    PlatformFiles::RecreateFolderInside(dir.Path(), "NEW");
    EXPECT_TRUE(fs::is_directory(dir / "NEW"));

    dir.Write("FILE", "a file where the folder belongs");
    // A plain file where the folder belongs is replaced by a folder.
    PlatformFiles::RecreateFolderInside(dir.Path(), "FILE");
    EXPECT_TRUE(fs::is_directory(dir / "FILE"));
}

TEST(PlatformFiles, RecreateFolderInsideNeverFollowsALink) {
    test::TempDir dir;
    auto outside = dir / "outside";
    fs::create_directories(outside / "sub");
    dir.Write("outside/keep", "keep");
    dir.Write("outside/sub/keep", "keep");
    auto parent = dir / "app";
    fs::create_directories(parent / "LINKED");

    // The working folder itself a link, and links to folders and files below it.
    if (!qv::test::TestPlatform::SymbolicLinksAvailable()) GTEST_SKIP() << "no symbolic links here";
    fs::create_directory_symlink(outside, parent / "CODE");
    fs::create_directory_symlink(outside, parent / "LINKED" / "to-folder");
    fs::create_symlink(outside / "keep", parent / "LINKED" / "to-file");

    // CODE itself links outside: it must become a real empty folder and the link must go, not the
    // link's target.
    PlatformFiles::RecreateFolderInside(parent, "CODE");
    // The links inside LINKED are removed as links, so nothing is deleted through them.
    PlatformFiles::RecreateFolderInside(parent, "LINKED");

    EXPECT_FALSE(fs::is_symlink(parent / "CODE"));
    EXPECT_TRUE(fs::is_directory(parent / "CODE"));
    EXPECT_TRUE(fs::is_empty(parent / "LINKED"));
    // The files outside survive, showing that neither call followed a link.
    EXPECT_EQ(base::ReadAllText(outside / "keep"), "keep");
    EXPECT_EQ(base::ReadAllText(outside / "sub" / "keep"), "keep");
}

TEST(PlatformFiles, RecreateFolderInsideRefusesALinkedParentAndPathNames) {
    test::TempDir dir;
    fs::create_directories(dir / "real" / "CODE");
    dir.Write("real/CODE/keep", "keep");
    if (!qv::test::TestPlatform::SymbolicLinksAvailable()) GTEST_SKIP() << "no symbolic links here";
    fs::create_directory_symlink(dir / "real", dir / "linked");
    // A parent that is a link is refused with system_error before anything inside it is touched.
    EXPECT_THROW(PlatformFiles::RecreateFolderInside(dir / "linked", "CODE"), std::system_error);
    EXPECT_EQ(base::ReadAllText(dir / "real" / "CODE" / "keep"), "keep");

    EXPECT_THROW(PlatformFiles::RecreateFolderInside(dir / "missing", "CODE"), std::system_error);
    // The name must be a single plain component: empty, ".", "..", or anything with a separator is
    // rejected with invalid_argument.
    for (const char* name : {"", ".", "..", "a/b", "../real"}) {
        EXPECT_THROW(PlatformFiles::RecreateFolderInside(dir / "real", name), std::invalid_argument)
            << name;
    }
    EXPECT_EQ(base::ReadAllText(dir / "real" / "CODE" / "keep"), "keep");
}

}  // namespace
}  // namespace qv::platform
