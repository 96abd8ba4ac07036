/*
 * Tests SelectorList::Parse on the selector dialect it accepts and the errors it raises. Accepted
 * selectors need only parse without throwing. Refused ones must throw SelectorSyntaxError carrying
 * the selector as given, a reason, and the offset where reading stopped. The :not nesting and
 * compound-count bounds from SelectorParser are checked at the limit and one past it. Parsed An+B
 * arguments are checked by evaluating them on positions 1 to 10.
 */
#include "platform/parsing/selectors/SelectorList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/parsing/selectors/SelectorParser.h"
#include "platform/parsing/selectors/SelectorSyntaxError.h"

namespace qv::platform::selectors {
namespace {

TEST(SelectorList, ReadsTheDialect) {
    // The accepted list covers combinators surrounded by any CSS white space, including \r\n and
    // \f. It also covers namespace forms with * and empty prefixes, a comment left open at the
    // end, and pseudo-class names in any letter case.
    const char* valid[] = {
        "div>span",
        "span+span",
        "a ~ b",
        "a\r\n>\tb",
        "div\fspan",
        "*",
        "*|*",
        "|a",
        "*|a",
        "[*|href]",
        "[|href]",
        "a:not(.b, #c > d)",
        ":not(:not(a))",
        ":nth-child( -n + 3 )",
        ":nth-child(+n)",
        ":nth-child(-n- 1)",
        ":nth-child(2n- 1)",
        ":nth-child(n -1)",
        ":nth-child(+5)",
        ":nth-last-of-type(odd)",
        ":lang(de-CH)",
        "a[href$=\".pdf\" i]",
        "a[href^=http S]",
        "/* lead */ a /* trail",
        "--custom",
        ".--x",
        "#\\31 23",
        "A:LINK, B:Visited, :HOVER, :active, :focus, :target",
        ":root:empty:only-child:only-of-type:checked:enabled:disabled",
        "a , b,c",
        "\xE4\xB8\xAD",
        "a\\",  // an escape at the end stands for U+FFFD
        "--",
    };
    for (const char* selector : valid) {
        SCOPED_TRACE(selector);
        EXPECT_NO_THROW(SelectorList::Parse(selector));
    }
}

TEST(SelectorList, RefusesWhatItCannotReadWithAReason) {
    struct Case {
        std::string selector;
        std::string reason;  // a part of the reason
    };
    // Each reason is looked up as a substring of Reason(), so the wording may grow around it. Some
    // refused cases, such as :is(), :has() and pseudo-elements, are CSS that this dialect rejects.
    const std::vector<Case> cases = {
        {"", "expected a selector, found end of selector"},
        {"  ", "expected a selector"},
        {"a:before", "pseudo-elements are not supported"},
        {"a::after", "pseudo-elements are not supported"},
        {"a:first-line", "pseudo-elements are not supported"},
        {":is(a)", "unknown pseudo-class \":is()\""},
        {":has(a)", "unknown pseudo-class \":has()\""},
        {":hover()", "unknown pseudo-class \":hover()\""},
        {":nth-child", "unknown pseudo-class \":nth-child\""},
        {":any-link", "unknown pseudo-class \":any-link\""},
        {"ns|a", "undeclared namespace prefix"},
        {"[ns|a]", "undeclared namespace prefix"},
        {"a[", "expected an attribute name, found end of selector"},
        {"a[href", "expected \"]\" or an attribute operator"},
        {"a[href=", "expected an attribute value"},
        {"a[href=x", "expected \"]\""},
        {"[href='x", "unterminated string"},
        {"[href='x\ny']", "line break in string"},
        {"[id i]", "expected \"]\" or an attribute operator"},
        {"[a=b z]", "unknown attribute flag"},
        {"[a=b i i]", "expected \"]\""},
        {"[a!=b]", "expected \"]\" or an attribute operator"},
        {"#1", "invalid ID selector"},
        {"a.", "expected a class name"},
        {":nth-child(2n+)", "invalid argument of :nth-child()"},
        {":nth-child(+ n)", "invalid argument"},
        {":nth-child(n- -1)", "invalid argument"},
        {":nth-child(1.5)", "invalid argument"},
        {":nth-child(2n 1)", "invalid argument"},
        {":nth-child(2n + +1)", "invalid argument"},
        {":nth-child()", "invalid argument"},
        {":nth-child(2n", "expected \")\""},
        {":nth-child(n(1))", "unexpected"},
        {":lang()", "expected a language code"},
        {":lang(de", "expected \")\""},
        {":not()", "expected a selector"},
        {":not(a", "expected \")\""},
        {"a,", "expected a selector"},
        {"a b >", "expected a selector"},
        {"a > > b", "expected a selector"},
        {"a)", "unexpected \")\""},
        {"a{b}", "unexpected \"{\""},
        {"@media a", "expected a selector, found \"@media\""},
        {"<!-- a", "expected a selector"},
        {"a|", "undeclared namespace prefix"},
        {"a|=b", "unexpected"},
        {"a b;", "unexpected \";\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        try {
            SelectorList::Parse(c.selector);
            ADD_FAILURE() << "accepted";
        } catch (const SelectorSyntaxError& error) {
            // The error keeps the selector exactly as passed in, so its message can quote it.
            EXPECT_EQ(error.Selector(), c.selector);
            EXPECT_NE(error.Reason().find(c.reason), std::string::npos) << error.Reason();
        }
    }
}

TEST(SelectorList, ErrorNamesTheSelectorAndWhereReadingStopped) {
    try {
        // Offsets count from zero. In "div >> p" the first > at offset 4 is read as a combinator,
        // and the second, at offset 5, is where a selector was expected.
        SelectorList::Parse("div >> p");
        FAIL() << "accepted";
    } catch (const SelectorSyntaxError& error) {
        EXPECT_STREQ(error.what(),
                     "Invalid CSS selector \"div >> p\": expected a selector, found \">\" at "
                     "offset 5.");
        EXPECT_EQ(error.Offset(), 5u);
    }
    // Offsets count in the text as given, also after line ends were folded.
    try {
        // Here a sits at 0, \r\n at 1 and 2, > at 3, \r\n at 4 and 5, and the second > at 6.
        // Counting each folded line end as one character would give 4 instead.
        SelectorList::Parse("a\r\n>\r\n>b");
        FAIL() << "accepted";
    } catch (const SelectorSyntaxError& error) {
        EXPECT_EQ(error.Offset(), 6u);
    }
}

TEST(SelectorList, NestingAndLengthAreBounded) {
    std::string nested = "a";
    // Builds exactly kMaxNotDepth nested :not() around a, which must parse; wrapping it once more
    // must throw.
    for (int i = 0; i < SelectorParser::kMaxNotDepth; ++i) nested = ":not(" + nested + ")";
    EXPECT_NO_THROW(SelectorList::Parse(nested));
    EXPECT_THROW(SelectorList::Parse(":not(" + nested + ")"), SelectorSyntaxError);

    std::string chain = "a";
    // The loop starts at 1 because the chain already holds one compound, so it ends with
    // kMaxCompounds compounds. The extra >a then makes one too many.
    for (std::size_t i = 1; i < SelectorParser::kMaxCompounds; ++i) chain += " a";
    EXPECT_NO_THROW(SelectorList::Parse(chain));
    EXPECT_THROW(SelectorList::Parse(chain + ">a"), SelectorSyntaxError);
}

TEST(SelectorList, AnPlusBSelectsTheRightPositions) {
    struct Case {
        const char* argument;
        std::vector<long long> positions;  // of 1..10
    };
    // Worked example: -2n+7 gives 7, 5, 3 and 1 for n from 0 to 3 and negative values after that,
    // hence {1, 3, 5, 7}. A huge coefficient such as 99999999999n+1 only reaches 1 within range.
    // \6e+2 is an escaped n and reads as n+2.
    const Case cases[] = {
        {"odd", {1, 3, 5, 7, 9}},
        {"EVEN", {2, 4, 6, 8, 10}},
        {"3", {3}},
        {"+3", {3}},
        {"-3", {}},
        {"n", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"2n+1", {1, 3, 5, 7, 9}},
        {"2n + 1", {1, 3, 5, 7, 9}},
        {"3n-1", {2, 5, 8}},
        {"3n - 1", {2, 5, 8}},
        {"3n- 1", {2, 5, 8}},
        {"3N -1", {2, 5, 8}},
        {"-n+3", {1, 2, 3}},
        {"-n-1", {}},
        {"-2n+7", {1, 3, 5, 7}},
        {"0n+4", {4}},
        {"n+8", {8, 9, 10}},
        {"+n-9", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"99999999999n+1", {1}},
        {"-99999999999n", {}},
        {"\\6e+2", {2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const auto list = SelectorList::Parse(std::string(":nth-child(") + c.argument + ")");
        // at() throws if the parse has a different shape, which fails the case instead of reading
        // out of range. The :nth-child part is the first part of the first compound of the first
        // selector.
        const AnPlusB& nth = list.Selectors().at(0).compounds.at(0).parts.at(0).nth;
        std::vector<long long> positions;
        for (long long i = 1; i <= 10; ++i) {
            if (nth.Matches(i)) positions.push_back(i);
        }
        EXPECT_EQ(positions, c.positions);
    }
}

}  // namespace
}  // namespace qv::platform::selectors
