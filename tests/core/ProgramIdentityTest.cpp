/*
 * Tests what fixes the program's identity and locations. It covers --code parsing, the trimming
 * and fallback rules that choose the base and temporary folders, and the paths AppConfig derives
 * from those two folders. It also checks whether a plain configuration gets encrypted, and the
 * year in the notice line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/CalendarDate.h"
#include "core/AppConfig.h"
#include "core/AppInfo.h"
#include "core/AppPathService.h"
#include "core/CommandLineOptions.h"

namespace qv::core {
namespace {

using Args = std::vector<std::optional<std::string>>;

// Parse takes "--code value" or "--code=value", with the option name in any case, and trims and
// upper-cases the value. A separate value is not taken if it is missing, empty, blank or starts
// with "-", though such a following option is still parsed itself. A blank joined value keeps the
// earlier code, and a later valid one replaces it. An absent entry right after "--code" leaves it
// without a value, so "x" further on is not taken.
TEST(CommandLineOptions, ParsesTheCodeOption) {
    struct Case {
        const char* name;
        Args args;
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {"no arguments", {}, std::nullopt},
        {"separate value", {"--code", "abc"}, "ABC"},
        {"joined, blanks trimmed", {"--CODE=  xyz "}, "XYZ"},
        {"value with =", {"--Code=a=b"}, "A=B"},
        {"last argument", {"--code"}, std::nullopt},
        {"followed by empty", {"--code", ""}, std::nullopt},
        {"followed by an option", {"--code", "-v"}, std::nullopt},
        {"option after it still examined", {"--code", "--code=q"}, "Q"},
        {"blank joined value keeps earlier", {"--code=ABC", "--code="}, "ABC"},
        {"later wins", {"--code", "A", "--code", "B"}, "B"},
        {"absent entries skipped", {std::nullopt, "--code", std::nullopt, "x"}, std::nullopt},
        {"look-alikes ignored", {"--codex=1", "-code=A", "--code:A"}, std::nullopt},
        {"blank separate value", {"--code", "   "}, std::nullopt},
        {"unicode upper-cased", {"--code=\xC3\xA9t\xC3\xA9"}, "\xC3\x89T\xC3\x89"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CommandLineOptions::Parse(c.args).Code, c.code);
    }
}

// Strips every trailing "/" or "\" in any mix, so the root "/" becomes empty text.
TEST(AppPathService, TrimDirRemovesEveryTrailingSeparator) {
    EXPECT_EQ(AppPathService::TrimDir("C:\\Temp\\\\"), "C:\\Temp");
    EXPECT_EQ(AppPathService::TrimDir("/tmp/\\"), "/tmp");
    EXPECT_EQ(AppPathService::TrimDir("/tmp"), "/tmp");
    EXPECT_EQ(AppPathService::TrimDir("/"), "");
}

// ComputeBaseDir tries the application base folder, then the folder of the process path, then the
// current directory, skipping blank or absent answers. ComputeSystemTempDir tries the temp folder,
// then the current directory, then ".", and treats a source that throws like an absent one.
TEST(AppPathService, FolderFallbacks) {
    using Source = std::function<std::optional<std::string>()>;
    // Makes a source that returns v on every call.
    auto answer = [](std::optional<std::string> v) -> Source { return [v] { return v; }; };
    auto fail = []() -> std::optional<std::string> { throw std::runtime_error("gone"); };

    base::PlatformFolders p;
    p.applicationBaseFolder = answer("/opt/qv/");
    p.processPath = answer("/usr/bin/qv");
    p.currentDirectory = answer("/home/u/");
    EXPECT_EQ(AppPathService::ComputeBaseDir(p), "/opt/qv");
    p.applicationBaseFolder = answer(" ");
    EXPECT_EQ(AppPathService::ComputeBaseDir(p), "/usr/bin");
    p.processPath = answer(std::nullopt);
    EXPECT_EQ(AppPathService::ComputeBaseDir(p), "/home/u");

    int asked = 0;
    // The first call answers "" and the second a path. asked == 2 shows that an empty answer makes
    // ComputeSystemTempDir ask the source once more before falling back.
    p.tempFolder = [&]() -> std::optional<std::string> { return ++asked == 1 ? "" : "/var/tmp//"; };
    EXPECT_EQ(AppPathService::ComputeSystemTempDir(p), "/var/tmp");
    EXPECT_EQ(asked, 2);
    p.tempFolder = answer(std::nullopt);
    EXPECT_EQ(AppPathService::ComputeSystemTempDir(p), "/home/u");
    p.tempFolder = fail;
    EXPECT_EQ(AppPathService::ComputeSystemTempDir(p), "/home/u");
    p.currentDirectory = fail;
    EXPECT_EQ(AppPathService::ComputeSystemTempDir(p), ".");
}

// Derived paths are built from SystemTempDir and BaseDir with filesystem joins, so they follow the
// platform's separator. BaseDir has no trailing "/" and is the executable's folder.
TEST(AppConfig, PathsHangFromTheTwoFolders) {
    namespace fs = std::filesystem;
    EXPECT_EQ(AppConfig::AppTempDir(),
              (fs::path(AppConfig::SystemTempDir()) / "Quirvane").string());
    EXPECT_EQ(AppConfig::DownloadLogPath(),
              (fs::path(AppConfig::AppTempDir()) / "Cache" / "download.log").string());
    EXPECT_EQ(AppConfig::ConfigEncPath(),
              (fs::path(AppConfig::BaseDir()) / "Config" / "config.enc").string());
    EXPECT_EQ(AppConfig::DownloadDir(), (fs::path(AppConfig::BaseDir()) / "QVDownloads").string());
    EXPECT_EQ(AppConfig::ConfigEncFileName, "config.enc");
    EXPECT_FALSE(AppConfig::BaseDir().ends_with("/"));
    EXPECT_EQ(fs::path(AppConfig::ExePath()).parent_path().string(), AppConfig::BaseDir());
}

// EnableJsonMinifyAndEncrypt is true only when config.json exists and config.enc does not. Both
// files are removed before each case and after the loop, so no case sees another's files.
TEST(AppConfig, PlainConfigurationIsEncryptedOnlyWithoutAnEncryptedOne) {
    namespace fs = std::filesystem;
    fs::create_directories(AppConfig::ConfigDir());
    const std::string json = AppConfig::ConfigJsonPath(), enc = AppConfig::ConfigEncPath();
    struct Case {
        bool json, enc, expected;
    };
    for (const Case c : {Case{false, false, false}, Case{true, false, true},
                         Case{true, true, false}, Case{false, true, false}}) {
        fs::remove(json);
        fs::remove(enc);
        if (c.json) std::ofstream(json) << "{}";
        if (c.enc) std::ofstream(enc) << "x";
        EXPECT_EQ(AppConfig::EnableJsonMinifyAndEncrypt(), c.expected) << c.json << c.enc;
    }
    fs::remove(json);
    fs::remove(enc);
}

// Compares against base::CurrentYear() rather than a fixed year, so the test keeps passing as
// years change.
TEST(AppInfo, NoticeCarriesTheCurrentYear) {
    EXPECT_NE(AppInfo::NoticeLine().find(std::to_string(base::CurrentYear())), std::string::npos);
}

}  // namespace
}  // namespace qv::core
