/*
 * Checks how WgetClient validates HTTPS certificates against three loopback servers: one whose
 * certificate comes from a test authority, one whose certificate names another host, and a plain
 * HTTP one. The fixture registers every route before starting the servers. It starts plain first
 * because the TLS server's /down redirect embeds plain's address. Tests choose the trusted
 * authority by setting QV_CA_FILE through ScopedEnv, and a request count of zero on a server shows
 * that no request got past the handshake.
 */
#include "platform/net/WgetClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/HttpsLoopbackServer.h"
#include "support/LoopbackServer.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"

namespace qv::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// An HTTPS server whose certificate comes from an authority made for the
// test, one whose certificate names another host, and a plain one beside them.
class WgetClientTls : public ::testing::Test {
  protected:
    WgetClientTls() : elsewhere(qv::test::HttpsLoopbackServer::Names::Elsewhere) {
        // Both HTTPS servers answer /secret the same way, so only their certificates differ.
        for (auto* server : {&tls, &elsewhere}) {
            server->Server().Get("/secret", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("over TLS", "text/plain");
            });
        }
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
        elsewhere.Start();
        // The authority that issued tls's certificate, written to a file for QV_CA_FILE.
        caFile = tls.WriteAuthority(dir / "ca.pem").string();
    }

    qv::test::TempDir dir;
    qv::test::HttpsLoopbackServer tls;
    qv::test::HttpsLoopbackServer elsewhere;
    qv::test::LoopbackServer plain;
    std::string caFile;
};

TEST_F(WgetClientTls, TrustsTheConfiguredAuthority) {
    qv::test::ScopedEnv env("QV_CA_FILE", caFile);
    WgetClient client;
    auto memory = client.Run(tls.Url("/secret"));
    ASSERT_TRUE(memory.IsSuccess()) << memory.ErrorMessage().value_or("");
    EXPECT_EQ(memory.BodyText(), "over TLS");

    // Reached by the name localhost, /same redirects to /secret on the same server, and the
    // redirect is followed over TLS.
    auto viaName = client.Run("https://localhost:" + std::to_string(tls.Port()) + "/same");
    EXPECT_TRUE(viaName.IsSuccess()) << viaName.ErrorMessage().value_or("");
    EXPECT_EQ(viaName.BodyText(), "over TLS");
}

// Without QV_CA_FILE only the system's authorities are trusted, and they
// never issued the test server's certificate.
TEST_F(WgetClientTls, UnknownAuthorityIsRefusedWhateverTheSetting) {
    if (qv::test::TestPlatform::UnderWine()) {
        GTEST_SKIP() << "wine's Schannel accepts a certificate from an unknown authority";
    }
    // Unsets QV_CA_FILE for this test.
    qv::test::ScopedEnv env("QV_CA_FILE", std::nullopt);
    // The certificate bypass is on, yet both attempts fail with a certificate error and no request
    // reaches the server.
    WgetClient client(30, true, 5, false, /*ignoreCertificateErrors=*/true);
    client.SetRetries(2);
    auto result = client.Run(tls.Url("/secret"));
    ASSERT_TRUE(result.ErrorMessage());
    EXPECT_THAT(*result.ErrorMessage(), StartsWith("HttpRequestException: "));
    EXPECT_THAT(*result.ErrorMessage(), HasSubstr("certificate"));
    EXPECT_EQ(result.AttemptCount(), 2);
    EXPECT_FALSE(result.StatusCode());
    EXPECT_EQ(tls.RequestCount("/secret"), 0u);
}

TEST_F(WgetClientTls, CertificatesAreValidatedWhateverTheSetting) {
    struct Case {
        const char* name;
        std::string caSetting;
        const qv::test::HttpsLoopbackServer* server;
        const char* messagePart;
    };
    const std::string unrelated = tls.WriteUnrelatedAuthority(dir / "unrelated.pem").string();
    // A CA file that does not exist, whose path appears in the message; an authority unrelated to
    // the certificate; and the right authority with a server whose certificate names another host.
    // Each case fails twice, with no status and no body.
    const Case cases[] = {
        {"missingCaFile", "/nonexistent/ca.pem", &tls, "/nonexistent/ca.pem"},
        {"authorityThatIssuedNothingHere", unrelated, &tls, ""},
        {"hostNotInTheCertificate", caFile, &elsewhere, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::ScopedEnv env("QV_CA_FILE", c.caSetting);
        WgetClient client(30, true, 5, false, /*ignoreCertificateErrors=*/true);
        client.SetRetries(2);
        auto result = client.Run(c.server->Url("/secret"));
        ASSERT_TRUE(result.ErrorMessage());
        EXPECT_THAT(*result.ErrorMessage(), StartsWith("HttpRequestException: "));
        EXPECT_THAT(*result.ErrorMessage(), HasSubstr(c.messagePart));
        EXPECT_EQ(result.AttemptCount(), 2);
        EXPECT_FALSE(result.StatusCode());
        EXPECT_FALSE(result.BodyBytes());
    }
    // Counted after the loop, so they cover every case.
    EXPECT_EQ(tls.RequestCount("/secret"), 0u);
    EXPECT_EQ(elsewhere.RequestCount("/secret"), 0u);
}

// An HTTPS page redirecting to plain HTTP is not followed: the 302 is reported as the error and
// plain never sees the request.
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
