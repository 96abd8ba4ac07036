/*
 * Checks that FileExists is true for anything that resolves to something other than a folder,
 * links followed, and false for folders, dangling links, missing paths and the empty path.
 */
#include "base/FileSystem.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/TestPlatform.h"

namespace qv::base {
namespace {

namespace fs = std::filesystem;

TEST(FileSystem, FileExistsForAnythingButAFolder) {
    test::TempDir dir;
    const fs::path file = dir.Write("file.txt", "x");
    fs::create_directory(dir / "folder");
    // The file and folder exist before the skip, but no link is created when links are
    // unavailable.
    if (!qv::test::TestPlatform::SymbolicLinksAvailable()) GTEST_SKIP() << "no symbolic links here";
    fs::create_symlink(file, dir / "link-to-file");
    fs::create_directory_symlink(dir / "folder", dir / "link-to-folder");
    fs::create_symlink(dir / "missing", dir / "dangling-link");

    const std::pair<fs::path, bool> cases[] = {
        {file, true},
        {dir / "link-to-file", true},
        {"/dev/null", true},
        {dir / "folder", false},
        {dir / "link-to-folder", false},
        {dir / "dangling-link", false},
        {dir / "missing", false},
        {dir / "file.txt" / "below-a-file", false},
        {"", false},
    };
    for (const auto& [path, exists] : cases) {
        EXPECT_EQ(FileExists(path), exists) << path;
    }
}

}  // namespace
}  // namespace qv::base
