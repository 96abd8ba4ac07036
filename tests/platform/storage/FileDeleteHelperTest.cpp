/*
 * Checks that FileDeleteHelper::DeleteFilesSilently removes the listed files even when they are
 * read-only. It must go past blank entries, missing files and folders without throwing, and keep
 * going to the paths after them. Files not listed, and folders with their contents, must remain.
 */
#include "platform/storage/FileDeleteHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

TEST(FileDeleteHelper, DeletesReadOnlyFiles) {
    test::TempDir dir;
    auto page = dir.Write("AB_20240101001.pdf", "%PDF");
    // Write permission is removed for everyone, so the helper must delete a file it could not
    // write.
    fs::permissions(page, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    FileDeleteHelper::DeleteFilesSilently(std::vector<std::string>{page.string()});

    EXPECT_FALSE(fs::exists(page));
}

TEST(FileDeleteHelper, SkipsBlanksMissingFilesAndFolders) {
    test::TempDir dir;
    auto kept = dir.Write("kept.pdf", "k");
    auto first = dir.Write("first.pdf", "1");
    auto last = dir.Write("last.pdf", "2");
    auto folder = dir / "folder";
    fs::create_directory(folder);
    auto inside = dir.Write("folder/inside.pdf", "i");

    // The real files come first and last, so "last" is deleted only if none of the bad entries in
    // between stops the loop. Any exception would fail the test, since the call is not wrapped.
    const std::vector<std::string> paths = {
        "", "  \t", first.string(), (dir / "missing.pdf").string(), folder.string(), last.string(),
    };
    FileDeleteHelper::DeleteFilesSilently(paths);

    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(last));
    EXPECT_TRUE(fs::exists(kept));
    // A listed folder is neither removed nor emptied.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::exists(inside));
}

}  // namespace
}  // namespace qv::platform
