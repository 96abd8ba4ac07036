/*
 * Checks how the program's working folders are prepared. It covers how a newspaper code becomes a
 * folder name, and how that one folder under the app temp folder is emptied or created without
 * reaching anything beside or behind it. It also covers how the download log is deleted by the day
 * it was created, and how the whole environment is set up. The fixtures build a scratch tree whose
 * outside and OTHER files must survive every call. The last test relies on the isolated temporary
 * root set up for the whole test program.
 */
#include "engine/initializer/PrepareDirsService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "base/TextFile.h"
#include "core/AppConfig.h"
#include "platform/sys/PlatformFiles.h"
#include "support/IsolatedTempEnvironment.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"
#include "support/UndeletableFile.h"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;

// Decides by path text alone and reads nothing from disk. For folder /t, path /t/a gives the
// relative path a and true, while /u/x gives ../u/x and false. The same path gives "." and counts
// as inside. Paths that cannot be related, such as one absolute and one relative, give an empty
// path and false.
bool IsInside(const fs::path& path, const fs::path& folder) {
    auto rel = fs::path(path).lexically_normal().lexically_relative(folder.lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
}

TEST(PrepareDirsService, WorkingFolderName) {
    // Blanks are trimmed and case is kept. Absent or blank codes, "." and "..", and codes with a
    // slash, backslash, drive prefix or NUL become UNKNOWN, while "..." stays a name.
    struct Case {
        std::optional<std::string> code;
        const char* expected;
    } cases[] = {
        {"RMRB", "RMRB"},          {"  RMRB \t", "RMRB"},
        {"rmrb", "rmrb"},  // callers upper-case
        {"人民日报", "人民日报"},  {"...", "..."},
        {std::nullopt, "UNKNOWN"}, {"", "UNKNOWN"},
        {"   ", "UNKNOWN"},        {"\xE3\x80\x80", "UNKNOWN"},  // ideographic space only
        {".", "UNKNOWN"},          {" .. ", "UNKNOWN"},
        {"a/b", "UNKNOWN"},        {"../outside", "UNKNOWN"},
        {"/etc", "UNKNOWN"},       {"a\\b", "UNKNOWN"},
        {"C:x", "UNKNOWN"},        {std::string("a\0b", 3), "UNKNOWN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrepareDirsService::WorkingFolderName(c.code), c.expected)
            << (c.code ? "'" + *c.code + "'" : "absent");
    }
}

class PrepareProdTempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        appTemp_ = dir_ / "Quirvane";
        outside_ = dir_ / "outside";
        fs::create_directories(outside_ / "sub");
        dir_.Write("outside/keep.pdf", "keep");
        dir_.Write("outside/sub/keep.pdf", "keep");
        fs::create_directories(appTemp_ / "OTHER");
        dir_.Write("Quirvane/OTHER/page001.pdf", "other newspaper");
    }

    // Everything outside the working folder that was there before is intact.
    void ExpectOthersIntact() {
        EXPECT_EQ(base::ReadAllText(outside_ / "keep.pdf"), "keep");
        EXPECT_EQ(base::ReadAllText(outside_ / "sub" / "keep.pdf"), "keep");
        EXPECT_EQ(base::ReadAllText(appTemp_ / "OTHER" / "page001.pdf"), "other newspaper");
    }

    std::string Prepare(const std::optional<std::string>& code) {
        return PrepareDirsService::PrepareProdTempDir(code, appTemp_.string());
    }

    test::TempDir dir_;
    fs::path appTemp_;
    fs::path outside_;
};

TEST_F(PrepareProdTempDirTest, EmptiesTheNewspapersFolder) {
    // The nested folder shows that the emptying is recursive, while the folder itself stays.
    fs::create_directories(appTemp_ / "RMRB" / "sub");
    dir_.Write("Quirvane/RMRB/RMRB_20240101001.pdf", "x");
    dir_.Write("Quirvane/RMRB/sub/x.temp", "x");

    EXPECT_EQ(Prepare("RMRB"), (appTemp_ / "RMRB").string());
    EXPECT_TRUE(fs::is_directory(appTemp_ / "RMRB"));
    EXPECT_TRUE(fs::is_empty(appTemp_ / "RMRB"));
    ExpectOthersIntact();
}

TEST_F(PrepareProdTempDirTest, CreatesMissingFolders) {
    fs::remove_all(appTemp_);
    EXPECT_EQ(Prepare("RMRB"), (appTemp_ / "RMRB").string());
    EXPECT_TRUE(fs::is_directory(appTemp_ / "RMRB"));
}

TEST_F(PrepareProdTempDirTest, CodesThatAreNoPlainNameUseUnknown) {
    for (const std::optional<std::string>& code :
         {std::optional<std::string>(), std::optional<std::string>("  "),
          std::optional<std::string>("../outside"), std::optional<std::string>(".."),
          std::optional<std::string>("OTHER/.."), std::optional<std::string>(outside_.string())}) {
        // Refilled on each pass because the previous pass emptied it. The UNKNOWN.marker file
        // beside it must survive, so only the folder of exactly that name is cleared, and an
        // absolute code such as outside_ never gets cleared itself.
        dir_.Write("Quirvane/UNKNOWN.marker", "");
        fs::create_directories(appTemp_ / "UNKNOWN");
        dir_.Write("Quirvane/UNKNOWN/old", "x");

        EXPECT_EQ(Prepare(code), (appTemp_ / "UNKNOWN").string()) << code.value_or("absent");
        EXPECT_TRUE(fs::is_empty(appTemp_ / "UNKNOWN"));
        EXPECT_TRUE(fs::exists(appTemp_ / "UNKNOWN.marker"));
        ExpectOthersIntact();
    }
}

TEST_F(PrepareProdTempDirTest, PlantedLinksAreRemovedNotFollowed) {
    // The working folder itself a link out, and links out further down.
    if (!qv::test::TestPlatform::SymbolicLinksAvailable()) GTEST_SKIP() << "no symbolic links here";
    // RMRB is itself a link to outside_, while XHRB is a real folder holding links to a folder, a
    // nested folder and a file outside.
    fs::create_directory_symlink(outside_, appTemp_ / "RMRB");
    fs::create_directories(appTemp_ / "XHRB" / "deep");
    fs::create_directory_symlink(outside_, appTemp_ / "XHRB" / "to-folder");
    fs::create_directory_symlink(outside_ / "sub", appTemp_ / "XHRB" / "deep" / "to-sub");
    fs::create_symlink(outside_ / "keep.pdf", appTemp_ / "XHRB" / "to-file.pdf");

    EXPECT_EQ(Prepare("RMRB"), (appTemp_ / "RMRB").string());
    EXPECT_EQ(Prepare("XHRB"), (appTemp_ / "XHRB").string());

    // RMRB is now a real empty folder, and ExpectOthersIntact shows that nothing was deleted
    // through any of the links.
    EXPECT_FALSE(fs::is_symlink(appTemp_ / "RMRB"));
    EXPECT_TRUE(fs::is_directory(appTemp_ / "RMRB"));
    EXPECT_TRUE(fs::is_empty(appTemp_ / "RMRB"));
    EXPECT_TRUE(fs::is_empty(appTemp_ / "XHRB"));
    ExpectOthersIntact();
}

TEST_F(PrepareProdTempDirTest, LinkedAppTempDirIsRefused) {
    auto real = dir_ / "real";
    fs::create_directories(real / "RMRB");
    dir_.Write("real/RMRB/keep.pdf", "keep");
    if (!qv::test::TestPlatform::SymbolicLinksAvailable()) GTEST_SKIP() << "no symbolic links here";
    fs::create_directory_symlink(real, dir_ / "linked");

    // A linked app temp folder makes the call throw std::system_error rather than work through the
    // link, so the file in the link's target is still there.
    EXPECT_THROW(PrepareDirsService::PrepareProdTempDir("RMRB", (dir_ / "linked").string()),
                 std::system_error);
    EXPECT_EQ(base::ReadAllText(real / "RMRB" / "keep.pdf"), "keep");
}

TEST_F(PrepareProdTempDirTest, FileThatCannotBeDeletedStays) {
    fs::create_directories(appTemp_ / "RMRB" / "locked");
    auto held = dir_.Write("Quirvane/RMRB/locked/page.pdf", "held");
    dir_.Write("Quirvane/RMRB/other.pdf", "x");
    test::UndeletableFile lock(held);
    if (!lock.Active()) GTEST_SKIP() << "cannot make a file undeletable here";

    // A file that cannot be deleted is no error: the call still returns the folder and removes
    // everything else it can.
    EXPECT_EQ(Prepare("RMRB"), (appTemp_ / "RMRB").string());
    EXPECT_TRUE(fs::exists(held));
    EXPECT_FALSE(fs::exists(appTemp_ / "RMRB" / "other.pdf"));
}

TEST_F(PrepareProdTempDirTest, FolderThatCannotBeCreatedIsAnError) {
    // AppTempDir is a file: nothing can be created below it.
    auto file = dir_.Write("file", "x");
    // With a plain file at the app temp path, nothing below it can be created. Any exception
    // passes, and the file keeps its content.
    EXPECT_ANY_THROW(PrepareDirsService::PrepareProdTempDir("RMRB", file.string()));
    EXPECT_EQ(base::ReadAllText(file), "x");
}

class DownloadLogTest : public ::testing::Test {
  protected:
    // Each test needs a real birth time, so it skips where the creation time is not one or where
    // Wine reports the last write instead.
    void SetUp() override {
        log_ = dir_.Write("download.log", "2024-01-01\tSUCCESS\n");
        auto created = platform::PlatformFiles::TryGetCreationTime(log_);
        ASSERT_TRUE(created.has_value());
        if (!created->isBirthTime) GTEST_SKIP() << "this file system keeps no birth time";
        if (qv::test::TestPlatform::UnderWine()) {
            GTEST_SKIP() << "wine gives the last write as the creation time";
        }
    }

    // Moves only the last-write time, by whole days from now, so it can disagree with the creation
    // time, which stays today.
    static void SetWriteTime(const fs::path& file, int daysFromNow) {
        fs::last_write_time(file,
                            fs::file_time_type::clock::now() + std::chrono::days(daysFromNow));
    }

    test::TempDir dir_;
    fs::path log_;
};

TEST_F(DownloadLogTest, CreationDateDecides) {
    const auto today = base::Today();
    struct Case {
        const char* label;
        base::CalendarDate today;  // "today" as the check sees it
        int writeDaysFromNow;      // the last write, relative to the real now
        bool deleted;
    } cases[] = {
        {"CreatedToday", today, 0, false},
        {"CreatedTodayLastWrittenYesterday", today, -1, false},
        {"CreatedYesterday", base::AddDays(today, 1), 0, true},
        {"CreatedYesterdayLastWrittenToday", base::AddDays(today, 1), 1, true},
    };
    // Passing tomorrow as the check's today makes a file created today count as created yesterday.
    // The write times show that only the creation date decides: a file written a day earlier but
    // created today is kept.
    for (const auto& c : cases) {
        auto log = dir_.Write(std::string(c.label) + ".log", "line\n");
        SetWriteTime(log, c.writeDaysFromNow);
        EXPECT_EQ(PrepareDirsService::TryDeleteLogCreatedBefore(log, c.today), c.deleted)
            << c.label;
        EXPECT_EQ(fs::exists(log), !c.deleted) << c.label;
    }
}

TEST_F(DownloadLogTest, NothingToDeleteIsNoError) {
    const auto tomorrow = base::AddDays(base::Today(), 1);
    // A missing file and a folder with the log's name both give false, even with tomorrow as the
    // day, and the folder stays.
    EXPECT_FALSE(PrepareDirsService::TryDeleteLogCreatedBefore(dir_ / "missing.log", tomorrow));
    fs::create_directory(dir_ / "folder.log");
    EXPECT_FALSE(PrepareDirsService::TryDeleteLogCreatedBefore(dir_ / "folder.log", tomorrow));
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.log"));
}

TEST(PrepareDirsService, PrepareAppEnvironmentCreatesTheFoldersAndKeepsTodaysLog) {
    // The working folders must lie in this test program's own temporary folder.
    const auto& root = test::IsolatedTempEnvironment::Root();
    // These asserts stop the test before PrepareAppEnvironment runs against any folder outside the
    // isolated root.
    ASSERT_FALSE(root.empty());
    ASSERT_TRUE(IsInside(core::AppConfig::AppTempDir(), root)) << core::AppConfig::AppTempDir();
    ASSERT_TRUE(IsInside(core::AppConfig::DownloadLogPath(), root));

    PrepareDirsService::PrepareAppEnvironment();
    for (const auto* dir : {&core::AppConfig::AppTempDir(), &core::AppConfig::CacheDir(),
                            &core::AppConfig::ConfigDir(), &core::AppConfig::DownloadDir()}) {
        EXPECT_TRUE(fs::is_directory(*dir)) << *dir;
    }

    // A log written now was created today, so the second call must keep it.
    base::WriteAllText(core::AppConfig::DownloadLogPath(), "today\n");
    PrepareDirsService::PrepareAppEnvironment();
    EXPECT_EQ(base::ReadAllText(core::AppConfig::DownloadLogPath()), "today\n");

    // Without a folder argument the call works under AppConfig::AppTempDir, and the code is
    // trimmed to RMRB.
    EXPECT_EQ(PrepareDirsService::PrepareProdTempDir(" RMRB "),
              (fs::path(core::AppConfig::AppTempDir()) / "RMRB").string());
}

}  // namespace
}  // namespace qv::engine
