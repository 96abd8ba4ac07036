/*
 * Checks WgetClient and the one-shot Wget::Run against local servers, asserting only on the
 * WgetResult that Run returns and on how many requests reached the server. Fixture tests register
 * handlers on server.Server() and only then call server.Start(), so every route exists before the
 * first request arrives. Cases set Retries and compare AttemptCount, StatusCode, ErrorMessage,
 * BodyBytes and BodyText. Transport, timeout, cancellation and unexpected-error messages end with
 * "(attempt k/n).", naming the attempt that ended the fetch, while a message for a final HTTP
 * status has no such ending. Cancellation is checked both before any attempt, where Run throws,
 * and during one, where Run returns a result.
 */
#include "platform/net/WgetClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include "HttpTestServer.h"
#include "base/ArgumentError.h"
#include "base/OperationCanceledError.h"
#include "platform/net/Wget.h"
#include "support/Deadline.h"
#include "support/ScopedEnv.h"
#include "support/SilentServer.h"

namespace qv::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
// The fetch tests use the fixture's server member through ServeStatuses, ServeCutBody,
// RequestCount, Url and WaitForStop.
class WgetClientFetch : public qv::test::HttpTest {};

// Defaults are a 30-second limit, redirects followed up to 5, cookies and the certificate bypass
// off, one attempt, no skip of existing output, and no cookie container.
TEST(WgetClientSettings, ClampsAndDefaults) {
    WgetClient defaults;
    EXPECT_EQ(defaults.TimeoutSeconds(), 30);
    EXPECT_TRUE(defaults.FollowRedirects());
    EXPECT_EQ(defaults.MaxRedirects(), 5);
    EXPECT_FALSE(defaults.EnableCookies());
    EXPECT_FALSE(defaults.IgnoreCertificateErrors());
    EXPECT_EQ(defaults.Retries(), 1);
    EXPECT_FALSE(defaults.SkipIfExists());
    EXPECT_EQ(defaults.CookieContainer(), nullptr);

    // A timeout of 0 and a maximum of -1 fall back to the defaults 30 and 5, the explicit false
    // and true flags are kept, and with cookies on a CookieContainer is set.
    WgetClient clamped(0, false, -1, true, true);
    EXPECT_EQ(clamped.TimeoutSeconds(), 30);
    EXPECT_FALSE(clamped.FollowRedirects());
    EXPECT_EQ(clamped.MaxRedirects(), 5);
    EXPECT_TRUE(clamped.IgnoreCertificateErrors());
    EXPECT_NE(clamped.CookieContainer(), nullptr);

    // 2147483 is the largest timeout accepted as given; one more throws std::out_of_range instead
    // of being clamped the way 0 is.
    EXPECT_EQ(WgetClient(2147483).TimeoutSeconds(), 2147483);
    EXPECT_THROW(WgetClient(2147484), std::out_of_range);
}

// A missing, empty or whitespace-only url, including the ideographic space U+3000, raises
// ArgumentError naming the url parameter; one client serves all three inputs.
TEST(WgetClientArguments, BlankUrlIsAnArgumentError) {
    WgetClient client;
    for (const std::optional<std::string>& url :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>(" \t\u3000")}) {
        try {
            client.Run(url);
            // Reached only if Run returned instead of throwing.
            ADD_FAILURE() << "no error for a blank url";
        } catch (const base::ArgumentError& e) {
            EXPECT_STREQ(e.what(), "url is required.");
            EXPECT_EQ(e.ParamName(), "url");
        }
    }
}

// A second Dispose is harmless, but Run after Dispose throws std::logic_error.
TEST(WgetClientArguments, UseAfterDisposeIsRefused) {
    WgetClient client;
    client.Dispose();
    client.Dispose();
    EXPECT_THROW(client.Run(std::string("http://127.0.0.1:1/")), std::logic_error);
}

// Addresses that are not absolute http or https ones end the fetch at the
// first attempt, whatever Retries says, and read nothing.
TEST(WgetClientArguments, NonHttpAddressesAreUnexpectedErrors) {
    qv::test::TempDir dir;
    auto secret = dir.Write("secret.txt", "not for the network");
    struct Case {
        std::string url;
        std::string message;
    };
    // An empty message leaves only the " (attempt 1/3)." ending checked, as for the relative paths
    // and port 99999, which is out of range.
    const Case cases[] = {
        {"page.html", ""},
        {"/absolute/path", ""},
        {"file://" + secret.string(), "The 'file' scheme is not supported."},
        {"ftp://127.0.0.1/x", "The 'ftp' scheme is not supported."},
        {"http://127.0.0.1:99999/", ""},
    };
    for (const auto& c : cases) {
        WgetClient client;
        // Three attempts are allowed, yet every case is expected to stop at attempt 1.
        client.SetRetries(3);
        auto result = client.Run(c.url);
        ASSERT_TRUE(result.ErrorMessage()) << c.url;
        EXPECT_THAT(*result.ErrorMessage(), StartsWith("Unexpected error: ")) << c.url;
        EXPECT_THAT(*result.ErrorMessage(), HasSubstr(c.message + " (attempt 1/3).")) << c.url;
        EXPECT_EQ(result.AttemptCount(), 1) << c.url;
        EXPECT_FALSE(result.StatusCode()) << c.url;
        EXPECT_FALSE(result.BodyBytes()) << c.url;
        EXPECT_FALSE(result.IsSuccess()) << c.url;
    }
}

// Only 5xx statuses are retried, and the result describes the attempt that ended the fetch.
TEST_F(WgetClientFetch, RetriesFiveHundredsOnlyAndReportsTheEndingAttempt) {
    struct Case {
        const char* name;
        std::vector<int> statuses;
        int retries;
        int attempts;
        std::optional<int> status;
        std::optional<std::string> message;
    };
    // Traced: three503 uses all 3 attempts and keeps 503; 503Then200 succeeds on attempt 2 with no
    // message; 404Once and 503Then404 stop at the first 404; Retries -5 acts as 1; Retries 0
    // reports one attempt but sends nothing and has no status; 418 has no reason name, so the
    // number is repeated; a 302 without Location is an error, not followed.
    const Case cases[] = {
        {"three503", {503, 503, 503}, 3, 3, 503, "HTTP status 503 (ServiceUnavailable)"},
        {"503Then200", {503, 200}, 3, 2, 200, std::nullopt},
        {"404Once", {404}, 3, 1, 404, "HTTP status 404 (NotFound)"},
        {"503Then404", {503, 404}, 3, 2, 404, "HTTP status 404 (NotFound)"},
        {"negativeRetriesIsOne", {503}, -5, 1, 503, "HTTP status 503 (ServiceUnavailable)"},
        {"zeroRetriesTriesNothing", {200}, 0, 1, std::nullopt, std::nullopt},
        {"unnamedStatus", {418}, 2, 1, 418, "HTTP status 418 (418)"},
        {"redirectWithoutLocation", {302}, 2, 1, 302, "HTTP status 302 (Found)"},
    };
    // Each case gets its own path and status sequence, all registered before Start.
    for (const auto& c : cases) ServeStatuses(std::string("/") + c.name, c.statuses);
    server.Start();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WgetClient client;
        client.SetRetries(c.retries);
        auto result = client.Run(server.Url(std::string("/") + c.name));
        EXPECT_EQ(result.AttemptCount(), c.attempts);
        // With Retries 0 the server sees no request even though AttemptCount is 1.
        EXPECT_EQ(server.RequestCount(std::string("/") + c.name),
                  static_cast<std::size_t>(c.retries == 0 ? 0 : c.attempts));
        EXPECT_EQ(result.StatusCode(), c.status);
        EXPECT_EQ(result.ErrorMessage(), c.message);
        // Only a final 200 counts as success, and its body from ServeStatuses reads "status 200".
        bool success = c.status && *c.status == 200;
        EXPECT_EQ(result.IsSuccess(), success);
        if (success) {
            EXPECT_EQ(result.BodyText(), "status 200");
        }
    }
}

// A 404 body is kept as text rather than dropped, and results held in memory have no OutputPath.
TEST_F(WgetClientFetch, MemoryModeKeepsErrorPagesAndDecodesUtf8) {
    server.Server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<html><body>Gone fishing</body></html>", "text/html");
    });
    // A byte-order mark, a lone 0xFF byte that is not UTF-8, and é in UTF-8, served under a
    // Latin-1 charset.
    const std::string raw = "\xEF\xBB\xBFok \xFF end \xC3\xA9";
    server.Server().Get("/mixed", [raw](const httplib::Request&, httplib::Response& res) {
        res.set_content(raw, "text/plain; charset=iso-8859-1");
    });
    server.Start();
    WgetClient client;

    auto missing = client.Run(server.Url("/missing"));
    EXPECT_FALSE(missing.IsSuccess());
    EXPECT_EQ(missing.BodyText(), "<html><body>Gone fishing</body></html>");
    EXPECT_FALSE(missing.OutputPath());

    // The blank fourth argument still yields a result held in memory.
    auto mixed = client.Run(server.Url("/mixed"), std::nullopt, std::nullopt, std::string(" "));
    ASSERT_TRUE(mixed.IsSuccess());
    ASSERT_TRUE(mixed.BodyBytes());
    // BodyBytes is the payload byte for byte, while BodyText ignores the declared charset: é stays
    // as its two UTF-8 bytes instead of being read as two Latin-1 characters.
    EXPECT_EQ(std::string(mixed.BodyBytes()->begin(), mixed.BodyBytes()->end()), raw);
    // The byte-order mark stays; the stray byte becomes U+FFFD.
    EXPECT_EQ(mixed.BodyText(), "\xEF\xBB\xBFok \xEF\xBF\xBD end \xC3\xA9");
    EXPECT_FALSE(mixed.OutputPath());
    EXPECT_EQ(mixed.AttemptCount(), 1);
}

// The handler echoes the request target, so the body shows the address exactly as sent.
TEST_F(WgetClientFetch, AddressesAreTrimmedAndEscaped) {
    server.Server().Get(".*", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.target, "text/plain");
    });
    server.Start();
    WgetClient client;
    // The leading blank and tab and the trailing blank and newline are trimmed; spaces in path and
    // query become %20, ü becomes %C3%BC, and the %20 already present is not escaped a second
    // time.
    auto result = client.Run(" \t" + server.Url("/a b/\xC3\xBC%20c?q=x y") + " \n");
    ASSERT_TRUE(result.IsSuccess()) << result.ErrorMessage().value_or("");
    EXPECT_EQ(result.BodyText(), "/a%20b/%C3%BC%20c?q=x%20y");
}

// Each of the two attempts against the silent server runs out its 1-second limit, so the timeout
// message names attempt 2/2 and there is no status.
TEST_F(WgetClientFetch, TimeLimitEndsEveryAttempt) {
    qv::test::SilentServer silent;
    WgetClient client(1);
    client.SetRetries(2);
    auto started = std::chrono::steady_clock::now();
    std::optional<WgetResult> result;
    // RunWithDeadline caps the whole run at 30 seconds, so a hang fails the test instead of
    // stalling it.
    qv::test::RunWithDeadline(std::chrono::seconds(30),
                              [&] { result = client.Run(silent.Url("/never")); });
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result->ErrorMessage(), "Request timeout or was cancelled internally (attempt 2/2).");
    EXPECT_FALSE(result->StatusCode());
    EXPECT_EQ(result->AttemptCount(), 2);
    // Generous bounds: both attempts waited for their limit, neither hung.
    EXPECT_GE(took, std::chrono::milliseconds(1500));
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(WgetClientFetch, TimeOutAfterAStatusKeepsTheStatus) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    server.Server().Get("/flaky", [this, calls](const httplib::Request&, httplib::Response& res) {
        // fetch_add returns the old count, so only the first request gets 503; later ones wait up
        // to 10 seconds for the server to stop, far past the client's 1-second limit.
        if (calls->fetch_add(1) == 0) {
            res.status = 503;
            return;
        }
        server.WaitForStop(std::chrono::seconds(10));
        res.set_content("late", "text/plain");
    });
    server.Start();
    WgetClient client(1);
    client.SetRetries(2);
    auto result = client.Run(server.Url("/flaky"));
    EXPECT_EQ(result.StatusCode(), 503);
    EXPECT_EQ(result.ErrorMessage(), "Request timeout or was cancelled internally (attempt 2/2).");
}

// The limit covers the wait for the headers; a body that keeps coming at a
// steady pace may take several times as long. The limit is a few seconds, so
// that a server thread held up on a loaded machine does not pass it between
// two pieces.
TEST_F(WgetClientFetch, SlowBodyOutlastsTheTimeLimit) {
    // 30 pieces of 2048 bytes with 300 ms between them: 29 gaps add up to about 8.7 seconds, yet
    // each gap is far under the 3-second limit.
    constexpr std::size_t kChunk = 2048, kChunks = 30;
    constexpr auto kLimit = std::chrono::seconds(3);
    server.Server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
                // Ends the stream once 61440 bytes have gone out.
                if (offset >= kChunk * kChunks) {
                    sink.done();
                    return true;
                }
                // No pause before the first piece, so the headers arrive at once.
                if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
                // Each piece is a single letter, one further along for every 2048 bytes of offset,
                // so the expected body can be rebuilt below.
                std::string chunk(kChunk, static_cast<char>('a' + offset / kChunk));
                return sink.write(chunk.data(), chunk.size());
            });
    });
    server.Start();
    WgetClient client(static_cast<std::int32_t>(kLimit.count()));
    auto started = std::chrono::steady_clock::now();
    auto result = client.Run(server.Url("/slow"));
    ASSERT_TRUE(result.IsSuccess()) << result.ErrorMessage().value_or("");
    std::string expected;
    for (std::size_t i = 0; i < kChunks; ++i)
        expected += std::string(kChunk, static_cast<char>('a' + i));
    EXPECT_EQ(result.BodyText(), expected);
    // At least 6 seconds: the fetch outlived twice the limit and still succeeded.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2 * kLimit)
        << "the body came in less than twice the time limit";
}

// The server announces 100 bytes, sends 7 and waits; with a 1-second limit the single attempt ends
// with the slow-body message, keeps the 200 status and is not a success.
TEST_F(WgetClientFetch, StalledBodyEndsTheAttempt) {
    server.Server().Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(100, "application/octet-stream",
                                 [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                     sink.write("partial", 7);
                                     server.WaitForStop(std::chrono::seconds(20));
                                     // Returning false tells httplib the provider failed, once the
                                     // wait for the server's stop is over.
                                     return false;
                                 });
    });
    server.Start();
    WgetClient client(1);
    auto result = client.Run(server.Url("/stall"));
    EXPECT_EQ(result.ErrorMessage(),
              "The response body arrived too slowly: less than 1 KiB in 1 second (attempt 1/1).");
    EXPECT_EQ(result.StatusCode(), 200);
    EXPECT_FALSE(result.IsSuccess());
}

// Transport failures are retried up to Retries, unlike the unexpected errors above.
TEST_F(WgetClientFetch, TransportFailuresAreRetried) {
    int closedPort;
    {
        qv::test::SilentServer probe;
        closedPort = probe.Port();
    }
    WgetClient client(5);
    client.SetRetries(2);
    auto result = client.Run("http://127.0.0.1:" + std::to_string(closedPort) + "/");
    ASSERT_TRUE(result.ErrorMessage());
    EXPECT_THAT(*result.ErrorMessage(), StartsWith("HttpRequestException: "));
    EXPECT_THAT(*result.ErrorMessage(), HasSubstr("(attempt 2/2)."));
    EXPECT_EQ(result.AttemptCount(), 2);
}

// A body cut short in memory mode is retried: two requests reach the server, the 200 status stays,
// and no partial BodyBytes are kept.
TEST_F(WgetClientFetch, CutBodyInMemoryModeIsRetried) {
    ServeCutBody("/cut", 64 * 1024);
    server.Start();
    WgetClient client;
    client.SetRetries(2);
    auto result = client.Run(server.Url("/cut"));
    ASSERT_TRUE(result.ErrorMessage());
    EXPECT_THAT(*result.ErrorMessage(), StartsWith("HttpRequestException: "));
    EXPECT_THAT(*result.ErrorMessage(), HasSubstr("(attempt 2/2)."));
    EXPECT_EQ(server.RequestCount("/cut"), 2u);
    EXPECT_EQ(result.StatusCode(), 200);
    EXPECT_FALSE(result.BodyBytes());
}

// A token stopped before Run makes it throw OperationCanceledError without sending a request,
// unlike cancellation during an attempt, which returns a result.
TEST_F(WgetClientFetch, CancellationBeforeAnAttemptIsRaised) {
    ServeStatuses("/ok", {200});
    server.Start();
    std::stop_source source;
    source.request_stop();
    WgetClient client;
    EXPECT_THROW(
        client.Run(server.Url("/ok"), std::nullopt, std::nullopt, std::nullopt, source.get_token()),
        base::OperationCanceledError);
    EXPECT_EQ(server.RequestCount("/ok"), 0u);
}

TEST_F(WgetClientFetch, CancellationDuringAnAttemptEndsTheFetch) {
    // The server cancels once the request has reached it, so the attempt is under way.
    std::stop_source source;
    // request_stop is called from the server thread once the request has arrived.
    server.Server().Get("/hang", [this, &source](const httplib::Request&, httplib::Response& res) {
        source.request_stop();
        server.WaitForStop(std::chrono::seconds(20));
        res.status = 200;
    });
    server.Start();
    // With a 20-second limit the cancellation comes first; with 3 attempts allowed the result
    // still shows one, so a cancelled attempt is not retried.
    WgetClient client(20);
    client.SetRetries(3);
    auto result = client.Run(server.Url("/hang"), std::nullopt, std::nullopt, std::nullopt,
                             source.get_token());
    EXPECT_EQ(result.ErrorMessage(),
              "Unexpected error: The operation was canceled. (attempt 1/3).");
    EXPECT_EQ(result.AttemptCount(), 1);
}

// ScopedEnv points http_proxy and ALL_PROXY at port 1 for the test's scope; success shows the
// request went straight to the server.
TEST_F(WgetClientFetch, ProxySettingsOfTheEnvironmentAreIgnored) {
    ServeStatuses("/direct", {200});
    server.Start();
    qv::test::ScopedEnv http("http_proxy", "http://127.0.0.1:1");
    qv::test::ScopedEnv all("ALL_PROXY", "http://127.0.0.1:1");
    WgetClient client(5);
    auto result = client.Run(server.Url("/direct"));
    EXPECT_TRUE(result.IsSuccess()) << result.ErrorMessage().value_or("");
}

// Wget::Run follows ten redirects, more than the 5 a default WgetClient reports, and an eleventh
// ends the fetch as a 302 error.
TEST_F(WgetClientFetch, OneShotFetchFollowsTenRedirects) {
    server.Server().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // /hop/n redirects to /hop/n-1 and /hop/0 answers, so /hop/10 takes exactly ten redirects.
        int n = std::stoi(req.matches[1]);
        if (n == 0) {
            res.set_content("arrived", "text/plain");
        } else {
            res.set_redirect("/hop/" + std::to_string(n - 1));
        }
    });
    server.Start();
    auto ten = Wget::Run(server.Url("/hop/10"));
    EXPECT_TRUE(ten.IsSuccess()) << ten.ErrorMessage().value_or("");
    EXPECT_EQ(ten.BodyText(), "arrived");
    auto eleven = Wget::Run(server.Url("/hop/11"));
    EXPECT_EQ(eleven.ErrorMessage(), "HTTP status 302 (Found)");
}

}  // namespace
}  // namespace qv::platform
