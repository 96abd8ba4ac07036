/*
 * Tests the address rules of RequestUri. Escape percent-encodes bytes an address may not hold and
 * leaves valid escapes alone. Parse lowercases the scheme and host and needs both a scheme and a
 * host. Resolve applies a redirect location to a base address, and SameOrigin compares the
 * results.
 */
#include "platform/net/RequestUri.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qv::platform {
namespace {

// A valid escape such as %20 or %2f is kept with its hex case unchanged. A "%" not followed by two
// hex digits becomes %25, so "100%" gives "100%25" and "%zz" gives "%25zz". Non-ASCII bytes in the
// path are escaped one byte at a time, while those in the host are left as they are.
TEST(RequestUri, EscapesWhatAnAddressMayNotHold) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"http://h/a b", "http://h/a%20b"},
        {"http://h/\xC3\xA9t\xC3\xA9?q=\xE2\x82\xAC", "http://h/%C3%A9t%C3%A9?q=%E2%82%AC"},
        {"http://h/already%20escaped%2f", "http://h/already%20escaped%2f"},
        {"http://h/100%", "http://h/100%25"},
        {"http://h/%zz", "http://h/%25zz"},
        {"http://h/{x}|\"<>^`\\", "http://h/%7Bx%7D%7C%22%3C%3E%5E%60%5C"},
        {"http://b\xC3\xBC"
         "cher.example/x y",
         "http://b\xC3\xBC"
         "cher.example/x%20y"},
        {"../up one", "../up%20one"},
        {"//other.example/a b", "//other.example/a%20b"},
    };
    for (const auto& c : cases) EXPECT_EQ(RequestUri::Escape(c.text), c.escaped) << c.text;
}

TEST(RequestUri, ParsesAbsoluteAddressesAndResolvesRedirects) {
    // Scheme and host come back in lower case, whatever case the text used.
    auto mixed = RequestUri::Parse("HTTPS://Example.COM:8443/");
    EXPECT_EQ(mixed.Scheme(), "https");
    EXPECT_EQ(mixed.Host(), "example.com");
    EXPECT_TRUE(mixed.IsHttps());

    auto base = RequestUri::Parse("https://example.com:8443/dir/page?x=1");
    struct Case {
        const char* location;
        const char* resolved;
    };
    // For "other", the last segment "page" is replaced, giving /dir/other. "../top" climbs out of
    // /dir. The base query ?x=1 is never carried over. A scheme-relative "//cdn.example/f" takes
    // the base's https but not its port.
    const Case cases[] = {
        {"other", "https://example.com:8443/dir/other"},
        {"../top", "https://example.com:8443/top"},
        {"/root?y=2", "https://example.com:8443/root?y=2"},
        {"http://plain.example/", "http://plain.example/"},
        {"//cdn.example/f", "https://cdn.example/f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base.Resolve(c.location).Text(), c.resolved) << c.location;
    }
    EXPECT_TRUE(base.SameOrigin(base.Resolve("/x")));
    // Without a port this resolves to https's default port, not 8443, so the origins differ.
    EXPECT_FALSE(base.SameOrigin(base.Resolve("https://example.com/x")));

    // Parse refuses text without a scheme and text without a host. A file address still parses,
    // and an ftp one parses but does not count as HTTP or HTTPS.
    EXPECT_THROW(RequestUri::Parse("relative/path"), std::invalid_argument);
    EXPECT_THROW(RequestUri::Parse("http://"), std::invalid_argument);
    EXPECT_EQ(RequestUri::Parse("file:///etc/passwd").Scheme(), "file");
    EXPECT_FALSE(RequestUri::Parse("ftp://h/x").IsHttpOrHttps());
}

}  // namespace
}  // namespace qv::platform
