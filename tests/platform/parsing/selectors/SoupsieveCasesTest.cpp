// Runs the selector cases of soupsieve's test suite (third-party data, read
// in place) through our parser and matcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/JsonDocument.h"
#include "base/TextFile.h"
#include "platform/parsing/selectors/HtmlDocument.h"
#include "platform/parsing/selectors/SelectorMatcher.h"
#include "platform/parsing/selectors/SelectorSyntaxError.h"
#include "support/TestData.h"

namespace qv::platform::selectors {
namespace {

// A path relative to test::TestDataDir.
constexpr const char* kCases = "css/soupsieve-cases.json";

// soupsieve's parser flags: HTML5 (html5lib) and HTML (every HTML parser)
// cases describe what an HTML5 parser builds; LXML_HTML ones describe
// lxml's own tree.
constexpr long long kHtml5 = 1;
// The flags form a bitmask; a case runs if it carries either bit.
constexpr long long kHtml = 2;

// One entry of kSkipped: a name that matches a test or, through a "." boundary, every test below
// it.
struct Skipped {
    std::string_view test;  // prefix of the case's test name
    std::string_view reason;
};

// Cases of features outside our dialect: Selectors Level 4 beyond the i and
// s attribute flags and :not() of a list, and soupsieve's own extensions.
// A name stands for that test and every test below it.
constexpr Skipped kSkipped[] = {
    {"tests.test_level4.test_any_link", ":any-link (Level 4)"},
    {"tests.test_level4.test_current", ":current (Level 4)"},
    {"tests.test_level4.test_default", ":default (Level 4)"},
    {"tests.test_level4.test_defined", ":defined (Level 4)"},
    {"tests.test_level4.test_dir", ":dir() (Level 4)"},
    {"tests.test_level4.test_focus_visible", ":focus-visible (Level 4)"},
    {"tests.test_level4.test_focus_within", ":focus-within (Level 4)"},
    {"tests.test_level4.test_future", ":future (Level 4)"},
    {"tests.test_level4.test_has", ":has() (Level 4)"},
    {"tests.test_level4.test_host", ":host (CSS Scoping)"},
    {"tests.test_level4.test_host_context", ":host-context() (CSS Scoping)"},
    {"tests.test_level4.test_in_range", ":in-range (Level 4)"},
    {"tests.test_level4.test_indeterminate", ":indeterminate (Level 4)"},
    {"tests.test_level4.test_is", ":is() (Level 4)"},
    {"tests.test_level4.test_lang.TestLang.test_explicit_wildcard", ":lang() wildcards (Level 4)"},
    {"tests.test_level4.test_lang.TestLang.test_lang",
     ":lang() extended filtering, de-DE matching de-Latn-DE (Level 4)"},
    {"tests.test_level4.test_lang.TestLang.test_language_empty_string",
     ":lang() of a string (Level 4)"},
    {"tests.test_level4.test_lang.TestLang.test_language_in_header",
     ":lang() of a string (Level 4)"},
    {"tests.test_level4.test_lang.TestLang.test_language_list", ":lang() of a list (Level 4)"},
    {"tests.test_level4.test_lang.TestLang.test_language_quoted", ":lang() of a string (Level 4)"},
    {"tests.test_level4.test_lang.TestLang.test_language_quoted_with_escaped_newline",
     ":lang() of a string (Level 4)"},
    {"tests.test_level4.test_lang.TestLang.test_language_und", ":lang() of a string (Level 4)"},
    {"tests.test_level4.test_lang.TestLang.test_only_wildcard", ":lang() of a string (Level 4)"},
    {"tests.test_level4.test_lang.TestLang.test_wildcard_at_start_escaped",
     ":lang() wildcards (Level 4)"},
    {"tests.test_level4.test_lang.TestLang.test_wildcard_at_start_quoted",
     ":lang() wildcards (Level 4)"},
    {"tests.test_level4.test_lang.TestLang.test_wildcard_start_collapse",
     ":lang() wildcards (Level 4)"},
    {"tests.test_level4.test_lang.TestLang.test_wildcard_start_no_match",
     ":lang() wildcards (Level 4)"},
    {"tests.test_level4.test_local_link", ":local-link (Level 4)"},
    {"tests.test_level4.test_matches", ":matches() (old name of :is())"},
    {"tests.test_level4.test_muted", ":muted (Level 4)"},
    {"tests.test_level4.test_nth_child.TestNthChild.test_nth_child_of_s_complex",
     ":nth-child(An+B of S) (Level 4)"},
    {"tests.test_level4.test_nth_child.TestNthChild.test_nth_child_of_s_simple",
     ":nth-child(An+B of S) (Level 4)"},
    {"tests.test_level4.test_nth_last_child.TestNthLastChild.test_nth_child_of_s_complex",
     ":nth-last-child(An+B of S) (Level 4)"},
    {"tests.test_level4.test_open", ":open (Level 4)"},
    {"tests.test_level4.test_optional", ":optional (Level 4)"},
    {"tests.test_level4.test_out_of_range", ":out-of-range (Level 4)"},
    {"tests.test_level4.test_past", ":past (Level 4)"},
    {"tests.test_level4.test_paused", ":paused (Level 4)"},
    {"tests.test_level4.test_placeholder_shown", ":placeholder-shown (Level 4)"},
    {"tests.test_level4.test_playing", ":playing (Level 4)"},
    {"tests.test_level4.test_read_only", ":read-only (Level 4)"},
    {"tests.test_level4.test_read_write", ":read-write (Level 4)"},
    {"tests.test_level4.test_required", ":required (Level 4)"},
    {"tests.test_level4.test_scope", ":scope (Level 4)"},
    {"tests.test_level4.test_target_within", ":target-within (Level 4)"},
    {"tests.test_level4.test_user_invalid", ":user-invalid (Level 4)"},
    {"tests.test_level4.test_where", ":where() (Level 4)"},
    {"tests.test_extra", "soupsieve's own [attr!=value]"},
    {"tests.test_nesting_1", "& of CSS Nesting"},
};

// Gives the reason a test is skipped, or an empty view if it should run. For a name to match, the
// test must equal it or continue with "." right after it. So "tests.test_level4.test_is" covers
// "tests.test_level4.test_is.TestIs.test_x" but not "tests.test_level4.test_is_x". The first entry
// that matches wins.
std::string_view SkipReason(std::string_view test) {
    for (const Skipped& skipped : kSkipped) {
        if (test == skipped.test || (test.substr(0, skipped.test.size()) == skipped.test &&
                                     test.substr(skipped.test.size(), 1) == ".")) {
            return skipped.reason;
        }
    }
    return {};
}

// Reads and parses the whole file again on each call; each test calls it once.
base::JsonDocument LoadCases() {
    return base::JsonDocument::Parse(base::ReadAllText(test::TestDataDir() / kCases));
}

// Returns a set, so order is ignored, repeated ids collapse to one and elements without an id are
// dropped. The expectations are compared the same way.
std::set<std::string> SelectIds(std::string_view html, std::string_view selector) {
    const HtmlDocument document = HtmlDocument::Parse(html);
    const SelectorList list = SelectorList::Parse(selector);
    std::set<std::string> ids;
    for (const Element& element : SelectorMatcher::Select(document, list)) {
        if (auto id = element.Attribute("id")) ids.emplace(*id);
    }
    return ids;
}

TEST(SoupsieveCases, HtmlCasesSelectTheExpectedElements) {
    QV_REQUIRE_TESTDATA(kCases);
    const base::JsonDocument cases = LoadCases();
    int run = 0;
    int skipped = 0;
    for (base::JsonElement item : cases.Root().Find("cases")->Items()) {
        const std::string test(item.Find("test")->AsString());
        const std::string selector(item.Find("selector")->AsString());
        // Flags are read from the number's text and parsed as a 64-bit integer.
        const long long flags = std::stoll(std::string(item.Find("flags")->NumberText()));
        // Cases that name neither HTML flag describe a different tree (for example lxml's) and are
        // not counted at all.
        if ((flags & (kHtml5 | kHtml)) == 0) continue;
        // Only HTML cases reach here, so skipped counts HTML cases left out for unsupported
        // features.
        if (!SkipReason(test).empty()) {
            ++skipped;
            continue;
        }
        std::set<std::string> expected;
        for (base::JsonElement id : item.Find("expect")->Items()) expected.emplace(id.AsString());
        SCOPED_TRACE(test + " " + selector);
        // A selector our parser rejects becomes one recorded failure with its message; the loop
        // goes on with the remaining cases.
        try {
            EXPECT_EQ(SelectIds(item.Find("html")->AsString(), selector), expected);
        } catch (const SelectorSyntaxError& error) {
            ADD_FAILURE() << error.what();
        }
        // run counts every case tried, whether it passed or failed.
        ++run;
    }
    // Keeps the test from passing when the file yields no runnable case.
    EXPECT_GT(run, 0);
    std::printf("soupsieve HTML cases: %d run, %d skipped\n", run, skipped);
}

TEST(SoupsieveCases, InvalidSelectorsAreRefused) {
    QV_REQUIRE_TESTDATA(kCases);
    const base::JsonDocument cases = LoadCases();
    for (base::JsonElement item : cases.Root().Find("invalid")->Items()) {
        const std::string selector(item.Find("selector")->AsString());
        SCOPED_TRACE(std::string(item.Find("test")->AsString()) + " " + selector);
        // Every entry under "invalid" must be refused by the parser itself, before any matching.
        EXPECT_THROW(SelectorList::Parse(selector), SelectorSyntaxError);
    }
}

}  // namespace
}  // namespace qv::platform::selectors
