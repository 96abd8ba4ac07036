#include "platform/net/CookieJar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HttpTestServer.h"
#include "base/ArgumentError.h"
#include "platform/net/WgetClient.h"

namespace qv::platform {
namespace {

// Names of the cookies held, in the jar's order (oldest first within a domain).
std::vector<std::string> Held(const WgetClient& client) {
    std::vector<std::string> names;
    for (const auto& cookie : client.CookieContainer()->List()) names.push_back(cookie.Name);
    return names;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A publisher that sets cookies: "/set/<first>/<count>" sets cookies
// c<first> to c<first + count - 1>, each with the value "v";
// "/dir/set/<name>/<attributes>" one cookie "<name>=v<attributes>";
// "/set-one/<name>/<value size>" one cookie of that name whose value is that
// many letters.
class CookieJarBounds : public qv::test::HttpTest {
  protected:
    CookieJarBounds() {
        server.Server().Get(
            R"(/set/(\d+)/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
                const int first = std::stoi(req.matches[1]);
                const int count = std::stoi(req.matches[2]);
                for (int i = first; i < first + count; ++i) {
                    res.set_header("Set-Cookie", "c" + std::to_string(i) + "=v; Path=/");
                }
                res.set_content("set", "text/plain");
            });
        server.Server().Get(
            R"(/set-one/(\w+)/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
                res.set_header("Set-Cookie", std::string(req.matches[1]) + "=" +
                                                 std::string(std::stoul(req.matches[2]), 'x'));
                res.set_content("set", "text/plain");
            });
        // Without a Path attribute: the cookies take the path /dir.
        server.Server().Get(
            R"(/dir/set/(\w+)/(.*))", [](const httplib::Request& req, httplib::Response& res) {
                res.set_header("Set-Cookie",
                               std::string(req.matches[1]) + "=v" + std::string(req.matches[2]));
                res.set_content("set", "text/plain");
            });
        server.Start();
    }

    // Sets cookies c0 to c<count - 1> through responses of at most 45 each
    // (libcurl takes no more than 50 from one response).
    void SetThroughResponses(WgetClient& client, int count) {
        for (int first = 0; first < count; first += 45) {
            const int take = std::min(45, count - first);
            auto result = client.Run(
                server.Url("/set/" + std::to_string(first) + "/" + std::to_string(take)));
            ASSERT_TRUE(result.IsSuccess()) << result.ErrorMessage().value_or("");
        }
    }
};

// The bounds on the number of cookies: at a bound every cookie stays; one
// more and the oldest of the domain that holds the most goes.
TEST_F(CookieJarBounds, CountsHoldAtTheirBoundsAndTheOldestGoesPastThem) {
    static_assert(CookieJar::kMaxCookiesPerDomain == 180 && CookieJar::kMaxCookies == 3000);
    struct Case {
        const char* bound;
        bool responses;  // else SetCookie on several hosts
        int count;       // cookies set
        std::size_t held;
        const char* gone;  // the cookie evicted; null when none
    };
    for (const Case& c : {
             Case{"kMaxCookiesPerDomain", true, 180, 180, nullptr},
             Case{"kMaxCookiesPerDomain", true, 181, 180, "c0"},
             Case{"kMaxCookies", false, 3000, 3000, nullptr},
             Case{"kMaxCookies", false, 3001, 3000, "h0-0"},
         }) {
        SCOPED_TRACE(std::string(c.bound) + ", " + std::to_string(c.count) + " cookies");
        WgetClient client(30, true, 5, /*enableCookies=*/true);
        std::string newest;
        if (c.responses) {
            SetThroughResponses(client, c.count);
            newest = "c" + std::to_string(c.count - 1);
        } else {
            // h0.test holds 180, the most; h1.test to h16.test 170 each; the
            // rest on h17.test.
            for (int i = 0; i < c.count; ++i) {
                const int host = i < 180 ? 0 : std::min(1 + (i - 180) / 170, 17);
                const int n = host == 0 ? i : i - 180 - 170 * (host - 1);
                newest = "h" + std::to_string(host) + "-" + std::to_string(n);
                client.SetCookie("http://h" + std::to_string(host) + ".test/", newest, "v");
            }
        }
        const auto held = Held(client);
        EXPECT_EQ(held.size(), c.held) << "the jar passed " << c.bound;
        EXPECT_TRUE(Holds(held, newest)) << "the newest cookie " << newest << " was not kept";
        if (c.gone != nullptr) {
            EXPECT_FALSE(Holds(held, c.gone)) << "the oldest cookie " << c.gone << " was kept";
        }
    }
}

// A cookie's name and value together may take kMaxCookieBytes: a response
// that sets a larger one sets nothing, and SetCookie refuses it with the
// bound in its message.
TEST_F(CookieJarBounds, SizeHoldsAtItsBound) {
    static_assert(CookieJar::kMaxCookieBytes == 4096);
    struct Case {
        const char* name;
        std::size_t valueBytes;
        bool kept;
    };
    for (const Case& c : {Case{"ab", 4094, true}, Case{"abc", 4094, false}}) {
        const std::size_t bytes = std::string(c.name).size() + c.valueBytes;
        SCOPED_TRACE("kMaxCookieBytes, a cookie of " + std::to_string(bytes) + " bytes");
        WgetClient fromResponse(30, true, 5, /*enableCookies=*/true);
        ASSERT_TRUE(fromResponse
                        .Run(server.Url("/set-one/" + std::string(c.name) + "/" +
                                        std::to_string(c.valueBytes)))
                        .IsSuccess());
        EXPECT_EQ(Held(fromResponse),
                  c.kept ? std::vector<std::string>{c.name} : std::vector<std::string>{});

        WgetClient bySetCookie(30, true, 5, /*enableCookies=*/true);
        const std::string value(c.valueBytes, 'x');
        if (c.kept) {
            bySetCookie.SetCookie(server.Url("/"), c.name, value);
            EXPECT_EQ(Held(bySetCookie), std::vector<std::string>{c.name});
        } else {
            try {
                bySetCookie.SetCookie(server.Url("/"), c.name, value);
                ADD_FAILURE() << "a cookie past kMaxCookieBytes was accepted";
            } catch (const base::ArgumentError& e) {
                EXPECT_STREQ(e.what(),
                             "The cookie 'abc' is larger than 4096 bytes (name and value).");
            }
            EXPECT_TRUE(Held(bySetCookie).empty());
        }
    }
}

// A cookie set again keeps its place and its count, one deleted frees its
// place, and a cookie without a Path attribute is told by the path it
// takes: past the bound it is still the oldest that goes.
TEST_F(CookieJarBounds, CookiesSetAgainOrDeletedAreCountedOnce) {
    WgetClient client(30, true, 5, /*enableCookies=*/true);
    auto set = [&](const std::string& name, const std::string& attributes = "") {
        auto result = client.Run(server.Url("/dir/set/" + name + "/" + attributes));
        ASSERT_TRUE(result.IsSuccess()) << result.ErrorMessage().value_or("");
    };
    for (int i = 0; i < 180; ++i) set("c" + std::to_string(i));
    set("c0");                 // set again: still 180
    set("c1", "; Max-Age=0");  // deleted: 179
    set("c180");
    EXPECT_EQ(Held(client).size(), 180u) << "kMaxCookiesPerDomain";
    EXPECT_TRUE(Holds(Held(client), "c0"));
    set("c181");
    const auto held = Held(client);
    EXPECT_EQ(held.size(), 180u) << "kMaxCookiesPerDomain";
    EXPECT_FALSE(Holds(held, "c0")) << "the oldest cookie was kept";
    EXPECT_FALSE(Holds(held, "c1")) << "the deleted cookie came back";
    EXPECT_TRUE(Holds(held, "c2"));
    EXPECT_TRUE(Holds(held, "c181"));
}

// A cookie evicted is not sent any more: libcurl sends the oldest cookies
// first, so c0 would lead the next request's Cookie line.
TEST_F(CookieJarBounds, EvictedCookiesAreNotSent) {
    WgetClient client(30, true, 5, /*enableCookies=*/true);
    SetThroughResponses(client, 181);
    ASSERT_TRUE(client.Run(server.Url("/set/1000/0")).IsSuccess());
    const auto sent = server.Requests().back().headers;
    ASSERT_EQ(sent.count("Cookie"), 1u);
    const std::string cookies = "; " + sent.find("Cookie")->second + ";";
    EXPECT_EQ(cookies.find("; c0=v;"), std::string::npos) << cookies;
}

}  // namespace
}  // namespace qv::platform
