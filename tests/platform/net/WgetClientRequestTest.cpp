/*
 * Tests that WgetClient::Run shapes requests as expected: which of the caller's headers reach the
 * server, how a body turns a request into a POST and picks its content type, which content codings
 * are decoded into memory and into a file, how redirects are followed, and how cookies and
 * credentials are handled across servers. Each test registers handlers on the fixture's server
 * before server.Start(), then runs a client and reads either the echoed response body or the
 * server's request log. SentHeader and SentHeaderCount index that log from zero, in the order
 * requests arrived, across every client a test runs.
 */
#include "platform/net/WgetClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "HttpTestServer.h"
#include "base/ArgumentError.h"
#include "support/ContentCoding.h"

namespace qv::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class WgetClientRequest : public qv::test::HttpTest {
  protected:
    // Answers with the request as text: method, then "name: value" lines
    // sorted by name, then an empty line and the body.
    void ServeEcho(const std::string& path) {
        // One lambda serves both GET and POST, so the first line of the echo shows which method
        // reached the path.
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            std::string text = req.method + "\n";
            for (const auto& [name, value] : req.headers) {
                // These four entries describe the connection rather than anything the client sent,
                // so leaving them out keeps the echo limited to what the client put on the wire.
                if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
                    name != "LOCAL_PORT") {
                    text += name + ": " + value + "\n";
                }
            }
            // The blank line splits headers from the body, so tests match a sent body with
            // EndsWith("\n\n" + body), and a request with no body ends in "\n\n".
            text += "\n" + req.body;
            res.set_content(text, "application/octet-stream");
        };
        server.Server().Get(path, echo);
        server.Server().Post(path, echo);
    }

    // The first request header of that name (case-insensitive) seen by the server.
    std::optional<std::string> SentHeader(std::size_t request, const std::string& name) const {
        auto requests = server.Requests();
        // An index past the log gives nullopt rather than throwing.
        if (request >= requests.size()) return std::nullopt;
        auto it = requests[request].headers.find(name);
        if (it == requests[request].headers.end()) return std::nullopt;
        return it->second;
    }

    std::size_t SentHeaderCount(std::size_t request, const std::string& name) const {
        auto requests = server.Requests();
        // This counts every entry of the name, so a test can check that a header went out exactly
        // once; an index past the log gives 0.
        return request < requests.size() ? requests[request].headers.count(name) : 0;
    }
};

TEST_F(WgetClientRequest, SendsOnlyTheCallersHeadersAndTheProtocolsOwn) {
    ServeEcho("/echo");
    server.Start();
    WgetClient client;
    // The map mixes plain headers with an empty value, names tied to a body or computed by the
    // protocol, a name holding a space and a value holding CR LF; of all these, only X-Custom and
    // Referer are checked as arriving.
    base::HeaderMap headers{{"X-Custom", "one"},      {"Referer", "http://example.test/"},
                            {"X-Empty", ""},          {"Content-Type", "application/json"},
                            {"post-data", "ignored"}, {"Content-Length", "12"},
                            {"Bad Name", "dropped"},  {"X-Injected", "a\r\nX-Evil: 1"}};
    auto result = client.Run(server.Url("/echo"), headers);
    ASSERT_TRUE(result.IsSuccess()) << result.ErrorMessage().value_or("");
    EXPECT_EQ(SentHeader(0, "X-Custom"), "one");
    EXPECT_EQ(SentHeader(0, "Referer"), "http://example.test/");
    EXPECT_THAT(SentHeader(0, "Accept-Encoding").value_or(""), HasSubstr("gzip"));
    // X-Evil being absent shows the CR LF in X-Injected's value did not split into a second header
    // line; User-Agent, Accept and Expect show the client adds none of its own.
    for (const char* absent : {"Content-Type", "post-data", "Content-Length", "Bad Name",
                               "X-Injected", "X-Evil", "User-Agent", "Accept", "Expect"}) {
        EXPECT_FALSE(SentHeader(0, absent)) << absent;
    }
    // With no body argument the request goes out as a GET.
    EXPECT_THAT(*result.BodyText(), StartsWith("GET\n"));
}

TEST_F(WgetClientRequest, PostBodyAndItsContentType) {
    ServeEcho("/form");
    server.Start();
    struct Case {
        const char* name;
        base::HeaderMap headers;
        std::string contentType;
    };
    // The Content-Type key is matched whatever its case, and an empty value falls back to the
    // default rather than sending an empty type.
    const Case cases[] = {
        {"default", {}, "text/plain; charset=utf-8"},
        {"fromMap",
         {{"content-TYPE", "application/x-www-form-urlencoded"}, {"Post-Data", "a=1"}},
         "application/x-www-form-urlencoded"},
        {"emptyKeepsDefault", {{"Content-Type", ""}}, "text/plain; charset=utf-8"},
    };
    WgetClient client;
    // The server keeps every request across the loop, so this index picks out the entry that
    // belongs to the current case.
    std::size_t request = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Non-ASCII bytes and a trailing space must come back unchanged after the echo's blank
        // line.
        const std::string body = "a=1&b=\xC3\xA9 ";
        auto result = client.Run(server.Url("/form"), c.headers, body);
        ASSERT_TRUE(result.IsSuccess()) << result.ErrorMessage().value_or("");
        EXPECT_EQ(SentHeader(request, "Content-Type"), c.contentType);
        EXPECT_FALSE(SentHeader(request, "post-data"));
        EXPECT_FALSE(SentHeader(request, "Expect"));
        EXPECT_THAT(*result.BodyText(), StartsWith("POST\n"));
        EXPECT_THAT(*result.BodyText(), ::testing::EndsWith("\n\n" + body));
        ++request;
    }
    // An empty body is a GET.
    auto get = client.Run(server.Url("/form"), std::nullopt, std::string());
    EXPECT_THAT(*get.BodyText(), StartsWith("GET\n"));
}

TEST_F(WgetClientRequest, DecodesEveryAcceptedContentCoding) {
    std::string plain;
    // Each line takes 11 to 14 bytes, so the text is about 27 KB of repetitive data that
    // compresses well.
    for (int i = 0; i < 2000; ++i) plain += "line " + std::to_string(i) + " \xE2\x82\xAC\n";
    struct Case {
        const char* coding;
        std::string encoded;
    };
    // "br" is in WgetClientBrotliTest.cpp: the Windows curl decodes no brotli.
    const Case cases[] = {{"gzip", qv::test::GzipEncode(plain)},
                          {"deflate", qv::test::DeflateEncode(plain)}};
    // The handler captures the case by reference; the cases array outlives every request made in
    // this test.
    for (const auto& c : cases) {
        // Sent as an opaque type so the server does not compress again.
        server.Server().Get(std::string("/") + c.coding,
                            [&c](const httplib::Request&, httplib::Response& res) {
                                res.set_header("Content-Encoding", c.coding);
                                res.set_content(c.encoded, "application/octet-stream");
                            });
    }
    server.Start();
    WgetClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coding);
        // Each coding is fetched twice, once into memory and once saved to a file under dir, and
        // both results must equal the plain text.
        auto memory = client.Run(server.Url(std::string("/") + c.coding));
        ASSERT_TRUE(memory.IsSuccess()) << memory.ErrorMessage().value_or("");
        EXPECT_EQ(memory.BodyText(), plain);
        auto path = dir / (std::string(c.coding) + ".txt");
        auto file = client.Run(server.Url(std::string("/") + c.coding), std::nullopt, std::nullopt,
                               path.string());
        ASSERT_TRUE(file.IsSuccess()) << file.ErrorMessage().value_or("");
        EXPECT_EQ(ReadFile(path), plain);
    }
    // Four requests are logged here (two codings, memory and file), and each must advertise both
    // codings.
    for (std::size_t i = 0; i < server.Requests().size(); ++i) {
        auto accepted = SentHeader(i, "Accept-Encoding").value_or("");
        for (const char* coding : {"gzip", "deflate"}) {
            EXPECT_THAT(accepted, HasSubstr(coding));
        }
    }
}

TEST_F(WgetClientRequest, RedirectsFollowTheUsualRules) {
    ServeEcho("/echo");
    // /chain/n needs n+1 redirects to reach /echo: /chain/2 goes to /chain/1, then /chain/0, then
    // /echo, which is 3 hops and fits a limit of 3, while /chain/3 needs 4 and stops with the last
    // 302.
    server.Server().Get(R"(/chain/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        int n = std::stoi(req.matches[1]);
        res.set_redirect(n == 0 ? "/echo" : "/chain/" + std::to_string(n - 1));
    });
    // The relative Location "../echo" resolves against /moved/N to /echo for every status.
    for (int status : {301, 302, 303, 307, 308}) {
        auto handler = [status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_header("Location", "../echo");
        };
        server.Server().Get("/moved/" + std::to_string(status), handler);
        server.Server().Post("/moved/" + std::to_string(status), handler);
    }
    server.Start();

    struct Case {
        const char* name;
        bool follow;
        int maxRedirects;
        std::string path;
        std::optional<std::string> post;
        std::optional<std::string> message;  // absent: success
        std::string method;                  // method that reached /echo
    };
    const Case cases[] = {
        {"followingOff301", false, 5, "/moved/301", std::nullopt, "HTTP status 301 (Moved)", ""},
        {"followingOff307", false, 5, "/moved/307", std::nullopt,
         "HTTP status 307 (RedirectKeepVerb)", ""},
        {"chainAtLimit", true, 3, "/chain/2", std::nullopt, std::nullopt, "GET"},
        {"chainOverLimit", true, 3, "/chain/3", std::nullopt, "HTTP status 302 (Found)", ""},
        {"get303", true, 5, "/moved/303", std::nullopt, std::nullopt, "GET"},
        {"post301BecomesGet", true, 5, "/moved/301", "x=1", std::nullopt, "GET"},
        {"post302BecomesGet", true, 5, "/moved/302", "x=1", std::nullopt, "GET"},
        {"post303BecomesGet", true, 5, "/moved/303", "x=1", std::nullopt, "GET"},
        {"post307StaysPost", true, 5, "/moved/307", "x=1", std::nullopt, "POST"},
        {"post308StaysPost", true, 5, "/moved/308", "x=1", std::nullopt, "POST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WgetClient client(30, c.follow, c.maxRedirects);
        // Retries are allowed, yet AttemptCount must be 1: neither a refused redirect status nor a
        // success is tried again.
        client.SetRetries(2);
        auto result = client.Run(server.Url(c.path), std::nullopt, c.post);
        EXPECT_EQ(result.ErrorMessage(), c.message);
        EXPECT_EQ(result.AttemptCount(), 1);
        if (c.message) continue;
        ASSERT_TRUE(result.BodyText());
        EXPECT_THAT(*result.BodyText(), StartsWith(c.method + "\n"));
        // A POST kept through 307 or 308 resends its body; one turned into a GET drops both the
        // body and its Content-Type.
        if (c.method == "POST") {
            EXPECT_THAT(*result.BodyText(), ::testing::EndsWith("\n\n" + *c.post));
        } else {
            EXPECT_THAT(*result.BodyText(), ::testing::EndsWith("\n\n"));
            EXPECT_THAT(*result.BodyText(), ::testing::Not(HasSubstr("Content-Type")));
        }
    }
}

TEST_F(WgetClientRequest, RedirectToAnotherSchemeIsRefused) {
    server.Server().Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/passwd");
    });
    server.Start();
    WgetClient client;
    client.SetRetries(3);
    auto result = client.Run(server.Url("/to-file"));
    // The message reports attempt 1 of 3 and the server logs one request, so the refused scheme is
    // not retried.
    EXPECT_EQ(result.ErrorMessage(),
              "Unexpected error: The 'file' scheme is not supported. (attempt 1/3).");
    EXPECT_FALSE(result.BodyBytes());
    EXPECT_EQ(server.RequestCount("/to-file"), 1u);
}

// The second server has its own port, so the redirect crosses to another origin; Authorization and
// Cookie must stop at the first server while X-Kept follows.
TEST_F(WgetClientRequest, CredentialsStayWithTheirServer) {
    qv::test::LoopbackServer other;
    other.Server().Get("/landing", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("landed", "text/plain");
    });
    other.Start();
    std::string landing = other.Url("/landing");
    server.Server().Get("/away", [landing](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(landing);
    });
    server.Start();
    const base::HeaderMap headers{
        {"Authorization", "Bearer secret"}, {"Cookie", "mine=1"}, {"X-Kept", "1"}};
    for (bool cookies : {false, true}) {
        SCOPED_TRACE(cookies ? "with a jar" : "without a jar");
        // The fourth constructor argument is the one the cookie test sets to get a jar; stripping
        // must hold either way.
        WgetClient client(30, true, 5, cookies);
        auto result = client.Run(server.Url("/away"), headers);
        ASSERT_TRUE(result.IsSuccess()) << result.ErrorMessage().value_or("");
        // back() is the request made by this pass of the loop, since the log spans both passes.
        auto first = server.Requests().back();
        EXPECT_EQ(first.headers.count("Authorization"), 1u);
        EXPECT_EQ(first.headers.count("Cookie"), 1u);
        auto seen = other.Requests().back();
        EXPECT_FALSE(seen.headers.count("Authorization"));
        EXPECT_FALSE(seen.headers.count("Cookie"));
        EXPECT_TRUE(seen.headers.count("X-Kept"));
    }
}

TEST_F(WgetClientRequest, CookiesCarryOverWithinOneClient) {
    ServeEcho("/echo");
    server.Server().Get("/login", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "sid=abc123; Path=/");
        res.set_content("welcome", "text/plain");
    });
    server.Server().Get("/bounce", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "hop=1; Path=/");
        res.set_redirect("/echo");
    });
    server.Start();

    WgetClient jar(30, true, 5, true);
    ASSERT_TRUE(jar.Run(server.Url("/login")).IsSuccess());
    // The sid cookie set by /login is sent on the next request of the same client.
    EXPECT_THAT(*jar.Run(server.Url("/echo")).BodyText(), HasSubstr("Cookie: sid=abc123\n"));
    // A cookie set by a redirect goes along to its target.
    EXPECT_THAT(*jar.Run(server.Url("/bounce")).BodyText(), HasSubstr("hop=1"));
    ASSERT_NE(jar.CookieContainer(), nullptr);
    // The jar holds sid and hop.
    EXPECT_EQ(jar.CookieContainer()->List().size(), 2u);

    jar.ClearCookies();
    EXPECT_EQ(jar.CookieContainer()->List().size(), 0u);
    // After ClearCookies no Cookie header goes out at all.
    EXPECT_THAT(*jar.Run(server.Url("/echo")).BodyText(), ::testing::Not(HasSubstr("Cookie")));

    jar.SetCookie(server.Url("/anything"), "token", "t-1");
    EXPECT_THAT(*jar.Run(server.Url("/echo")).BodyText(), HasSubstr("Cookie: token=t-1\n"));
    // The caller's Cookie header joins the jar's in the one Cookie line a request may carry.
    auto joined = jar.Run(server.Url("/echo"), base::HeaderMap{{"Cookie", "mine=1"}});
    ASSERT_TRUE(joined.IsSuccess());
    // The last index in the log is the request just made.
    EXPECT_EQ(SentHeaderCount(server.Requests().size() - 1, "Cookie"), 1u);
    EXPECT_THAT(*joined.BodyText(), HasSubstr("token=t-1"));
    EXPECT_THAT(*joined.BodyText(), HasSubstr("mine=1"));
    // An empty name, a name with a space and a value with a semicolon are each rejected by
    // throwing ArgumentError.
    EXPECT_THROW(jar.SetCookie(server.Url("/"), "", "x"), base::ArgumentError);
    EXPECT_THROW(jar.SetCookie(server.Url("/"), "bad name", "x"), base::ArgumentError);
    EXPECT_THROW(jar.SetCookie(server.Url("/"), "n", "a;b"), base::ArgumentError);
    // A relative URL or no URL is ignored without throwing, so the jar still holds only token.
    jar.SetCookie(std::string("not/absolute"), "ignored", "1");
    jar.SetCookie(std::nullopt, "ignored", "1");
    EXPECT_EQ(jar.CookieContainer()->List().size(), 1u);

    // Without cookies: nothing is kept, and the caller's Cookie header goes out as it is.
    WgetClient plain;
    // Without a jar, SetCookie does not check its arguments and ClearCookies does nothing.
    plain.SetCookie(server.Url("/"), "", "refused only by a jar");
    plain.ClearCookies();
    ASSERT_TRUE(plain.Run(server.Url("/login")).IsSuccess());
    auto echoed = plain.Run(server.Url("/echo"), base::HeaderMap{{"Cookie", "mine=1"}});
    EXPECT_THAT(*echoed.BodyText(), HasSubstr("Cookie: mine=1\n"));
    // The sid cookie from /login was not kept, because this client has no jar.
    EXPECT_THAT(*echoed.BodyText(), ::testing::Not(HasSubstr("sid=")));
}

}  // namespace
}  // namespace qv::platform
