#include "platform/net/WgetClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/LoopbackServer.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestCertificateAuthority.h"

namespace qv::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// An HTTPS server whose certificate comes from an authority made by the
// test, and a plain one beside it.
class WgetClientTls : public ::testing::Test {
  protected:
    WgetClientTls() : tls(ca) {
        caFile = ca.WriteCertificate(dir / "ca.pem").string();
        tls.Server().Get("/secret", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("over TLS", "text/plain");
        });
        tls.Server().Get("/same", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/secret");
        });
        plain.Server().Get("/open", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("in the clear", "text/plain");
        });
        plain.Start();
        std::string down = plain.Url("/open");
        tls.Server().Get("/down", [down](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(down);
        });
        tls.Start();
    }

    qv::test::TempDir dir;
    qv::test::TestCertificateAuthority ca;
    qv::test::LoopbackServer tls;
    qv::test::LoopbackServer plain;
    std::string caFile;
};

TEST_F(WgetClientTls, TrustsTheConfiguredAuthority) {
    qv::test::ScopedEnv env("QV_CA_FILE", caFile);
    WgetClient client;
    auto memory = client.Run(tls.Url("/secret"));
    ASSERT_TRUE(memory.IsSuccess()) << memory.ErrorMessage().value_or("");
    EXPECT_EQ(memory.BodyText(), "over TLS");

    auto viaName = client.Run("https://localhost:" + std::to_string(tls.Port()) + "/same");
    EXPECT_TRUE(viaName.IsSuccess()) << viaName.ErrorMessage().value_or("");
}

TEST_F(WgetClientTls, CertificatesAreValidatedWhateverTheSetting) {
    struct Case {
        const char* name;
        std::optional<std::string> caSetting;
        const char* messagePart;
    };
    const Case cases[] = {
        {"unknownAuthority", std::nullopt, "certificate"},
        {"missingCaFile", "/nonexistent/ca.pem", "/nonexistent/ca.pem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::ScopedEnv env("QV_CA_FILE", c.caSetting);
        WgetClient client(30, true, 5, false, /*ignoreCertificateErrors=*/true);
        client.SetRetries(2);
        auto result = client.Run(tls.Url("/secret"));
        ASSERT_TRUE(result.ErrorMessage());
        EXPECT_THAT(*result.ErrorMessage(), StartsWith("HttpRequestException: "));
        EXPECT_THAT(*result.ErrorMessage(), HasSubstr(c.messagePart));
        EXPECT_EQ(result.AttemptCount(), 2);
        EXPECT_FALSE(result.StatusCode());
        EXPECT_FALSE(result.BodyBytes());
    }
}

TEST_F(WgetClientTls, NoRedirectFromEncryptedToPlain) {
    qv::test::ScopedEnv env("QV_CA_FILE", caFile);
    WgetClient client;
    auto result = client.Run(tls.Url("/down"));
    EXPECT_EQ(result.StatusCode(), 302);
    EXPECT_EQ(result.ErrorMessage(), "HTTP status 302 (Found)");
    EXPECT_EQ(plain.RequestCount("/open"), 0u);
}

}  // namespace
}  // namespace qv::platform
