#include "engine/config/UpdateConfigService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "base/TextFile.h"
#include "engine/config/TestPassword.h"
#include "engine/config/UpdateHost.h"
#include "platform/net/WgetClient.h"
#include "support/Deadline.h"
#include "support/HostileBodies.h"
#include "support/HttpsLoopbackServer.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEndpoint = "/update/newspaper/lastestversion.json";
constexpr const char* kInstalled = "the installed configuration's bytes";

// Which of the update's two downloads misbehaves, and how.
struct Misbehaviour {
    const char* name;
    bool document;  // else the configuration file
    bool drips;     // else too large
};

void PrintTo(const Misbehaviour& m, std::ostream* out) {
    *out << m.name;
}

// An HTTPS update endpoint on loopback whose update document or published
// configuration file is larger than any real one, or drips without end.
class UpdateConfigLimits : public ::testing::TestWithParam<Misbehaviour> {
  protected:
    UpdateConfigLimits() {
        test::UseTestPassword();
        const Misbehaviour& m = GetParam();
        server_.Server().Get(kEndpoint, [this, m](const httplib::Request&, httplib::Response& res) {
            std::string document = R"({"configVersion":"20990101","configUrl":")" +
                                   server_.Url("/files/config.enc") + R"("})";
            if (!m.document) {
                res.set_content(document, "application/json");
            } else if (m.drips) {
                qv::test::SetDrippingBody(res, server_, std::chrono::seconds(2));
            } else {
                // A document that would read well but for its size: one byte
                // past the bound of a body read into memory.
                document.insert(1, platform::WgetClient::kMaxMemoryBodyBytes + 1 - document.size(),
                                ' ');
                res.set_content(document, "application/json");
            }
        });
        server_.Server().Get(
            "/files/config.enc", [this, m](const httplib::Request&, httplib::Response& res) {
                if (m.drips) {
                    qv::test::SetDrippingBody(res, server_, std::chrono::seconds(2));
                } else {
                    qv::test::SetZeroBody(res, "", UpdateConfigService::kMaxConfigFileBytes + 1);
                }
            });
        server_.Start();
        caFile_.emplace("QV_CA_FILE", server_.WriteAuthority(dir_ / "ca.pem").string());
        host_.emplace(UpdateHost::EnvironmentVariable,
                      "127.0.0.1:" + std::to_string(server_.Port()));
        fs::create_directories(fs::path(installed_).parent_path());
        base::WriteAllText(installed_, kInstalled);
    }

    qv::test::TempDir dir_;
    qv::test::HttpsLoopbackServer server_;
    std::optional<qv::test::ScopedEnv> caFile_, host_;
    std::string installed_ = (dir_ / "Config" / "config.enc").string();
    std::string cache_ = (dir_ / "Cache").string();
};

// The update's client takes 30 s for its time limit, so a dripping body
// ends after one such span; the deadline only turns a download that never
// ends into a failure.
TEST_P(UpdateConfigLimits, DownloadFailsPromptly) {
    std::optional<core::UpdateConfigResult> outcome;
    qv::test::RunWithDeadline(std::chrono::seconds(120), [&] {
        outcome = UpdateConfigService::TryUpdateConfig(installed_, cache_);
    });
    const auto& result = *outcome;
    EXPECT_EQ(result.Status(), static_cast<std::int32_t>(UpdateConfigStatus::DownloadFailed));
    EXPECT_EQ(result.Message(), UpdateConfigService::DownloadFailedMessage);
    EXPECT_EQ(result.Latest().has_value(), !GetParam().document);
    EXPECT_EQ(base::ReadAllBytes(installed_), kInstalled);
    EXPECT_FALSE(fs::exists(fs::path(cache_) / "config.enc"));
    EXPECT_FALSE(fs::exists(fs::path(cache_) / "config.enc.temp"));
}

INSTANTIATE_TEST_SUITE_P(, UpdateConfigLimits,
                         ::testing::Values(Misbehaviour{"HugeDocument", true, false},
                                           Misbehaviour{"HugeConfigFile", false, false},
                                           Misbehaviour{"DrippingDocument", true, true},
                                           Misbehaviour{"DrippingConfigFile", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::engine
