/*
 * Tests AppShortcutTool: file name cleaning, console launchers for the running system, Windows
 * .lnk files, Linux desktop entries, macOS launchers, and marking files executable. The fixture
 * writes a small executable script named Quirvane in a temporary folder as the program to launch.
 * Each creator must refuse, and leave the existing file as it is, when a launcher of that name
 * already exists. Some checks need an outside reader such as lnkinfo and skip when it is absent.
 */
#include "platform/sys/AppShortcutTool.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/TextFile.h"
#include "platform/sys/MacLauncherWriter.h"
#include "platform/sys/SystemInfo.h"
#include "support/ExternalTool.h"
#include "support/LauncherProbe.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Looks only at the owner's execute bit.
bool IsExecutable(const fs::path& path) {
    return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// Runs a test from a folder of its own and goes back afterwards.
class CurrentFolder {
  public:
    // The current folder is process-wide state. The destructor restores it even when an ASSERT
    // returns early from the test, so later tests are not run from a deleted folder.
    explicit CurrentFolder(const fs::path& dir) : previous_(fs::current_path()) {
        fs::current_path(dir);
    }
    ~CurrentFolder() { fs::current_path(previous_); }

  private:
    fs::path previous_;
};

class AppShortcutToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Owner read, write and execute, so the file counts as a runnable program.
        exe_ = dir_.Write("Quirvane", "#!/bin/sh\n");
        fs::permissions(exe_, fs::perms::owner_all);
    }

    test::TempDir dir_;
    fs::path exe_;
};

// With Windows rules the reserved characters <>:"|?*\/ and control characters become '_'. Without
// them only '/' and NUL are replaced, so a colon and a backslash stay. A non-ASCII name passes
// through unchanged under both.
TEST(AppShortcutTool, SanitizeFileName) {
    struct Case {
        const char* name;
        bool windowsRules;
        std::string expected;
    } cases[] = {
        {"My:Paper", true, "My_Paper"},
        {"a<b>c\"d|e?f*g\\h/i", true, "a_b_c_d_e_f_g_h_i"},
        {"tab\tnew\nline", true, "tab_new_line"},
        {"人民日报", true, "人民日报"},
        {"My:Paper", false, "My:Paper"},
        {"a/b\\c", false, "a_b\\c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppShortcutTool::SanitizeFileName(c.name, c.windowsRules), c.expected) << c.name;
    }
    // The explicit length 3 keeps the NUL; built from the plain literal, the string would end at
    // "a".
    EXPECT_EQ(AppShortcutTool::SanitizeFileName(std::string("a\0b", 3), false), "a_b");
    // With no rules argument the running system decides: Windows replaces the colon, the others
    // keep it.
    EXPECT_EQ(AppShortcutTool::SanitizeFileName("a:b"), SystemInfo::IsWin ? "a_b" : "a:b");
}

TEST(AppShortcutTool, ExactlyOneSystem) {
    // The three system flags must be exclusive, exactly one true.
    EXPECT_EQ(int(SystemInfo::IsWin) + int(SystemInfo::IsMac) + int(SystemInfo::IsLin), 1);
#if defined(__linux__)
    EXPECT_TRUE(SystemInfo::IsLin);
#endif
}

TEST_F(AppShortcutToolTest, ConsoleShortcutIsTheLauncherOfThisSystem) {
    const auto missing = test::LauncherReaderMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    // The name is trimmed, so "  My:Paper " becomes "My:Paper" (or "My_Paper" on Windows). The
    // argument text is split at spaces into "--code" and "MY:PAPER".
    ASSERT_TRUE(AppShortcutTool::TryCreateConsoleShortcut("  My:Paper ", "--code MY:PAPER",
                                                          exe_.string(), dir_.Path().string(),
                                                          (dir_ / "links").string()));
    // Windows forbids the colon in a file name.
    const std::string name = SystemInfo::IsWin ? "My_Paper" : "My:Paper";
    auto file = test::LauncherFile(dir_ / "links", name);
    test::ExpectLaunch(file, name, exe_, dir_.Path(), {"--code", "MY:PAPER"});
    if (!SystemInfo::IsWin) {
        EXPECT_TRUE(IsExecutable(file));
    }
}

TEST_F(AppShortcutToolTest, SecondCallLeavesTheFirstLauncher) {
    // An empty launcher folder puts the launcher in the working folder, which is why dir_ then
    // holds exactly two entries.
    ASSERT_TRUE(AppShortcutTool::TryCreateConsoleShortcut("ABC", "--code ABC", exe_.string(),
                                                          dir_.Path().string(), ""));
    auto before = dir_.ListAll();
    ASSERT_EQ(before.size(), 2u);  // the program and the launcher
    // ListAll order is not assumed: the launcher is whichever entry is not the program.
    auto launcher = before[0] == exe_ ? before[1] : before[0];
    auto content = base::ReadAllBytes(launcher);

    // A second call with the same name returns false even with other arguments, and neither adds
    // files nor rewrites the first launcher.
    EXPECT_FALSE(AppShortcutTool::TryCreateConsoleShortcut("ABC", "--code OTHER", exe_.string(),
                                                           dir_.Path().string(), ""));
    EXPECT_EQ(dir_.ListAll(), before);
    EXPECT_EQ(base::ReadAllBytes(launcher), content);
}

TEST_F(AppShortcutToolTest, BlankNameOrProgramTouchesNothing) {
    struct Case {
        const char* name;
        std::string exe;
    } cases[] = {{"", exe_.string()}, {" \t ", exe_.string()}, {"ABC", ""}, {"ABC", "  "}};
    for (const auto& c : cases) {
        EXPECT_FALSE(AppShortcutTool::TryCreateConsoleShortcut(
            c.name, "--code ABC", c.exe, dir_.Path().string(), (dir_ / "links").string()))
            << "'" << c.name << "' '" << c.exe << "'";
    }
    EXPECT_EQ(dir_.ListAll(), std::vector<fs::path>{exe_});
}

TEST_F(AppShortcutToolTest, FolderDefaults) {
    const auto missing = test::LauncherReaderMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    fs::create_directory(dir_ / "cwd");
    CurrentFolder cwd(dir_ / "cwd");

    // No working folder: the current one, which then also takes the launcher.
    ASSERT_TRUE(AppShortcutTool::TryCreateConsoleShortcut("A", "", exe_.string(), " ", ""));
    test::ExpectLaunch(test::LauncherFile(dir_ / "cwd", "A"), "A", exe_, dir_ / "cwd", {});

    // Relative paths are made absolute against the current folder; a missing
    // launcher folder is created with its parents.
    ASSERT_TRUE(AppShortcutTool::TryCreateConsoleShortcut("B", "--code B", "../Quirvane", "..",
                                                          "new/links"));
    test::ExpectLaunch(test::LauncherFile(dir_ / "cwd" / "new" / "links", "B"), "B", exe_,
                       dir_.Path(), {"--code", "B"});
}

TEST_F(AppShortcutToolTest, WindowsShortcutCarriesTheValues) {
    ASSERT_TRUE(AppShortcutTool::TryCreateWindowsShortcut(
        "My_Paper", exe_.string(), dir_.Path().string(), "--code MY", dir_.Path().string()));
    auto file = dir_ / "My_Paper.lnk";
    ASSERT_TRUE(fs::is_regular_file(file));
    auto first = base::ReadAllBytes(file);
    EXPECT_FALSE(AppShortcutTool::TryCreateWindowsShortcut(
        "My_Paper", exe_.string(), dir_.Path().string(), "--code X", dir_.Path().string()));
    EXPECT_EQ(base::ReadAllBytes(file), first);

    if (!test::ToolAvailable("lnkinfo")) GTEST_SKIP() << "lnkinfo (liblnk-utils) not installed";
    auto info = test::RunTool({"lnkinfo", test::ToolPath(file)}).output;
    for (const std::string& line : std::vector<std::string>{
             "Local path\t\t\t: " + exe_.string(), "Description\t\t\t: My_Paper",
             "Working directory\t\t: " + dir_.Path().string(),
             "Command line arguments\t\t: --code MY", "Icon location\t\t\t: " + exe_.string(),
             std::string("Icon index\t\t\t: 0")}) {
        // A tab before and a newline after the expected text make each match a whole field line of
        // lnkinfo's output.
        EXPECT_NE(info.find("\t" + line + "\n"), std::string::npos) << line << "\n" << info;
    }
}

TEST_F(AppShortcutToolTest, WindowsNameRulesAndAbsentArguments) {
    auto name = AppShortcutTool::SanitizeFileName("My:Paper", true);
    ASSERT_TRUE(AppShortcutTool::TryCreateWindowsShortcut(name, exe_.string(), dir_.Path().string(),
                                                          "", dir_.Path().string()));
    ASSERT_TRUE(fs::is_regular_file(dir_ / "My_Paper.lnk"));
    if (!test::ToolAvailable("lnkinfo")) GTEST_SKIP() << "lnkinfo (liblnk-utils) not installed";
    auto info = test::RunTool({"lnkinfo", test::ToolPath(dir_ / "My_Paper.lnk")}).output;
    EXPECT_NE(info.find("Description\t\t\t: My_Paper\n"), std::string::npos) << info;
    // Empty arguments must leave the command line field out altogether, not write it empty.
    EXPECT_EQ(info.find("Command line arguments"), std::string::npos) << info;
}

TEST_F(AppShortcutToolTest, LinuxDesktopEntryRefusesAnExistingFile) {
    dir_.Write("Old.desktop", "mine");
    // An existing file of that name makes the call fail and keeps the file's bytes.
    EXPECT_FALSE(AppShortcutTool::TryCreateLinuxDesktopEntry(
        "Old", exe_.string(), dir_.Path().string(), "", dir_.Path().string()));
    EXPECT_EQ(base::ReadAllBytes(dir_ / "Old.desktop"), "mine");
}

TEST_F(AppShortcutToolTest, LinuxDesktopEntryRefusesALinkThatLeadsNowhere) {
    if (!test::TestPlatform::SymbolicLinksAvailable()) GTEST_SKIP() << "no symbolic links here";
    // A link that leads to a missing file must also count as taken: the call fails and writes
    // nothing through the link to create its target.
    fs::create_symlink(dir_ / "nowhere", dir_ / "Dangling.desktop");
    EXPECT_FALSE(AppShortcutTool::TryCreateLinuxDesktopEntry(
        "Dangling", exe_.string(), dir_.Path().string(), "", dir_.Path().string()));
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

TEST_F(AppShortcutToolTest, MacRunnerScriptWithoutTemplateBundle) {
    if (SystemInfo::IsWin) GTEST_SKIP() << "the script holds the paths of the system it is for";
    // With no Quirvane.app bundle in the working folder, a .command shell script is written. It
    // sets the title, changes to the working folder or exits with 1, and passes the stored
    // arguments and then "$@".
    ASSERT_TRUE(AppShortcutTool::TryCreateMacShortcut("RMRB", exe_.string(), dir_.Path().string(),
                                                      "--code RMRB", (dir_ / "links").string()));
    auto file = dir_ / "links" / "RMRB.command";
    EXPECT_EQ(base::ReadAllText(file),
              "#!/bin/sh\n"
              "export QVRN_APP_TITLE=\"RMRB\"\n"
              "cd \"" +
                  dir_.Path().string() +
                  "\" || exit 1\n"
                  "exec \"" +
                  exe_.string() + "\" --code RMRB \"$@\"\n");
    EXPECT_TRUE(IsExecutable(file));
    EXPECT_FALSE(AppShortcutTool::TryCreateMacShortcut("RMRB", exe_.string(), dir_.Path().string(),
                                                       "--code X", (dir_ / "links").string()));
}

// A Quirvane.app template bundle in the working folder makes the call build a "My Paper.app"
// wrapper instead of a .command file. The wrapper gets a run script made from the template, an
// Info.plist naming the icon, and the .icns file copied from the template's Resources when there
// is one.
TEST_F(AppShortcutToolTest, MacAppWrapperFromTemplateBundle) {
    if (SystemInfo::IsWin) GTEST_SKIP() << "the script holds the paths of the system it is for";
    struct Case {
        const char* label;
        std::vector<std::string> resources;  // files in the template's Contents/Resources
        std::string icon;                    // expected icon, empty for none
    } cases[] = {
        {"WithIcon", {"readme.txt", "AppIcon.icns"}, "AppIcon"},
        {"NoIcon", {"readme.txt"}, ""},
        {"NoResourcesFolder", {}, ""},
    };
    for (const auto& c : cases) {
        test::TempDir work;
        auto resources = work / "Quirvane.app" / "Contents" / "Resources";
        fs::create_directories(work / "Quirvane.app" / "Contents" / "MacOS");
        // In the NoResourcesFolder case the template has no Resources folder, yet the new bundle
        // must still get one.
        if (!c.resources.empty()) fs::create_directories(resources);
        for (const auto& f : c.resources) base::WriteAllText(resources / f, f);

        ASSERT_TRUE(AppShortcutTool::TryCreateMacShortcut(
            "My Paper", exe_.string(), work.Path().string(), "--code MY", work.Path().string()))
            << c.label;
        auto bundle = work / "My Paper.app";
        EXPECT_FALSE(fs::exists(work / "My Paper.command")) << c.label;
        auto run = bundle / "Contents" / "MacOS" / "run";
        EXPECT_EQ(base::ReadAllText(run), MacLauncherWriter::BuildMacWrapperScriptForTemplate(
                                              (work / "Quirvane.app").string(), "--code MY"))
            << c.label;
        EXPECT_TRUE(IsExecutable(run)) << c.label;
        EXPECT_TRUE(fs::is_directory(bundle / "Contents" / "Resources")) << c.label;
        EXPECT_EQ(base::ReadAllText(bundle / "Contents" / "Info.plist"),
                  MacLauncherWriter::BuildMacInfoPlist("My Paper", "run",
                                                       c.icon.empty() ? "" : c.icon + ".icns"))
            << c.label;
        if (!c.icon.empty()) {
            EXPECT_EQ(base::ReadAllText(bundle / "Contents" / "Resources" / (c.icon + ".icns")),
                      c.icon + ".icns");
        }

        // Once the bundle exists, a second call with other arguments is refused.
        EXPECT_FALSE(AppShortcutTool::TryCreateMacShortcut(
            "My Paper", exe_.string(), work.Path().string(), "--code X", work.Path().string()))
            << c.label;
    }
}

TEST_F(AppShortcutToolTest, MarkAsExecutable) {
    if (SystemInfo::IsWin) GTEST_SKIP() << "Windows has no execute permission to mark";
    auto file = dir_.Write("plain", "x");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Owner and group get execute because they can read; others, who cannot read, must not get it.
    AppShortcutTool::TryMarkAsExecutable(file.string());
    auto perms = fs::status(file).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    EXPECT_NE(perms & fs::perms::group_exec, fs::perms::none);
    EXPECT_EQ(perms & fs::perms::others_exec, fs::perms::none);  // others may not even read

    // An empty path or a missing file must be tolerated without throwing and without creating the
    // file.
    AppShortcutTool::TryMarkAsExecutable("");
    AppShortcutTool::TryMarkAsExecutable((dir_ / "missing").string());
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace qv::platform
