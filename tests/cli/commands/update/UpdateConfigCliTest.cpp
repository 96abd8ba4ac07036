#include "cli/commands/update/UpdateConfigCli.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/ArgumentError.h"
#include "base/TextFile.h"
#include "cli/ui/ChildConsole.h"
#include "cli/ui/ConsoleColor.h"
#include "cli/ui/ConsoleMessage.h"
#include "cli/ui/Terminal.h"
#include "core/AppConfig.h"
#include "platform/security/AesGcmFileCrypto.h"
#include "support/HttpsLoopbackServer.h"
#include "support/IsolatedTempEnvironment.h"
#include "support/Md5Hex.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

static auto* const kIsolatedTemp =
    ::testing::AddGlobalTestEnvironment(new qv::test::IsolatedTempEnvironment);

namespace qv::cli {
namespace {

namespace fs = std::filesystem;
using qv::test::Md5Hex;
using test::ChildTerminal;

const std::string kRed = "\x1b[91m", kGreen = "\x1b[92m", kYellow = "\x1b[93m",
                  kDefault = "\x1b[39m";
constexpr std::string_view kMarker = "<start>";

// What a terminal receives from the calls, and the child's exit code.
std::pair<std::string, int> OnTerminal(const std::function<int()>& calls) {
    ChildTerminal child([&] {
        Terminal::Current().Write(kMarker);
        return calls();
    });
    auto result = child.Finish();
    auto at = result.output.find(kMarker);
    if (at == std::string::npos) return {"no marker: " + result.output, result.exitCode};
    return {result.output.substr(at + kMarker.size()), result.exitCode};
}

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
        auto [output, code] = OnTerminal([&] {
            core::UpdateConfigResult result(c.status, "text", std::nullopt);
            UpdateConfigCli::ConfigUpdateLog(&result);
            return 0;
        });
        EXPECT_EQ(output, c.expected) << c.status;
    }
}

TEST(UpdateConfigCli, MessageKeepsTheColourSetBefore) {
    const std::string message =
        "Invalid version format. minSoftwareVersion=abc, current=2.1.0.2512";
    auto [output, code] = OnTerminal([&] {
        ConsoleMessage::DefaultColor();  // the console's own colour, fixed on first use
        Terminal::Current().SetForegroundColor(ConsoleColor::Yellow);
        core::UpdateConfigResult result(1, message, std::nullopt);
        UpdateConfigCli::ConfigUpdateLog(&result);
        return 0;
    });
    EXPECT_EQ(output,
              kYellow + kRed + "[FAIL] " + kDefault + "[UPDATE] " + kYellow + message + "\n");
}

TEST(UpdateConfigCli, NullResultIsAnArgumentError) {
    try {
        UpdateConfigCli::ConfigUpdateLog(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const base::ArgumentError& e) {
        EXPECT_EQ(e.ParamName(), "result");
    }
}

// The update endpoint in a process of its own. The update runs in a child
// that ChildTerminal forks from this process, and a fork taken while server
// threads run here can leave the child waiting for a lock one of them held
// (the sanitizer's allocator among them).
class EndpointProcess {
  public:
    // server is made here and started only in the child.
    EndpointProcess(qv::test::HttpsLoopbackServer& server, const std::string& published) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::close(fds[0]);
            server.Server().Get("/files/config.enc",
                                [&](const httplib::Request&, httplib::Response& res) {
                                    res.set_content(published, "application/octet-stream");
                                });
            server.Server().Get("/update/newspaper/lastestversion.json",
                                [&](const httplib::Request&, httplib::Response& res) {
                                    res.set_content(R"({"configVersion":"1.1","configUrl":")" +
                                                        server.Url("/files/config.enc") +
                                                        R"(","configMd5":")" + Md5Hex(published) +
                                                        R"("})",
                                                    "application/json");
                                });
            server.Start();
            const int port = server.Port();
            [[maybe_unused]] auto written = ::write(fds[1], &port, sizeof port);
            ::close(fds[1]);
            for (;;) ::pause();
        }
        ::close(fds[1]);
        const bool read = ::read(fds[0], &port_, sizeof port_) == sizeof port_;
        ::close(fds[0]);
        if (!read) throw std::runtime_error("endpoint process did not start");
    }
    ~EndpointProcess() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    EndpointProcess(const EndpointProcess&) = delete;
    EndpointProcess& operator=(const EndpointProcess&) = delete;

    int Port() const noexcept { return port_; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// One update through the program's own Config folder (beside this test
// program) and cache folder, against an HTTPS endpoint on loopback; the
// whole outcome as the user sees it.
TEST(UpdateConfigCli, RunPrintsTheOutcomeAndOneEmptyLine) {
    const std::string password = "update command test password";
    qv::test::ScopedEnv passwordEnv("QV_CONFIG_PASSWORD", password);
    qv::test::TempDir dir;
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
    const EndpointProcess server(endpoint, published);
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
        bool readOnlyConfig;
        int status;
        std::string expected;  // "": a save failure, whose detail is the system's text
        std::string installedAfter;
    };
    const Case cases[] = {
        {"no host", std::nullopt, false, 2,
         kRed + "[FAIL] " + kDefault +
             "[UPDATE] The configuration update couldn't be downloaded. Check your network "
             "connection and try again.\n\n",
         installed},
        {"read-only Config folder", host, true, 5, "", installed},
        {"updated", host, false, 6,
         kGreen + "[DONE] " + kDefault +
             "[UPDATE] The configuration was updated successfully to version 1.1.\n\n",
         published},
        {"already latest", host, false, 0,
         "[INFO] [UPDATE] You\xE2\x80\x99re already using the latest configuration. No update is "
         "required.\n\n",
         published},
    };
    fs::remove_all(configDir);
    fs::create_directories(configDir);
    base::WriteAllText(configEnc, installed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::ScopedEnv hostEnv("QV_UPDATE_HOST", c.host);
        std::optional<qv::test::ReadOnlyFolder> readOnly;
        if (c.readOnlyConfig) {
            readOnly.emplace(configDir);
            if (!readOnly->Active()) {
                ADD_FAILURE() << "cannot make a folder read-only here";
                continue;
            }
        }
        auto [output, code] = OnTerminal([] { return UpdateConfigCli::Run().Status(); });
        readOnly.reset();
        EXPECT_EQ(code, c.status);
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
        EXPECT_FALSE(fs::exists(cacheFile));
    }
    fs::remove_all(configDir);
}

}  // namespace
}  // namespace qv::cli
