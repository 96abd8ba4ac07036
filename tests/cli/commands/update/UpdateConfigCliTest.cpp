/*
 * Tests how the configuration update command reports results. The log line's tag and colour are
 * checked per status code, including a colour set earlier and a null result. A full Run is then
 * driven against an HTTPS loopback endpoint serving an encrypted configuration. Each output is
 * captured through OnTestConsole, so colour escapes appear only where Shown keeps them. The Run
 * cases share the program's real Config folder and run in order, each starting from the file the
 * previous case left.
 */
#include "cli/commands/update/UpdateConfigCli.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/ArgumentError.h"
#include "base/TextFile.h"
#include "cli/commands/update/UpdateTestConsole.h"
#include "cli/ui/ConsoleColor.h"
#include "cli/ui/ConsoleMessage.h"
#include "cli/ui/Terminal.h"
#include "core/AppConfig.h"
#include "platform/security/AesGcmFileCrypto.h"
#include "support/HttpsLoopbackServer.h"
#include "support/IsolatedTempEnvironment.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/UndeletableFile.h"

// Registered at static initialization, so every test in this program runs under the isolated
// temporary folder.
static auto* const kIsolatedTemp =
    ::testing::AddGlobalTestEnvironment(new qv::test::IsolatedTempEnvironment);

namespace qv::cli {
namespace {

namespace fs = std::filesystem;

// The expected escapes pass through Shown, so on a console without colours they become empty and
// the expectations still hold.
const std::string kRed = test::Shown("\x1b[91m"), kGreen = test::Shown("\x1b[92m"),
                  kYellow = test::Shown("\x1b[93m"), kDefault = test::Shown("\x1b[39m");

// Status 0 gives an uncoloured INFO line, 6 a green DONE, and 1 through 5 a red FAIL. After DONE
// or FAIL the colour returns to default before the "[UPDATE]" tag.
TEST(UpdateConfigCli, ConfigUpdateLogLevelByStatus) {
    struct Case {
        std::int32_t status;
        std::string expected;
    };
    const Case cases[] = {
        {0, "[INFO] [UPDATE] text\n"},
        {6, kGreen + "[DONE] " + kDefault + "[UPDATE] text\n"},
        {1, kRed + "[FAIL] " + kDefault + "[UPDATE] text\n"},
        {2, kRed + "[FAIL] " + kDefault + "[UPDATE] text\n"},
        {3, kRed + "[FAIL] " + kDefault + "[UPDATE] text\n"},
        {4, kRed + "[FAIL] " + kDefault + "[UPDATE] text\n"},
        {5, kRed + "[FAIL] " + kDefault + "[UPDATE] text\n"},
    };
    for (const auto& c : cases) {
        // Each status runs on a console of its own, so no output carries over between cases.
        auto [output, code] = test::OnTestConsole([&] {
            core::UpdateConfigResult result(c.status, "text", std::nullopt);
            UpdateConfigCli::ConfigUpdateLog(&result);
            return 0;
        });
        EXPECT_EQ(output, c.expected) << c.status;
    }
}

// The colour set before the call is restored for the message text after the default-coloured tag.
// That is why the output starts with yellow, shows yellow again before the message, and ends with
// no reset.
TEST(UpdateConfigCli, MessageKeepsTheColourSetBefore) {
    const std::string message =
        "Invalid version format. minSoftwareVersion=abc, current=2.1.0.2512";
    auto [output, code] = test::OnTestConsole([&] {
        ConsoleMessage::DefaultColor();  // the console's own colour, fixed on first use
        Terminal::Current().SetForegroundColor(ConsoleColor::Yellow);
        core::UpdateConfigResult result(1, message, std::nullopt);
        UpdateConfigCli::ConfigUpdateLog(&result);
        return 0;
    });
    EXPECT_EQ(output,
              kYellow + kRed + "[FAIL] " + kDefault + "[UPDATE] " + kYellow + message + "\n");
}

// Any exception other than ArgumentError escapes the try and fails the test.
TEST(UpdateConfigCli, NullResultIsAnArgumentError) {
    try {
        UpdateConfigCli::ConfigUpdateLog(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const base::ArgumentError& e) {
        EXPECT_EQ(e.ParamName(), "result");
    }
}

// One update through the program's own Config folder (beside this test
// program) and cache folder, against an HTTPS endpoint on loopback; the
// whole outcome as the user sees it.
TEST(UpdateConfigCli, RunPrintsTheOutcomeAndOneEmptyLine) {
    const std::string password = "update command test password";
    qv::test::ScopedEnv passwordEnv("QV_CONFIG_PASSWORD", password);
    qv::test::TempDir dir;
    // Each call rewrites plain.json and out.enc in dir, so the two encrypted texts are read back
    // before the next call.
    auto encrypt = [&](const std::string& json) {
        auto in = dir.Write("plain.json", json);
        platform::AesGcmFileCrypto::EncryptFile(in.string(), (dir / "out.enc").string(), password);
        return base::ReadAllBytes(dir / "out.enc");
    };
    const std::string installed =
        encrypt(R"({"configVersion":"1.0","newspapers":[{"code":"MP"}]})");
    const std::string published =
        encrypt(R"({"configVersion":"1.1","newspapers":[{"code":"MP"}]})");

    qv::test::HttpsLoopbackServer endpoint;
    // The server must have its handlers registered and be started before its port is read for the
    // host value.
    const test::UpdateEndpoint server(endpoint, published);
    qv::test::ScopedEnv caEnv("QV_CA_FILE", endpoint.WriteAuthority(dir / "ca.pem").string());

    const fs::path configDir = core::AppConfig::ConfigDir();
    const fs::path configEnc = core::AppConfig::ConfigEncPath();
    const fs::path cacheFile = fs::path(core::AppConfig::CacheDir()) / "config.enc";
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    const std::string saveFailed =
        "The new configuration passed checks but couldn't be saved. Please check disk "
        "permissions and free space. Detail: ";

    struct Case {
        const char* name;
        std::optional<std::string> host;
        bool heldConfig;  // the installed file cannot be replaced
        int status;
        std::string expected;  // "": a save failure, whose detail is the system's text
        std::string installedAfter;
    };
    // The cases depend on their order. "installed file held" must run before "updated" to see
    // version 1.0 unchanged. "already latest" relies on "updated" having installed 1.1.
    const Case cases[] = {
        {"no host", std::nullopt, false, 2,
         kRed + "[FAIL] " + kDefault +
             "[UPDATE] The configuration update couldn't be downloaded. Check your network "
             "connection and try again.\n\n",
         installed},
        {"installed file held", host, true, 5, "", installed},
        {"updated", host, false, 6,
         kGreen + "[DONE] " + kDefault +
             "[UPDATE] The configuration was updated successfully to version 1.1.\n\n",
         published},
        {"already latest", host, false, 0,
         "[INFO] [UPDATE] You\xE2\x80\x99re already using the latest configuration. No update is "
         "required.\n\n",
         published},
    };
    // Starts from a fresh Config folder holding only the installed 1.0 file.
    fs::remove_all(configDir);
    fs::create_directories(configDir);
    base::WriteAllText(configEnc, installed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::ScopedEnv hostEnv("QV_UPDATE_HOST", c.host);
        std::optional<qv::test::UndeletableFile> held;
        // If the platform cannot hold the file, the case is recorded as a failure and skipped
        // rather than run without the hold.
        if (c.heldConfig) {
            held.emplace(configEnc);
            if (!held->Active()) {
                ADD_FAILURE() << "cannot make a file undeletable here";
                continue;
            }
        }
        auto [output, code] = test::OnTestConsole([] { return UpdateConfigCli::Run().Status(); });
        // Released before the checks, so the next case can replace the file again.
        held.reset();
        EXPECT_EQ(code, c.status);
        // The save-failure text ends with a detail from the system. So the check is that the fixed
        // prefix matches, at least one more character follows, the output ends in "\n\n", and the
        // first newline is the second-to-last character, which keeps the detail on one line.
        if (c.expected.empty()) {
            const std::string prefix = kRed + "[FAIL] " + kDefault + "[UPDATE] " + saveFailed;
            EXPECT_EQ(output.substr(0, prefix.size()), prefix);
            EXPECT_GT(output.size(), prefix.size() + 2) << "no detail";
            EXPECT_EQ(output.substr(output.size() - 2), "\n\n");
            EXPECT_EQ(output.find('\n'), output.size() - 2) << output;
        } else {
            EXPECT_EQ(output, c.expected);
        }
        EXPECT_EQ(base::ReadAllBytes(configEnc), c.installedAfter);
        // No case may leave a downloaded copy in the cache folder, whether the update succeeded or
        // not.
        EXPECT_FALSE(fs::exists(cacheFile));
    }
    // Removes the Config folder so the next test program does not see this test's files.
    fs::remove_all(configDir);
}

}  // namespace
}  // namespace qv::cli
