#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/parsing/CssQuery.h"

namespace qv::platform {
namespace {

constexpr const char* kBase = "https://news.example.com/edition/index.html";

std::string Repeat(const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

TEST(CssQueryNesting, APageNestedPastTheLimitGivesAnErrorNotAHang) {
    struct Case {
        const char* name;
        std::string html;
    };
    const std::string link = "<a href='p1.pdf'>1</a>";
    const std::vector<Case> cases = {
        {"a million divs", Repeat("<div>", 1'000'000) + link},
        {"unclosed formatting elements", Repeat("<b><i><font>", 400'000) + link},
        {"tables in cells", Repeat("<table><tr><td>", 100'000) + link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            CssQuery::QueryAbsoluteHrefs(kBase, c.html, "a[href]");
            ADD_FAILURE() << "no error";
        } catch (const HtmlNestingError& error) {
            EXPECT_STREQ(error.what(), "The HTML page nests elements more than 1000 deep.");
        }
    }
}

TEST(CssQueryNesting, APageJustUnderTheLimitKeepsItsLinks) {
    // html, body, 997 divs and the link: 1000 levels.
    const std::string html = Repeat("<div>", 997) + "<a href='p1.pdf'>1</a>" +
                             Repeat("</div>", 997) + "<p><a href='/p2.pdf'>2</a>";
    EXPECT_EQ(CssQuery::QueryAbsoluteHrefs(kBase, html, "div a[href]"),
              (std::vector<std::string>{"https://news.example.com/edition/p1.pdf"}));
    EXPECT_EQ(CssQuery::QueryAbsoluteHrefs(kBase, html, "a[href]"),
              (std::vector<std::string>{"https://news.example.com/edition/p1.pdf",
                                        "https://news.example.com/p2.pdf"}));
    EXPECT_THROW(CssQuery::QueryAbsoluteHrefs(kBase, "<div>" + html, "a[href]"), HtmlNestingError);
}

}  // namespace
}  // namespace qv::platform
