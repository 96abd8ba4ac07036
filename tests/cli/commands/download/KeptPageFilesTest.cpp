/*
 * Checks KeptPageFiles::Keep, which moves a failed edition's page files out of their working
 * folder into a folder beside the edition file and returns that folder. The folder is named after
 * the edition's name without its extension, plus _pages. A later failure gets a numbered folder
 * that skips any name already taken, even by a plain file of the user's. Pages on another file
 * system arrive whole and leave their source. When a page is missing, a system_error is thrown
 * after the earlier pages have moved. WritePages and Names build and list the folders.
 */
#include "cli/commands/download/KeptPageFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/TextFile.h"
#include "support/TempDir.h"

namespace qv::cli {
namespace {

namespace fs = std::filesystem;
using qv::test::TempDir;

// Page files in a working folder, their bytes told apart by name.
std::vector<std::string> WritePages(const fs::path& folder, const std::string& tag) {
    fs::create_directories(folder);
    std::vector<std::string> files;
    for (const char* name : {"XYZ_20250308001.pdf", "XYZ_20250308002.pdf"}) {
        files.push_back((folder / name).string());
        // Each file begins with the tag and its own name and is padded with 70000 zero bytes, so
        // contents differ per round and per file and are not plain text.
        base::WriteAllText(files.back(), tag + " bytes of " + name + std::string(70000, '\0'));
    }
    return files;
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator yields entries in no fixed order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(KeptPageFiles, EachFailureOfAnEditionKeepsItsFilesInAFolderOfItsOwn) {
    TempDir dir;
    const auto downloads = dir / "QVDownloads";
    fs::create_directories(downloads);
    const auto edition = downloads / "XYZ_20250308.pdf";
    // A file of that name, not made by the program, is left alone too.
    base::WriteAllText(downloads / "XYZ_20250308_pages_2", "the user's file");

    // The first failure takes the plain name; the second finds _pages_2 taken by the user's file
    // and so gets _pages_3.
    const std::vector<std::string> expectedFolders = {"XYZ_20250308_pages", "XYZ_20250308_pages_3"};
    std::vector<std::string> expectedBytes;
    for (const auto& folderName : expectedFolders) {
        SCOPED_TRACE(folderName);
        const auto pages = WritePages(dir / "work", folderName);
        std::vector<std::string> bytes;
        for (const auto& page : pages) bytes.push_back(base::ReadAllBytes(page));

        EXPECT_EQ(KeptPageFiles::Keep(pages, edition), downloads / folderName);

        EXPECT_EQ(Names(downloads / folderName),
                  (std::vector<std::string>{"XYZ_20250308001.pdf", "XYZ_20250308002.pdf"}));
        for (std::size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(base::ReadAllBytes(downloads / folderName / fs::path(pages[i]).filename()),
                      bytes[i]);
        }
        // Each Keep empties the working folder, so the next round's WritePages starts from
        // nothing.
        EXPECT_TRUE(Names(dir / "work").empty());
    }
    // The first folder still holds the first failure's files.
    EXPECT_EQ(
        base::ReadAllBytes(downloads / "XYZ_20250308_pages" / "XYZ_20250308001.pdf").substr(0, 18),
        "XYZ_20250308_pages");
    // The user's file of the reserved name keeps its bytes; it was not overwritten or replaced by
    // a folder.
    EXPECT_EQ(base::ReadAllBytes(downloads / "XYZ_20250308_pages_2"), "the user's file");
}

TEST(KeptPageFiles, FilesOnAnotherFileSystemAreCopiedWholeThenDeleted) {
    const fs::path shm = "/dev/shm";
    std::error_code ec;
    TempDir dir;
    // The test needs /dev/shm as a folder on a second file system; it is skipped where that folder
    // is missing or is itself the temp folder.
    if (!fs::is_directory(shm, ec) || fs::temp_directory_path() == shm) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    // The work folder borrows the temp folder's unique name so that parallel runs do not share it;
    // it lies outside dir, so it is removed by hand at the end.
    const auto work = shm / ("qv-kept-" + dir.Path().filename().string());
    const auto pages = WritePages(work, "other");
    std::vector<std::string> bytes;
    for (const auto& page : pages) bytes.push_back(base::ReadAllBytes(page));

    const auto folder = KeptPageFiles::Keep(pages, dir / "XYZ_20250308.pdf");

    EXPECT_EQ(Names(folder),
              (std::vector<std::string>{"XYZ_20250308001.pdf", "XYZ_20250308002.pdf"}));
    EXPECT_EQ(base::ReadAllBytes(folder / "XYZ_20250308002.pdf"), bytes[1]);
    EXPECT_TRUE(Names(work).empty());
    fs::remove_all(work, ec);
}

TEST(KeptPageFiles, FailureLeavesEveryFileSomewhere) {
    TempDir dir;
    auto pages = WritePages(dir / "work", "kept");
    // A page that does not exist is put second, between the two real ones.
    pages.insert(pages.begin() + 1, (dir / "work" / "gone.pdf").string());
    try {
        KeptPageFiles::Keep(pages, dir / "XYZ_20250308.pdf");
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::make_error_code(std::errc::no_such_file_or_directory)) << e.what();
    }
    // The page before the missing one has already moved, and the one after it is still in the work
    // folder, so no file is lost or doubled.
    EXPECT_EQ(Names(dir / "XYZ_20250308_pages"), std::vector<std::string>{"XYZ_20250308001.pdf"});
    EXPECT_EQ(Names(dir / "work"), std::vector<std::string>{"XYZ_20250308002.pdf"});
}

}  // namespace
}  // namespace qv::cli
