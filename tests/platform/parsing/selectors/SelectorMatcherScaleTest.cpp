#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/parsing/selectors/HtmlDocument.h"
#include "platform/parsing/selectors/SelectorList.h"
#include "platform/parsing/selectors/SelectorMatcher.h"
#include "support/Deadline.h"

namespace qv::platform::selectors {
namespace {

// Pages on which matching each element by walking its ancestors or its
// earlier siblings would take time in the square of the page: every case
// must finish, with the elements a browser selects.

struct Case {
    const char* selector;
    std::size_t count;
    const char* first;  // id of the first selected element, "" for none
    const char* last;
};

void ExpectSelections(const std::string& html, const std::vector<Case>& cases) {
    // Far beyond what the cases take, even unoptimised and sanitised.
    test::RunWithDeadline(std::chrono::seconds(120), [&] {
        const HtmlDocument document = HtmlDocument::Parse(html);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.selector);
            const auto selected =
                SelectorMatcher::Select(document, SelectorList::Parse(c.selector));
            ASSERT_EQ(selected.size(), c.count);
            if (c.count == 0) continue;
            EXPECT_EQ(selected.front().Attribute("id"), c.first);
            EXPECT_EQ(selected.back().Attribute("id"), c.last);
        }
    });
}

TEST(SelectorMatcherScale, WidePages) {
    // 100,000 links side by side, one span in the middle.
    constexpr int kLinks = 100'000;
    std::string html = "<div id=list>";
    for (int i = 0; i < kLinks; ++i) {
        if (i == kLinks / 2) html += "<span id=mid></span>";
        html += "<a id=a" + std::to_string(i) + " href=p.pdf></a>";
    }
    html += "</div>";
    ExpectSelections(html, {
                               {"b ~ a", 0, "", ""},
                               {"span ~ a", kLinks / 2, "a50000", "a99999"},
                               {"a ~ a", kLinks - 1, "a1", "a99999"},
                               {"span + a", 1, "a50000", "a50000"},
                               {"a + a", kLinks - 2, "a1", "a99999"},
                               {"a:not(span ~ a)", kLinks / 2, "a0", "a49999"},
                               {"a:nth-child(50000)", 1, "a49999", "a49999"},
                               {"a:nth-last-of-type(1)", 1, "a99999", "a99999"},
                               {"div > a[href$='.pdf']", kLinks, "a0", "a99999"},
                           });
}

TEST(SelectorMatcherScale, DeepPages) {
    // 900 nested divs with 20,000 links at the bottom.
    constexpr int kDepth = 900;
    constexpr int kLinks = 20'000;
    std::string html;
    for (int i = 0; i < kDepth; ++i) html += "<div id=d" + std::to_string(i) + ">";
    for (int i = 0; i < kLinks; ++i) html += "<a id=a" + std::to_string(i) + " href=p.pdf></a>";
    ExpectSelections(html, {
                               {"span a", 0, "", ""},
                               {"div a", kLinks, "a0", "a19999"},
                               {"div > a", kLinks, "a0", "a19999"},
                               {"#d0 a", kLinks, "a0", "a19999"},
                               {"#d0 > a", 0, "", ""},
                               {"span div a", 0, "", ""},
                               {"div div div a ~ a", kLinks - 1, "a1", "a19999"},
                               {"a:not(span *)", kLinks, "a0", "a19999"},
                               {"body > div div", kDepth - 1, "d1", "d899"},
                           });
}

}  // namespace
}  // namespace qv::platform::selectors
