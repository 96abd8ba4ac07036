#include "engine/platform/CreateShortcutService.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/Text.h"
#include "base/TextFile.h"
#include "core/AppConfig.h"
#include "platform/sys/SystemInfo.h"
#include "support/TempDir.h"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;

class CreateShortcutServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!platform::SystemInfo::IsLin) GTEST_SKIP() << "checks the Linux launcher";
        fs::create_directory(dir_ / "app");
        exe_ = dir_.Write("app/Quirvane", "#!/bin/sh\n");
    }

    test::TempDir dir_;
    fs::path exe_;
};

TEST_F(CreateShortcutServiceTest, LauncherNamedByTheUpperCasedCode) {
    CreateShortcutService::TryCreateShortcut("  abc ", exe_.string(), (dir_ / "app").string());
    auto file = dir_ / "app" / "ABC.desktop";
    auto text = base::ReadAllText(file);
    EXPECT_NE(text.find("\nName=ABC\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=\"" + exe_.string() + "\" --code ABC\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nPath=" + (dir_ / "app").string() + "\n"), std::string::npos) << text;

    // A second call leaves the launcher as it is.
    base::WriteAllText(file, "edited by the user");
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
    EXPECT_EQ(dir_.ListAll(), before);
}

TEST_F(CreateShortcutServiceTest, BlankBaseFolderIsTheProgramsFolder) {
    CreateShortcutService::TryCreateShortcut("xyz", exe_.string(), "  ");
    EXPECT_TRUE(fs::is_regular_file(dir_ / "app" / "XYZ.desktop"));
}

TEST_F(CreateShortcutServiceTest, HostileCodeStaysInItsArgument) {
    CreateShortcutService::TryCreateShortcut("x;touch pwned", exe_.string(),
                                             (dir_ / "app").string());
    auto text = base::ReadAllText(dir_ / "app" / "X;TOUCH PWNED.desktop");
    EXPECT_NE(text.find("\nExec=\"" + exe_.string() + "\" --code \"X;TOUCH\" PWNED\n"),
              std::string::npos)
        << text;
}

TEST_F(CreateShortcutServiceTest, RunningProgramsFolder) {
    // The launcher goes next to this test program; a name of our own is
    // removed afterwards.
    const std::string code = "qvtest" + base::FormatInteger(::getpid());
    auto file = fs::path(core::AppConfig::BaseDir()) / (base::ToUpperInvariant(code) + ".desktop");
    ASSERT_FALSE(fs::exists(file));
    CreateShortcutService::TryCreateShortcut(code);
    ASSERT_TRUE(fs::is_regular_file(file));
    auto text = base::ReadAllText(file);
    fs::remove(file);
    EXPECT_NE(text.find("\nExec=\"" + core::AppConfig::ExePath() + "\" --code " +
                        base::ToUpperInvariant(code) + "\n"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace qv::engine
