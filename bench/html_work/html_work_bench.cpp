// The HTML parser's time beside the nesting estimate's work, for page shapes
// that nest deeply, each at two sizes: both must grow in proportion to the
// page (flat figures a byte), and where the parser's time a byte grows, the
// estimate's work a byte must grow too, or the estimate is no bound. Then
// the memory of each step of the link query beside the estimate of the tree:
// the scan, the parser's heap, and the tree with the selector walk; the
// estimate must cover each, and not by far more than the largest.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "AllocationCount.h"
#include "platform/parsing/selectors/HtmlDocument.h"
#include "platform/parsing/selectors/HtmlNesting.h"
#include "platform/parsing/selectors/SelectorList.h"
#include "platform/parsing/selectors/SelectorMatcher.h"

namespace {

using qv::platform::selectors::Element;
using qv::platform::selectors::HtmlDocument;
using qv::platform::selectors::HtmlNesting;
using qv::platform::selectors::SelectorList;
using qv::platform::selectors::SelectorMatcher;
using qv::test::AllocationCount;

// Builds the result by appending text the given number of times, so zero or a negative count gives
// an empty string; the last shape's head is 995 copies of "<span>", 5,970 bytes.
std::string Repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// A page pattern: head is written once at the start, then piece is appended again and again until
// the page reaches the byte size asked for.
struct Shape {
    const char* name;
    std::string head;   // once
    std::string piece;  // repeated to the size
};

// Most pieces leave an element open or misnest tags, so each repeat can add depth. The last shape
// instead puts a fixed run of open spans in its head and repeats only the end tag.
const std::vector<Shape> kShapes = {
    {"teasers that leave their div open", "",
     "<div class=teaser><a href='/a/1.html'><img src='/i/1.jpg' alt=''></a><span class=title>"
     "Headline</span> <span>A line of teaser text.</span>\n"},
    {"paragraphs that leave a font open", "",
     "<p><font face=Verdana size=2><a href='/e/p1.pdf'>Page 1</a> Section news</p>\n"},
    {"teasers holding a table, div left open", "",
     "<div class=teaser><table><tr><td><a href='/a/1.html'>Headline</a></td></tr></table>"
     "<span>text</span>\n"},
    {"teasers holding a select, div left open", "",
     "<div class=teaser><select><option>a</option></select><span>text</span>\n"},
    {"list items outside a list, divs left open", "",
     "<div class=teaser><li><a href='/a/1.html'>Headline</a></li>\n"},
    {"links left open in teasers", "",
     "<div class=teaser><a href='/a/1.html'><span>Headline</span> text\n"},
    {"text fostered out of tables, divs left open", "",
     "<div><table> <tr><td><a href='/a/1.html'>Headline</a></td></tr>x</table>\n"},
    {"tables left open in cells", "", "<table><tr><td><a href='/a/1.html'>Headline</a>\n"},
    {"plain divs left open", "", "<div>"},
    {"bold around each block, closed inside it", "", "<b><div></b>"},
    {"end tags closing nothing under 995 spans", Repeat("<span>", 995), "</q>"},
};

// Appends only whole pieces that still fit, so the page never passes bytes unless the head alone
// does. For example, "<div>" (5 bytes) at 1,000,000 bytes gives 200,000 pieces, exactly 1,000,000
// bytes. "<b><div></b>" (12 bytes) gives 83,333 pieces, 999,996 bytes.
std::string Page(const Shape& shape, std::size_t bytes) {
    std::string page = shape.head;
    while (page.size() + shape.piece.size() <= bytes) page += shape.piece;
    return page;
}

// Keeps the fastest of three parses to damp noise. The time is read before the document leaves
// scope, so freeing the tree is not counted.
double ParseSeconds(const std::string& page) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const HtmlDocument document = HtmlDocument::ParseBorrowed(page);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

// Byte counts for one page. estimate is the tree size the nesting estimate predicts, scan is the
// peak the estimate itself allocates, heap is the parsed document's own figure, and walk is the
// peak the selector match adds on top of the live tree.
struct Memory {
    std::size_t estimate;
    std::size_t scan;
    std::size_t heap;
    std::size_t walk;
};

// The order of steps sets what each figure holds. The selector is parsed before the baseline, so
// its memory is in no figure. The estimate's scratch memory is freed before the parse. The second
// baseline includes the live document, so walk counts only what Select adds.
Memory MeasureMemory(const std::string& page) {
    const SelectorList selector = SelectorList::Parse("a[href$='.pdf']");
    Memory memory{};
    const std::size_t before = AllocationCount::Live();
    AllocationCount::ResetPeak();
    memory.estimate = HtmlNesting::Measure(page).treeBytes;
    memory.scan = AllocationCount::Peak() - before;
    const HtmlDocument document = HtmlDocument::ParseBorrowed(page);
    memory.heap = document.HeapBytes();
    const std::size_t parsed = AllocationCount::Live();
    AllocationCount::ResetPeak();
    const std::vector<Element> matches = SelectorMatcher::Select(document, selector);
    memory.walk = AllocationCount::Peak() - parsed;
    return memory;
}

// Two sizes come from the arguments, 1,000,000 and 8,000,000 bytes by default. The first table
// gives each shape's depth, estimate work and parse time per byte. The second table compares
// memory.
int main(int argc, char** argv) {
    const std::size_t small = argc > 1 ? std::stoul(argv[1]) : 1'000'000;
    const std::size_t large = argc > 2 ? std::stoul(argv[2]) : 8'000'000;
    std::printf("%-46s %10s %10s %12s %10s %s\n", "shape", "bytes", "depth", "work/byte", "ns/byte",
                "estimate");
    for (const Shape& shape : kShapes) {
        for (const std::size_t bytes : {small, large}) {
            const std::string page = Page(shape, bytes);
            const HtmlNesting::Estimate estimate = HtmlNesting::Measure(page);
            // Per-byte figures divide by the real page length, which can be a little under the
            // size asked for.
            const double size = static_cast<double>(page.size());
            // The parser runs on refused pages too, to show what they cost.
            std::printf("%-46s %10zu %10zu %12.2f %10.1f %s\n", shape.name, page.size(),
                        estimate.depth, static_cast<double>(estimate.work) / size,
                        ParseSeconds(page) * 1e9 / size, estimate.Refused() ? "refused" : "read");
            // Flushing after each row shows results while the slower large pages still run.
            std::fflush(stdout);
        }
    }
    std::printf("\n%-46s %10s %10s %10s %10s %10s %s\n", "shape", "bytes", "tree est", "scan",
                "heap", "heap+walk", "MiB; estimate");
    bool fallsShort = false;
    for (const Shape& shape : kShapes) {
        for (const std::size_t bytes : {small, large}) {
            const std::string page = Page(shape, bytes);
            // Pages the estimate refuses are left out of the memory table.
            if (HtmlNesting::Measure(page).Refused()) continue;
            const Memory m = MeasureMemory(page);
            // The estimate must reach the larger of the scan's peak and the tree plus walk. For
            // example, an estimate of 30 MiB against a largest of 20 MiB prints "covers, x 1.50".
            const std::size_t most = std::max(m.scan, m.heap + m.walk);
            const bool covers = m.estimate >= most;
            fallsShort = fallsShort || !covers;
            constexpr double kMiB = 1 << 20;
            std::printf("%-46s %10zu %10.1f %10.1f %10.1f %10.1f %s %.2f\n", shape.name,
                        page.size(), static_cast<double>(m.estimate) / kMiB,
                        static_cast<double>(m.scan) / kMiB, static_cast<double>(m.heap) / kMiB,
                        static_cast<double>(m.heap + m.walk) / kMiB,
                        covers ? "covers, x" : "FALLS SHORT, x",
                        static_cast<double>(m.estimate) / static_cast<double>(most));
            std::fflush(stdout);
        }
    }
    // Exits with 1 if any page's estimate fell short, so a script can fail on it.
    return fallsShort ? 1 : 0;
}
