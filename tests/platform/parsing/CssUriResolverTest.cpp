/*
 * Checks UriResolver, which is built from a base address and resolves references against it. Each
 * test makes a resolver with TryCreate, which gives an empty optional for a base it refuses.
 * Resolve then gives the resolved address as an optional string, empty when the result is of no
 * use. The expected values cover the RFC 3986 reference examples, one canonical form for equal
 * addresses, which bases are accepted, and paths of thousands of segments.
 */
#include "platform/parsing/UriResolver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv::platform {
namespace {

// One reference and what Resolve should give for it, with std::nullopt where no address is
// expected.
struct Case {
    const char* reference;
    std::optional<std::string> expected;
};

// The ASSERT ends the test when the base is refused, because every later resolver-> would read an
// empty optional. The trace names the base and the reference, so a failed case says which one it
// was.
void ExpectResolved(const char* base, const std::vector<Case>& cases) {
    const auto resolver = UriResolver::TryCreate(base);
    ASSERT_TRUE(resolver.has_value()) << base;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(base) + " + \"" + c.reference + "\"");
        EXPECT_EQ(resolver->Resolve(c.reference), c.expected);
    }
}

// RFC 3986, 5.4: the reference resolution examples.
TEST(CssUriResolver, ResolvesTheRfcExamples) {
    ExpectResolved("http://a/b/c/d;p?q", {
                                             {"g:h", "g:h"},
                                             {"g", "http://a/b/c/g"},
                                             {"./g", "http://a/b/c/g"},
                                             {"g/", "http://a/b/c/g/"},
                                             {"/g", "http://a/g"},
                                             {"//g", "http://g/"},
                                             {"?y", "http://a/b/c/d;p?y"},
                                             {"g?y", "http://a/b/c/g?y"},
                                             {"#s", "http://a/b/c/d;p?q#s"},
                                             {"g#s", "http://a/b/c/g#s"},
                                             {"g?y#s", "http://a/b/c/g?y#s"},
                                             {";x", "http://a/b/c/;x"},
                                             {"", "http://a/b/c/d;p?q"},
                                             {".", "http://a/b/c/"},
                                             {"..", "http://a/b/"},
                                             {"../g", "http://a/b/g"},
                                             {"../..", "http://a/"},
                                             {"../../g", "http://a/g"},
                                             {"../../../g", "http://a/g"},
                                             {"/./g", "http://a/g"},
                                             {"/../g", "http://a/g"},
                                             {"g.", "http://a/b/c/g."},
                                             {"..g", "http://a/b/c/..g"},
                                             {"./../g", "http://a/b/g"},
                                             {"g;x=1/../y", "http://a/b/c/y"},
                                             {"g?y/./x", "http://a/b/c/g?y/./x"},
                                             {"g#s/../x", "http://a/b/c/g#s/../x"},
                                             // Strict resolution keeps the scheme; a web address
                                             // without a host is of no use.
                                             {"http:g", std::nullopt},
                                         });
}

TEST(CssUriResolver, WritesOneCanonicalForm) {
    // The results show scheme and host lowered while user info keeps its case. A port equal to the
    // scheme's default is dropped ("0080" counts as 80, and an empty port counts as none), and "."
    // and ".." segments are removed. Unreserved escapes are decoded ("%7e" to "~", "%41" to "A"),
    // while "%2f" stays escaped as "%2F". A stray "%" becomes "%25", and IPv6 hosts are written in
    // their shortest form. "//CDN.x.org/a" takes https from the base. A missing host, brackets in
    // a name host or a scheme that starts with a digit give nothing.
    ExpectResolved("https://News.Example.com:443/edition/index.html",
                   {
                       {"HTTP://Example.COM:80/a/./b/../c", "http://example.com/a/c"},
                       {"https://x.org:443", "https://x.org/"},
                       {"https://x.org:8443", "https://x.org:8443/"},
                       {"http://x.org:/p", "http://x.org/p"},
                       {"http://x.org:0080/", "http://x.org/"},
                       {"ftp://x.org:21/f", "ftp://x.org/f"},
                       {"//CDN.x.org/a", "https://cdn.x.org/a"},
                       {"page 2.pdf", "https://news.example.com/edition/page%202.pdf"},
                       {"\xC3\x9C.pdf", "https://news.example.com/edition/%C3%9C.pdf"},
                       {"a%zz", "https://news.example.com/edition/a%25zz"},
                       {"p#a#b", "https://news.example.com/edition/p#a%23b"},
                       {"x%7e%2f%41", "https://news.example.com/edition/x~%2FA"},
                       {"a[1].pdf", "https://news.example.com/edition/a%5B1%5D.pdf"},
                       {"a\\b|c", "https://news.example.com/edition/a%5Cb%7Cc"},
                       {"http://[::1]:80/x", "http://[::1]/x"},
                       {"http://[FE80::1]:8080/x", "http://[fe80::1]:8080/x"},
                       {"http://[2001:db8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
                       {"http://[1:0:0:0:0:0:0:0]/", "http://[1::]/"},
                       {"http://[::]/", "http://[::]/"},
                       {"http://[1:0:3:4:5:6:7:8]/", "http://[1:0:3:4:5:6:7:8]/"},
                       {"http://[::ffff:1.2.3.4]/", "http://[::ffff:102:304]/"},
                       {"http://User:Pw@Host.org/", "http://User:Pw@host.org/"},
                       {"http://Ex%41mple.org/", "http://example.org/"},
                       {"http://%e4%b8%ad.org/", "http://%E4%B8%AD.org/"},
                       {"tel:+1 555", "tel:+1%20555"},
                       {"data:text/plain,hi", "data:text/plain,hi"},
                       {"http://", std::nullopt},
                       {"https:", std::nullopt},
                       {"http://a[b]/", std::nullopt},
                       {"1a:b", std::nullopt},
                   });
}

TEST(CssUriResolver, OnlyAbsoluteBasesAreAccepted) {
    struct BaseCase {
        const char* base;
        bool absolute;
    };
    // Blanks around the base are accepted, as are a blank inside its path and a scheme with no
    // host (mailto). References without a scheme, the empty text and a port that is not a number
    // are refused.
    const BaseCase cases[] = {
        {"https://x.org/a", true},     {"  https://x.org/a  ", true},
        {"http://x.org/a b/", true},   {"mailto:desk@x.org", true},
        {"relative/path", false},      {"/absolute/path", false},
        {"//x.org/a", false},          {"", false},
        {"http://x.org:port/", false},
    };
    for (const BaseCase& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(UriResolver::TryCreate(c.base).has_value(), c.absolute);
    }
    // A base with blanks and a fragment still resolves as written.
    ExpectResolved("http://x.org/a b/c#frag", {{"d", "http://x.org/a%20b/d"}});
}

// Paths of thousands of segments, whose records outgrow the first region of
// a resolution's memory, resolve as short ones do.
TEST(CssUriResolver, PathsOfManySegmentsResolve) {
    // Each string below holds 3000 segments: the numbered "aN/" directories, as many "../" to
    // climb out of them, and "x/./" against its plain "x/" form.
    std::string up;
    std::string down;
    std::string dotted;
    std::string plain;
    for (int i = 0; i < 3000; ++i) {
        down += "a" + std::to_string(i) + "/";
        up += "../";
        dotted += "x/./";
        plain += "x/";
    }
    const auto resolver = UriResolver::TryCreate("https://e.example/d/index.html");
    ASSERT_TRUE(resolver.has_value());
    // The 3000 ".." steps cancel the 3000 directories, leaving the base's own directory /d/.
    EXPECT_EQ(resolver->Resolve(down + up + "p.pdf"), "https://e.example/d/p.pdf");
    EXPECT_EQ(resolver->Resolve(down + "q.pdf"), "https://e.example/d/" + down + "q.pdf");
    // Each "./" is removed, so the dotted path resolves to the plain one.
    EXPECT_EQ(resolver->Resolve(dotted + "q.pdf"), "https://e.example/d/" + plain + "q.pdf");
    // From the root every ".." has nothing left to remove, so all 3000 are dropped.
    EXPECT_EQ(resolver->Resolve("/" + up + "r"), "https://e.example/r");
}

}  // namespace
}  // namespace qv::platform
