/*
 * Checks that TryCreateShortcut makes a launcher in a base folder, named by the trimmed,
 * upper-cased code and running the program with --code and that code. It also checks that an
 * existing launcher is left alone and that nothing appears without a usable code or program. The
 * fixture writes a small script as the program in an app folder and skips when
 * test::LauncherReaderMissing gives a reason.
 */
#include "engine/platform/CreateShortcutService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/Text.h"
#include "base/TextFile.h"
#include "core/AppConfig.h"
#include "support/LauncherProbe.h"
#include "support/TempDir.h"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;

class CreateShortcutServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto missing = test::LauncherReaderMissing();
        if (!missing.empty()) GTEST_SKIP() << missing;
        fs::create_directory(dir_ / "app");
        exe_ = dir_.Write("app/Quirvane", "#!/bin/sh\n");
    }

    test::TempDir dir_;
    fs::path exe_;
};

TEST_F(CreateShortcutServiceTest, LauncherNamedByTheUpperCasedCode) {
    // The code is trimmed and upper-cased before it names the launcher and becomes the --code
    // argument.
    CreateShortcutService::TryCreateShortcut("  abc ", exe_.string(), (dir_ / "app").string());
    auto file = test::LauncherFile(dir_ / "app", "ABC");
    test::ExpectLaunch(file, "ABC", exe_, dir_ / "app", {"--code", "ABC"});

    // A second call leaves the launcher as it is.
    base::WriteAllText(file, "edited by the user");
    // A launcher that already exists is left alone, so the user's edit survives a second call.
    CreateShortcutService::TryCreateShortcut("ABC", exe_.string(), (dir_ / "app").string());
    EXPECT_EQ(base::ReadAllText(file), "edited by the user");
}

TEST_F(CreateShortcutServiceTest, NothingWithoutCodeOrProgram) {
    auto before = dir_.ListAll();
    struct Case {
        std::optional<std::string> code;
        std::string exe;
    } cases[] = {
        {std::nullopt, exe_.string()},
        {"", exe_.string()},
        {" \t", exe_.string()},
        {"ABC", ""},
        {"ABC", (dir_ / "app" / "missing").string()},
        {"ABC", (dir_ / "app").string()},  // a folder is no program
    };
    for (const auto& c : cases) {
        CreateShortcutService::TryCreateShortcut(c.code, c.exe, (dir_ / "app").string());
    }
    // No case may add or remove any entry in the scratch tree.
    EXPECT_EQ(dir_.ListAll(), before);
}

TEST_F(CreateShortcutServiceTest, BlankBaseFolderIsTheProgramsFolder) {
    // A blank base folder falls back to the program's own folder.
    CreateShortcutService::TryCreateShortcut("xyz", exe_.string(), "  ");
    test::ExpectLaunch(test::LauncherFile(dir_ / "app", "XYZ"), "XYZ", exe_, dir_ / "app",
                       {"--code", "XYZ"});
}

// The program gets the code's words as arguments; nothing of it reaches a
// shell or another field of the launcher.
TEST_F(CreateShortcutServiceTest, HostileCodeStaysInItsArgument) {
    // The semicolon stays part of the name and of the argument, and the blank splits the code into
    // two arguments.
    CreateShortcutService::TryCreateShortcut("x;touch pwned", exe_.string(),
                                             (dir_ / "app").string());
    test::ExpectLaunch(test::LauncherFile(dir_ / "app", "X;TOUCH PWNED"), "X;TOUCH PWNED", exe_,
                       dir_ / "app", {"--code", "X;TOUCH", "PWNED"});
}

TEST_F(CreateShortcutServiceTest, RunningProgramsFolder) {
    // The launcher goes next to this test program; a name of our own is
    // removed afterwards.
    const std::string code = "qvtest" + base::FormatInteger(std::random_device()());
    const std::string name = base::ToUpperInvariant(code);
    const fs::path folder = core::AppConfig::BaseDir();
    auto file = test::LauncherFile(folder, name);
    ASSERT_FALSE(fs::exists(file));
    struct Removal {
        fs::path file;
        // Runs however the test ends, so the launcher made next to the test program does not stay
        // behind.
        ~Removal() {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    } removal{file};
    // With only a code given, the program is AppConfig::ExePath and the launcher folder is
    // AppConfig::BaseDir.
    CreateShortcutService::TryCreateShortcut(code);
    test::ExpectLaunch(file, name, core::AppConfig::ExePath(), folder, {"--code", name});
}

}  // namespace
}  // namespace qv::engine
