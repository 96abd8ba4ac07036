// Linux only: AllocationCount replaces the test program's operator new.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AllocationCount.h"
#include "HtmlShapes.h"
#include "platform/parsing/selectors/HtmlDocument.h"
#include "platform/parsing/selectors/HtmlNesting.h"
#include "platform/parsing/selectors/SelectorList.h"
#include "platform/parsing/selectors/SelectorMatcher.h"
#include "support/Deadline.h"

namespace qv::platform::selectors {
namespace {

using namespace std::chrono_literals;
using test::AllocationCount;

std::string Repeat(const std::string& text, std::size_t times) {
    std::string result;
    result.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

// Paragraphs of a page list that each leave a font open, as short as they
// come: a story link of one word and one word more.
std::string ShortFontParagraphs(std::size_t count) {
    std::string html = "<!DOCTYPE html><body>";
    for (std::size_t i = 0; i < count; ++i) {
        html += "<p><font face=\"Verdana\" size=\"2\"><a href=\"/a/" + std::to_string(i) +
                ".html\">Story</a> News</p>\n";
    }
    return html;
}

TEST(HtmlNestingMemory, TheTreeEstimateCoversEachStepOfTheLinkQuery) {
    // Each step of the link query holds its own memory at its peak: the
    // scan before the parser, the parser's heap (the tree, its stack of
    // open elements and its lists), then the tree with the selector
    // matcher's walk and its matches. Deep pages cost memory a level beside
    // their elements in each step; the estimate is at least what any step
    // holds, on the deep shapes and a flat one.
    using Shape = bench::HtmlShapes::Shape;
    constexpr std::size_t kShapeBytes = 2 << 20;
    struct Case {
        const char* name;
        std::string html;
    };
    const std::vector<Case> cases = {
        {"plain divs nested 300,000 deep", Repeat("<div>", 300'000)},
        {"teasers that each leave a div open",
         bench::HtmlShapes::Page(Shape::SloppyTeasers, kShapeBytes)},
        {"paragraphs that each leave a font open",
         bench::HtmlShapes::Page(Shape::UnclosedFonts, kShapeBytes)},
        {"short paragraphs that each leave a font open", ShortFontParagraphs(30'000)},
        {"tables left open in cells",
         Repeat("<table><tr><td><a href='/a/1.pdf'>Headline</a>\n", 40'000)},
        {"links left open in teasers",
         Repeat("<div class=teaser><a href='/a/1.pdf'><span>Headline</span> text\n", 30'000)},
        {"bold around each block, closed inside it", Repeat("<b><div></b>", 100'000)},
        {"archive table", bench::HtmlShapes::Page(Shape::ArchiveTable, kShapeBytes)},
    };
    const SelectorList selector = SelectorList::Parse("a[href$='.pdf']");
    test::RunWithDeadline(120s, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::size_t before = AllocationCount::Live();
            AllocationCount::ResetPeak();
            const HtmlNesting::Estimate estimate = HtmlNesting::Measure(c.html);
            const std::size_t scan = AllocationCount::Peak() - before;
            ASSERT_FALSE(estimate.Refused());

            const HtmlDocument document = HtmlDocument::ParseBorrowed(c.html);
            const std::size_t heap = document.HeapBytes();
            const std::size_t parsed = AllocationCount::Live();
            AllocationCount::ResetPeak();
            const std::vector<Element> matches = SelectorMatcher::Select(document, selector);
            const std::size_t walk = AllocationCount::Peak() - parsed;

            EXPECT_GE(estimate.treeBytes, scan) << "the scan";
            EXPECT_GE(estimate.treeBytes, heap) << "the parser's heap";
            EXPECT_GE(estimate.treeBytes, heap + walk)
                << "the tree (" << heap << " bytes) and the walk (" << walk << " bytes)";
        }
    });
}

}  // namespace
}  // namespace qv::platform::selectors
