/*
 * Generates the benchmark's hostile inputs: a fixed table of families, each naming an entry point,
 * an input kind, a query or count and a description, and for each family the files that input
 * needs inside a folder. Generate picks the route from the family: nothing for rule tasks, a
 * hand-made image page, page files delegated to GeneratePageFile, a list of page files for a
 * merge, or else an HTML or JSON body written both plain and gzip-coded. Bodies are built in
 * memory by Body, mostly through Fill, so that each lands on the byte count asked for. Merge page
 * files that are costly to make (the A4 scan, PDFs) go through a shared folder so that several
 * families reuse them. The pixel generator keeps one random state at namespace scope, which
 * ScanPixels reseeds on every call so the scan comes out the same each time.
 */
#include "HostileInputs.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "BodyFill.h"
#include "EditionIndexPage.h"
#include "HostilePdfs.h"
#include "HtmlShapes.h"
#include "ImageInputs.h"
#include "PageFileInputs.h"

namespace qv::bench {

namespace {

namespace fs = std::filesystem;

// The largest 32-bit signed integer, given as the count of the rule task family whose nnDefault is
// 2147483647.
constexpr std::int64_t kHugeNn = 2'147'483'647;
// One page link first, so that a page read to its end gives one address
// more than a page refused.
constexpr std::string_view kHtmlHead =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Edition</title></head><body>\n"
    "<a href=\"/edition/2024-05-17/p001.pdf\">Page 1</a>\n";

// clang-format off
const std::vector<Family> kFamilies = {
    {"html-ordinary", "html", true, Entry::CssQuery, Input::HtmlEditionIndex, "a[href]", 0,
     "edition index as in bench/css_query: nested lists, teasers, comments, scripts"},
    {"html-adoption-agency", "html", false, Entry::CssQuery, Input::HtmlAdoptionAgency, "a[href]", 0,
     "300 <b id=N>, 600 nested <div>, 180300 </b>, 600 </div>, repeated"},
    {"html-paragraphs", "html", false, Entry::CssQuery, Input::HtmlParagraphs, "a[href]", 0,
     "<p> repeated"},
    {"html-anchors", "html", false, Entry::CssQuery, Input::HtmlAnchors, "a[href]", 0,
     "<a> repeated"},
    {"html-line-breaks", "html", false, Entry::CssQuery, Input::HtmlLineBreaks, "a[href]", 0,
     "<br> repeated"},
    {"html-deep-end-tags", "html", false, Entry::CssQuery, Input::HtmlDeepEndTags, "a[href]", 0,
     "995 open <span>, then </q> to the end"},
    {"html-distinct-links", "html", false, Entry::CssQuery, Input::HtmlDistinctLinks, "a[href]", 0,
     "<a href=/pN> with N counting up"},
    {"html-long-attribute", "html", false, Entry::CssQuery, Input::HtmlLongAttribute, "a[href]", 0,
     "one <a> whose href fills the page"},
    {"html-many-attributes", "html", false, Entry::CssQuery, Input::HtmlManyAttributes, "a[href]", 0,
     "one <a> with distinct attributes a1=1 a2=1 ... filling the page"},
    {"html-commented-links", "html", false, Entry::UnwrapThenCssQuery, Input::HtmlCommentedLinks,
     "a[href]", 0, "<!--<a href=/pN>--> repeated, comments unwrapped first"},

    {"html-sloppy-teasers", "html", false, Entry::CssQuery, Input::HtmlSloppyTeasers, "a[href]", 0,
     "48 page links, then teasers that each leave their <div> open, to the body bound"},
    {"html-unclosed-fonts", "html", false, Entry::CssQuery, Input::HtmlUnclosedFonts, "a[href]", 0,
     "page list whose paragraphs each leave a <font> open, to the body bound"},
    {"html-archive-table", "html", true, Entry::CssQuery, Input::HtmlArchiveTable, "a[href]", 0,
     "archive table of five columns, a row a day"},
    {"html-archive-menu", "html", true, Entry::CssQuery, Input::HtmlArchiveMenu, "a[href]", 0,
     "archive menu of nested lists: years, months, days, pages"},
    {"html-script-state", "html", true, Entry::CssQuery, Input::HtmlScriptState, "a[href]", 0,
     "homepage of 48 page links and a script holding its state as JSON"},
    {"html-image-maps", "html", true, Entry::CssQuery, Input::HtmlImageMaps, "a[href], area[href]",
     0, "viewer page: each page's link and image with a map of 24 articles"},
    {"html-text-view", "html", true, Entry::CssQuery, Input::HtmlTextView, "a[href]", 0,
     "text view: articles of long paragraphs, a page link each"},

    {"json-ordinary", "json", true, Entry::JsonQuery, Input::JsonPageList,
     "$.edition.pages[*].url", 0, "edition page list: pages with their articles"},
    {"json-numbers", "json", false, Entry::JsonQuery, Input::JsonNumbers, "$[*]", 0,
     "[0,1,...,9,0,...] one-digit numbers"},
    {"json-empty-arrays", "json", false, Entry::JsonQuery, Input::JsonEmptyArrays, "$[*]", 0,
     "[[],[],...]"},
    {"json-repeated-names", "json", false, Entry::JsonQuery, Input::JsonRepeatedNames, "$.*", 0,
     "{\"k\":0,\"k\":1,...} one name repeated"},
    {"json-descent-deep", "json", false, Entry::JsonQuery, Input::JsonDeepObjects, "$..x", 0,
     "[{\"x\":{\"x\":...}}, ...] objects 62 deep"},
    {"json-descent-wide", "json", false, Entry::JsonQuery, Input::JsonWideObjects, "$..x", 0,
     "[{\"x\":0,\"y\":[0]}, ...]"},

    {"list-html-ordinary", "url-list", true, Entry::Download, Input::HtmlEditionIndex,
     "a[href$=\".pdf\"]", 0,
     "html task on the edition index, gzip-coded (its 36,800 page links pass the builder "
     "and are refused as an edition past 999 pages)"},
    {"list-html-adoption-agency", "url-list", false, Entry::Download, Input::HtmlAdoptionAgency,
     "a[href]", 0, "html task on the adoption-agency page, gzip-coded"},
    {"list-html-distinct-links", "url-list", false, Entry::Download, Input::HtmlDistinctLinks,
     "a[href]", 0, "html task to fileUrls on <a href=/pN>..., gzip-coded"},
    {"list-html-commented-links", "url-list", false, Entry::Download, Input::HtmlCommentedLinks,
     "a[href]", 0, "html task with unwrapComments on <!--<a href=/pN>-->..., gzip-coded"},
    {"list-json-ordinary", "url-list", true, Entry::Download, Input::JsonPageList,
     "$.edition.pages[*].url", 0,
     "json task on the edition page list, gzip-coded (its 9,144 pages pass the builder "
     "and are refused as an edition past 999 pages)"},
    {"list-json-addresses", "url-list", false, Entry::Download, Input::JsonAddresses, "$[*]", 0,
     "json task to fileUrls on [\"/files/pN.pdf\", ...], gzip-coded"},
    {"list-rule-ordinary", "url-list", true, Entry::Download, Input::None, "", 48,
     "rule task, nnDefault 48"},
    {"list-rule-huge-nn", "url-list", false, Entry::Download, Input::None, "", kHugeNn,
     "rule task, nnDefault 2147483647"},

    {"merge-png-page", "merge", true, Entry::Merge, Input::PngPage, "", 1,
     "one A4 page at 300 dpi, PNG 8-bit RGB"},
    {"merge-jpeg-page", "merge", true, Entry::Merge, Input::JpegPage, "", 1,
     "one A4 page at 300 dpi, JPEG"},
    {"merge-png-bomb", "merge", false, Entry::Merge, Input::PngBomb, "", 1,
     "PNG 16384x16384, 16-bit RGBA, all zero"},
    {"merge-jpeg-huge-header", "merge", false, Entry::Merge, Input::JpegHugeHeader, "", 1,
     "JPEG of 16x16 pixels whose header says 65500x65500"},
    {"merge-gif-huge-screen", "merge", false, Entry::Merge, Input::GifHugeScreen, "", 1,
     "GIF of one pixel on a 16384x16384 screen"},
    {"merge-bmp-huge-header", "merge", false, Entry::Merge, Input::BmpHugeHeader, "", 1,
     "BMP header 16384x16384 32-bit, no pixel data"},
    {"merge-edition-8-png", "merge", true, Entry::Merge, Input::PngEdition, "", 8,
     "8 A4 PNG pages"},
    {"merge-edition-80-png", "merge", false, Entry::Merge, Input::PngEdition, "", 80,
     "80 A4 PNG pages"},

    {"merge-pdf-page", "merge-pdf", true, Entry::Merge, Input::PdfNewsPage, "", 1,
     "one news page PDF: 25 fonts with widths, 60 links"},
    {"merge-pdf-edition-200", "merge-pdf", true, Entry::Merge, Input::PdfNewsPage, "", 200,
     "200 news page PDFs"},
    {"merge-pdf-near-element-bound", "merge-pdf", false, Entry::Merge,
     Input::PdfNearElementBound, "", 10, "10 PDFs, each just under the bound on syntax elements"},
    {"merge-pdf-long-arrays", "merge-pdf", false, Entry::Merge, Input::PdfLongArrays, "", 8,
     "8 PDFs, each page two arrays of 250,000 numbers"},
    {"merge-pdf-40x10000-pages", "merge-pdf", false, Entry::Merge, Input::PdfManyPages, "", 40,
     "40 PDFs of 10,000 pages each"},
    {"merge-pdf-reference-chain", "merge-pdf", false, Entry::Merge, Input::PdfReferenceChain, "",
     1, "a page leading into a chain of 60,000 references"},
    {"merge-pdf-deep-page-tree", "merge-pdf", false, Entry::Merge, Input::PdfDeepPageTree, "", 1,
     "a page under 5,000 one-kid page-tree nodes"},
    {"merge-pdf-object-stream-chain", "merge-pdf", false, Entry::Merge,
     Input::PdfObjectStreamChain, "", 1,
     "25,000 object streams, each one's length in the next"},
    {"merge-pdf-shared-field-name", "merge-pdf", false, Entry::Merge, Input::PdfSharedFieldName,
     "", 3, "3 PDFs of 8,000 pages, a form field of one name on each"},
    {"files-ordinary", "page-files", true, Entry::PageFiles, Input::PageFilesPlain, "", 100,
     "100 page files of 64 KiB, cookies on"},
    {"files-ordinary-264k", "page-files", true, Entry::PageFiles, Input::PageFilesLarge, "", 100,
     "100 page files of 264 KiB, what each cookie-flood response takes on the wire, cookies on"},
    {"files-cookie-flood", "page-files", false, Entry::PageFiles, Input::PageFilesCookieFlood, "",
     100, "100 page files of 64 KiB, each response setting 50 new cookies of 4 KB, cookies on"},
    {"files-ordinary-264k-999", "page-files", true, Entry::PageFiles, Input::PageFilesLarge, "",
     999, "999 page files of 264 KiB, cookies on"},
    {"files-cookie-flood-999", "page-files", false, Entry::PageFiles, Input::PageFilesCookieFlood,
     "", 999, "999 page files of 64 KiB, each response setting 50 new cookies of 4 KB"},
    {"files-stacked-codings", "page-files", false, Entry::PageFiles,
     Input::PageFilesStackedCodings, "", 1,
     "one page file in Content-Encoding gzip, gzip, gzip: 1 GiB of zeros in a few hundred bytes"},
};
// clang-format on

// ---- bodies ----------------------------------------------------------------

void AppendNumber(std::string& text, std::uint64_t n) {
    text += std::to_string(n);
}

// The real page shapes, which HtmlShapes makes.
std::optional<HtmlShapes::Shape> ShapeOf(Input input) {
    // Maps the seven inputs that HtmlShapes builds to their shapes; every other input gives
    // nullopt, which Body's default case turns into a logic_error.
    switch (input) {
        case Input::HtmlSloppyTeasers:
            return HtmlShapes::Shape::SloppyTeasers;
        case Input::HtmlUnclosedFonts:
            return HtmlShapes::Shape::UnclosedFonts;
        case Input::HtmlArchiveTable:
            return HtmlShapes::Shape::ArchiveTable;
        case Input::HtmlArchiveMenu:
            return HtmlShapes::Shape::ArchiveMenu;
        case Input::HtmlScriptState:
            return HtmlShapes::Shape::ScriptState;
        case Input::HtmlImageMaps:
            return HtmlShapes::Shape::ImageMaps;
        case Input::HtmlTextView:
            return HtmlShapes::Shape::TextView;
        default:
            return std::nullopt;
    }
}

// Returns the body for an HTML or JSON input. Each case built here ends at exactly `bytes` bytes,
// either by Fill's blank padding, by explicit padding, or by sizing a single attribute; the
// HtmlShapes inputs go through HtmlShapes::Page.
std::string Body(Input input, std::size_t bytes) {
    std::string text;
    // Fill appends piece by piece, so reserving the final size up front avoids regrowing the
    // string on large bodies.
    text.reserve(bytes);
    switch (input) {
        case Input::HtmlEditionIndex: {
            // The generator lands near the size asked for: aimed once, then
            // again a little lower; the padding makes it exact.
            const int links = static_cast<int>(bytes / 400);
            // The generator pads each teaser up to its share and adds a fixed head and navigation,
            // so its first try usually overshoots.
            std::size_t aim = bytes;
            for (text = MakeEditionIndexPage(aim, links); text.size() > bytes;
                 text = MakeEditionIndexPage(aim, links)) {
                // Each retry lowers the aim by the overshoot plus 1% of the target: asked for
                // 8,000,000 and given 8,050,000, the aim drops by 50,000 + 80,000 to 7,870,000.
                aim -= text.size() - bytes + bytes / 100;
            }
            // Newlines make up the rest, so the body is exactly `bytes` long.
            text.append(bytes - text.size(), '\n');
            return text;
        }
        case Input::HtmlAdoptionAgency:
            // Each </b> runs the adoption agency over a stack of 900 elements:
            // the last <b> is cloned one <div> further down, 600 times for
            // each of the 300; then the <div>s close and it starts again.
            text = kHtmlHead;
            Fill(text, bytes, "", [](std::uint64_t i, std::string& s) {
                // One round is 300 <b>, 600 <div>, 300 × 601 = 180,300 </b>, then 600 </div>:
                // 181,800 pieces.
                constexpr std::uint64_t kBold = 300, kBlocks = 600;
                constexpr std::uint64_t kEnds = kBold * (kBlocks + 1);
                constexpr std::uint64_t kRound = kBold + kBlocks + kEnds + kBlocks;
                // Position within the current round; the pattern repeats for as long as Fill keeps
                // asking.
                const std::uint64_t at = i % kRound;
                if (at < kBold) {
                    s = "<b id=";
                    // Ids keep counting across rounds: piece 181,805 is the sixth <b> of the
                    // second round and gets id 305.
                    AppendNumber(s, i / kRound * kBold + at);
                    s += '>';
                } else if (at < kBold + kBlocks) {
                    s = "<div>";
                } else if (at < kBold + kBlocks + kEnds) {
                    s = "</b>";
                } else {
                    s = "</div>";
                }
            });
            return text;
        // The next three inputs repeat one bare start tag, with no text or end tag between, until
        // the body is full.
        case Input::HtmlParagraphs:
            text = kHtmlHead;
            Fill(text, bytes, "", [](std::uint64_t, std::string& s) { s = "<p>"; });
            return text;
        case Input::HtmlAnchors:
            text = kHtmlHead;
            Fill(text, bytes, "", [](std::uint64_t, std::string& s) { s = "<a>"; });
            return text;
        case Input::HtmlLineBreaks:
            text = kHtmlHead;
            Fill(text, bytes, "", [](std::uint64_t, std::string& s) { s = "<br>"; });
            return text;
        case Input::HtmlDeepEndTags:
            // An end tag that closes nothing walks the open elements down to
            // the first block such as <div> or <p>: <span> is none, so each
            // </q> walks all 995.
            text = kHtmlHead;
            // The 995 <span>s are opened once before the fill, so every </q> after them meets the
            // same deep stack.
            for (int i = 0; i < 995; ++i) text += "<span>";
            Fill(text, bytes, "", [](std::uint64_t, std::string& s) { s = "</q>"; });
            return text;
        case Input::HtmlDistinctLinks:
            text = kHtmlHead;
            // Unquoted addresses /p0, /p1, ... so every link in the body has a different href.
            Fill(text, bytes, "", [](std::uint64_t i, std::string& s) {
                s = "<a href=/p";
                AppendNumber(s, i);
                s += '>';
            });
            return text;
        // A single anchor whose href value is padded with 'x' so head, value and tail add up to
        // exactly `bytes`.
        case Input::HtmlLongAttribute: {
            text = kHtmlHead;
            text += "<a href=\"/p?q=";
            constexpr std::string_view tail = "\">link</a>\n";
            // The count is whatever is left once the head, the href opening and the tail are in.
            text.append(bytes - text.size() - tail.size(), 'x');
            text += tail;
            return text;
        }
        case Input::HtmlManyAttributes:
            text = kHtmlHead;
            text += "<a href=/p";
            // The tail closes the start tag, so Fill's blank padding falls inside the tag, after
            // the last attribute a<N>=1.
            Fill(text, bytes, ">link</a>\n", [](std::uint64_t i, std::string& s) {
                s = " a";
                AppendNumber(s, i);
                s += "=1";
            });
            return text;
        case Input::HtmlCommentedLinks:
            text = kHtmlHead;
            // Each link is inside its own comment, so the query sees them only after the entry
            // unwraps comments.
            Fill(text, bytes, "", [](std::uint64_t i, std::string& s) {
                s = "<!--<a href=/p";
                AppendNumber(s, i);
                s += ">-->";
            });
            return text;
        case Input::JsonPageList: {
            // About 4 kB a page: its address, thumbnail and a few articles.
            text = "{\"edition\":{\"date\":\"2024-05-17\",\"title\":\"Daily edition\",\"pages\":[";
            // The tail closes the pages array, the edition and the root object, so the padding
            // blanks sit between the last page and its closing bracket.
            Fill(text, bytes, "]}}\n", [](std::uint64_t i, std::string& s) {
                const std::string n = std::to_string(i + 1);
                // Only the first page goes without a leading comma, which keeps the array valid
                // whatever count fits.
                s = i == 0 ? "" : ",";
                // Pages are numbered from 1, and the page number appears in its url, its thumb and
                // its article ids.
                s += "{\"page\":" + n + ",\"section\":\"News\",\"url\":\"/edition/2024-05-17/p" +
                     n + ".pdf\",\"thumb\":\"/edition/2024-05-17/t" + n +
                     ".jpg\",\"width\":2480,\"height\":3508,\"articles\":[";
                // Six articles of nine sentences each make up most of a page's size.
                for (int a = 0; a < 6; ++a) {
                    const std::string id = n + "-" + std::to_string(a);
                    s += std::string(a == 0 ? "" : ",") + "{\"id\":\"" + id +
                         "\",\"title\":\"Story " + id + "\",\"text\":\"";
                    for (int w = 0; w < 9; ++w) {
                        s += "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
                    }
                    s += "\",\"box\":[120,340,860,1210]}";
                }
                s += "]}";
            });
            return text;
        }
        case Input::JsonNumbers:
            text = "[";
            // Every piece ends in a comma, so the tail's final 0 gives that last comma an element
            // and the array stays valid; the JSON cases below end the same way.
            Fill(text, bytes, "0]\n", [](std::uint64_t i, std::string& s) {
                // Digits cycle 0 to 9: the piece for i = 23 is "3,".
                s = static_cast<char>('0' + i % 10);
                s += ',';
            });
            return text;
        case Input::JsonEmptyArrays:
            text = "[";
            Fill(text, bytes, "[]]\n", [](std::uint64_t, std::string& s) { s = "[],"; });
            return text;
        case Input::JsonRepeatedNames:
            text = "{";
            // The same name with values cycling 0 to 9; the tail adds one more "k":0 with no
            // trailing comma.
            Fill(text, bytes, "\"k\":0}\n", [](std::uint64_t i, std::string& s) {
                s = "\"k\":";
                s += static_cast<char>('0' + i % 10);
                s += ',';
            });
            return text;
        case Input::JsonDeepObjects: {
            // 62 levels inside the array: two below the document's depth limit.
            std::string unit;
            // Sixty-two nested objects, each under the name x, around a single 0; one unit is 62 ×
            // 5 + 1 + 62 + 1 = 374 bytes.
            for (int d = 0; d < 62; ++d) unit += "{\"x\":";
            unit += '0';
            unit.append(62, '}');
            unit += ',';
            text = "[";
            Fill(text, bytes, "0]\n", [&](std::uint64_t, std::string& s) { s = unit; });
            return text;
        }
        case Input::JsonWideObjects:
            text = "[";
            Fill(text, bytes, "0]\n",
                 [](std::uint64_t, std::string& s) { s = "{\"x\":0,\"y\":[0]},"; });
            return text;
        case Input::JsonAddresses:
            text = "[";
            // Addresses are numbered from 1 up, and the tail adds /files/p0.pdf as the final
            // element.
            Fill(text, bytes, "\"/files/p0.pdf\"]\n", [](std::uint64_t i, std::string& s) {
                s = "\"/files/p";
                AppendNumber(s, i + 1);
                s += ".pdf\",";
            });
            return text;
        default:
            // Any input that is neither a body kind above nor an HtmlShapes shape is a caller
            // error.
            if (const auto shape = ShapeOf(input)) return HtmlShapes::Page(*shape, bytes);
            throw std::logic_error("not a body");
    }
}

// Writes the bytes unchanged; a failure anywhere shows up at the flush and throws with the path.
void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Writes text gzip-coded, as a publisher's server sends it; returns the size.
std::uint64_t WriteGzip(const fs::path& path, std::string_view text) {
    z_stream z{};
    // Window bits 15 + 16 ask zlib for a gzip header and trailer instead of the zlib wrapper;
    // level 6, memory level 8.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::ofstream out(path, std::ios::binary);
    std::array<unsigned char, 1 << 16> buffer;
    // zlib only reads through next_in; the const_cast just meets its non-const signature.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    std::size_t left = text.size();
    int status = Z_OK;
    do {
        // avail_in is a uInt, so input goes in chunks of at most 1 GiB; a 3 GiB body takes three
        // rounds.
        const auto take = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        z.avail_in = take;
        left -= take;
        // Z_FINISH is given only with the last chunk; an empty text gets it on the first round and
        // yields only the gzip header and trailer.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // Drains deflate's output 64 KiB at a time; a buffer left partly empty means the current
        // chunk is consumed.
        do {
            z.next_out = buffer.data();
            z.avail_out = buffer.size();
            status = deflate(&z, flush);
            out.write(reinterpret_cast<const char*>(buffer.data()),
                      static_cast<std::streamsize>(buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    } while (left > 0 || status != Z_STREAM_END);
    // total_out counts the compressed bytes written, gzip header and trailer included: the size
    // the body takes on the wire.
    const std::uint64_t size = z.total_out;
    deflateEnd(&z);
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
    return size;
}

// ---- page files ------------------------------------------------------------

constexpr int kA4Width = 2480;  // A4 at 300 dpi
constexpr int kA4Height = 3508;
// 300 dots per inch expressed in dots per metre (300 / 0.0254 ≈ 11811), for the PNG pHYs chunk and
// the BMP header.
constexpr int kDotsPerMetre = 11811;

// Xorshift state shared by Random and ScanPixels; it must never be zero, or every later value
// stays zero.
std::uint64_t state = 0x9E3779B97F4A7C15ULL;
// One xorshift step with shifts 13, 7 and 17, returning the new state.
std::uint64_t Random() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// A photo-like scan: smooth shapes in colour with a little grain, which
// compresses as real photos do (a few MB as PNG, well under one as JPEG).
std::vector<unsigned char> ScanPixels() {
    // Reseeding makes every call produce identical pixels, so the PNG and JPEG scans are
    // byte-for-byte repeatable.
    state = 0x9E3779B97F4A7C15ULL;
    std::vector<float> across(kA4Width), down(kA4Height);
    // Precomputed waves along each axis: one smooth and one finer, each added into every pixel of
    // its column or row.
    for (int x = 0; x < kA4Width; ++x)
        across[x] = 60 * std::sin(x / 170.0F) + 30 * std::sin(x / 23.0F);
    for (int y = 0; y < kA4Height; ++y)
        down[y] = 60 * std::cos(y / 240.0F) + 30 * std::sin(y / 37.0F);
    // Interleaved RGB, row after row: 2480 × 3508 × 3 = 26,099,520 bytes.
    std::vector<unsigned char> pixels(std::size_t{kA4Width} * kA4Height * 3);
    std::size_t at = 0;
    for (int y = 0; y < kA4Height; ++y) {
        for (int x = 0; x < kA4Width; ++x) {
            // The waves reach ±90 along each axis, so base runs from about -52 to 308 and the
            // clamp below cuts the ends.
            const float base = 128 + across[x] + down[y];
            for (int c = 0; c < 3; ++c) {
                // Channels sit 25 apart (red -25, green 0, blue +25) with grain of -1, 0 or +1:
                // base 128 gives blue 152 to 154.
                const float value = base + 25 * c - 25 + static_cast<float>(Random() % 3) - 1;
                pixels[at++] = static_cast<unsigned char>(std::clamp(value, 0.0F, 255.0F));
            }
        }
    }
    return pixels;
}

// Lets File close the stream on every return and throw path, including the libpng error path.
struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenForWriting(const fs::path& path) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::runtime_error("cannot write " + path.string());
    return file;
}

// Writes the scan as an 8-bit RGB PNG, one 7,440-byte row per call, marked 300 dpi.
void WritePng(const fs::path& path, const std::vector<unsigned char>& pixels) {
    File file = OpenForWriting(path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on an error; the structs are freed before throwing, and File's
    // destructor closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write " + path.string());
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, kA4Width, kA4Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, kDotsPerMetre, kDotsPerMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < kA4Height; ++y)
        png_write_row(png, pixels.data() + std::size_t{kA4Width} * 3 * y);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

// Compresses rows of `components` bytes per pixel (3 for RGB, otherwise grayscale) at quality 85
// and 300 dpi into a memory buffer, returned as a vector.
std::vector<unsigned char> EncodeJpeg(const unsigned char* pixels, int width, int height,
                                      int components) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates `out` and sets `size` as compression runs; both are valid only after
    // jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    // Density unit 1 means dots per inch.
    cinfo.density_unit = 1;
    cinfo.X_density = 300;
    cinfo.Y_density = 300;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Row offset is next_scanline × width × components; libjpeg reads the row and never writes
        // it, despite JSAMPROW being non-const.
        auto* row = const_cast<JSAMPROW>(pixels + std::size_t{cinfo.next_scanline} *
                                                      static_cast<std::size_t>(width * components));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<unsigned char> bytes(out, out + size);
    // The buffer from jpeg_mem_dest is malloc-allocated and freed with free once copied.
    std::free(out);
    return bytes;
}

// Appends the four bytes of value, most significant first.
void PutBigEndian32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
}

// A PNG chunk: data length, type, data, then a CRC over type and data only, which is why the CRC
// skips the first 4 bytes.
void WritePngChunk(std::FILE* file, std::string_view type, std::string_view data) {
    std::string chunk;
    PutBigEndian32(chunk, static_cast<std::uint32_t>(data.size()));
    chunk += type;
    chunk += data;
    const auto crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.data() + 4),
                           static_cast<uInt>(chunk.size() - 4));
    PutBigEndian32(chunk, static_cast<std::uint32_t>(crc));
    if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size())
        throw std::runtime_error("cannot write the PNG bomb");
}

// 16384 x 16384 pixels of 16-bit RGBA, every one zero: 2 GiB of samples in
// about 2 MB of deflate data.
void WritePngBomb(const fs::path& path) {
    // 16384 × 16384 pixels × 8 bytes (16-bit RGBA) = 2,147,483,648 bytes of samples.
    constexpr std::uint32_t kSide = 16384;
    File file = OpenForWriting(path);
    std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, file.get());
    std::string header;
    PutBigEndian32(header, kSide);
    PutBigEndian32(header, kSide);
    header += std::string_view("\x10\x06\x00\x00\x00", 5);  // depth 16, RGBA, no interlace
    WritePngChunk(file.get(), "IHDR", header);

    z_stream z{};
    deflateInit(&z, 9);
    // One scanline: filter byte 0 followed by 16384 × 8 = 131,072 zero sample bytes.
    const std::vector<unsigned char> row(1 + kSide * 8, 0);  // filter byte, then samples
    std::string out(1 << 20, '\0');
    // Runs kSide + 1 passes: one per row, then a final pass with no input that finishes the
    // stream.
    for (std::uint32_t y = 0; y <= kSide; ++y) {
        const bool last = y == kSide;
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        int status = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const std::size_t made = out.size() - z.avail_out;
            // Each full output buffer becomes its own IDAT chunk of up to 1 MiB; PNG readers join
            // consecutive IDATs into one stream.
            if (made > 0) WritePngChunk(file.get(), "IDAT", std::string_view(out.data(), made));
        } while (z.avail_out == 0 || (last && status != Z_STREAM_END));
    }
    deflateEnd(&z);
    WritePngChunk(file.get(), "IEND", "");
}

// A real 16 x 16 JPEG whose frame header is made to claim 65500 x 65500.
void WriteJpegHugeHeader(const fs::path& path) {
    std::vector<unsigned char> gray(16 * 16, 128);
    auto bytes = EncodeJpeg(gray.data(), 16, 16, 1);
    // Starts past the two-byte start-of-image marker; i + 9 < size keeps the width bytes at i + 7
    // and i + 8 in range.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
            // Height and width each become 0xFFDC, which is 65500; the scan data still holds 16 ×
            // 16 pixels.
            bytes[i + 5] = bytes[i + 7] = 0xFF;
            bytes[i + 6] = bytes[i + 8] = 0xDC;
            WriteFile(path,
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            return;
        }
    }
    // Reached only if the encoder emitted no baseline frame header.
    throw std::logic_error("no SOF0 in the JPEG");
}

// Appends the low `bytes` bytes of value, least significant first.
void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// One pixel drawn on a logical screen of 16384 x 16384, which a GIF reader
// allocates whole (the pixel limit's largest square).
void WriteGifHugeScreen(const fs::path& path) {
    std::string gif = "GIF89a";
    // Logical screen width and height, each 16384.
    PutLittleEndian(gif, 16384, 2);
    PutLittleEndian(gif, 16384, 2);
    gif += std::string_view("\x80\x00\x00", 3);  // a global table of 2 colours
    // The two table entries: black, then white.
    gif += std::string_view("\x00\x00\x00\xff\xff\xff", 6);
    gif += std::string_view("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);  // 1 x 1 at 0,0
    // LZW, minimum code size 2: clear (4), index 0, end (5) in 3-bit codes.
    gif += std::string_view("\x02\x02\x44\x01\x00", 5);
    // The GIF trailer.
    gif += ';';
    WriteFile(path, gif);
}

// A BMP header of 16384 x 16384 at 32 bits and no pixel data after it: the
// reader fills the missing rows with zeros.
void WriteBmpHugeHeader(const fs::path& path) {
    std::string bmp = "BM";
    // 54 bytes: the 14-byte file header plus the 40-byte info header, with no pixel data.
    PutLittleEndian(bmp, 54, 4);  // file size as written
    PutLittleEndian(bmp, 0, 4);
    PutLittleEndian(bmp, 54, 4);  // pixel data offset
    // Info header size 40, followed by width and height of 16384 each.
    PutLittleEndian(bmp, 40, 4);
    PutLittleEndian(bmp, 16384, 4);
    PutLittleEndian(bmp, 16384, 4);
    // One plane, 32 bits per pixel.
    PutLittleEndian(bmp, 1, 2);
    PutLittleEndian(bmp, 32, 2);
    PutLittleEndian(bmp, 0, 4);  // BI_RGB
    // Image size 0, allowed for uncompressed data; the two zeros after the resolution are the
    // colour counts.
    PutLittleEndian(bmp, 0, 4);
    PutLittleEndian(bmp, kDotsPerMetre, 4);
    PutLittleEndian(bmp, kDotsPerMetre, 4);
    PutLittleEndian(bmp, 0, 4);
    PutLittleEndian(bmp, 0, 4);
    WriteFile(path, bmp);
}

// The A4 scan as PNG and JPEG, made once per shared folder.
fs::path SharedScan(const fs::path& shared, std::string_view extension) {
    const fs::path png = shared / "a4.png";
    const fs::path jpeg = shared / "a4.jpg";
    if (!fs::exists(png) || !fs::exists(jpeg)) {
        fs::create_directories(shared);
        const auto pixels = ScanPixels();
        WritePng(png, pixels);
        const auto bytes = EncodeJpeg(pixels.data(), kA4Width, kA4Height, 3);
        WriteFile(jpeg,
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return extension == ".png" ? png : jpeg;
}

// Creates folder/pages and writes the family's page files there, returning their paths in page
// order.
std::vector<fs::path> PageFiles(const Family& family, const fs::path& folder,
                                const fs::path& shared) {
    const fs::path pages = folder / "pages";
    fs::create_directories(pages);
    switch (family.input) {
        case Input::PngBomb:
            WritePngBomb(pages / "p001.png");
            return {pages / "p001.png"};
        case Input::JpegHugeHeader:
            WriteJpegHugeHeader(pages / "p001.jpg");
            return {pages / "p001.jpg"};
        case Input::GifHugeScreen:
            WriteGifHugeScreen(pages / "p001.gif");
            return {pages / "p001.gif"};
        case Input::BmpHugeHeader:
            WriteBmpHugeHeader(pages / "p001.bmp");
            return {pages / "p001.bmp"};
        case Input::PngPage:
        case Input::JpegPage:
        case Input::PngEdition: {
            const std::string extension = family.input == Input::JpegPage ? ".jpg" : ".png";
            const fs::path scan = SharedScan(shared, extension);
            std::vector<fs::path> files;
            for (std::int64_t i = 1; i <= family.count; ++i) {
                char name[32];
                // Names run p001, p002, ...; counts past 999 just get wider numbers, such as
                // p1000.
                std::snprintf(name, sizeof name, "p%03lld%s", static_cast<long long>(i),
                              extension.c_str());
                // Each page a file of its own, as downloaded, without copying the bytes.
                fs::remove(pages / name);
                fs::create_hard_link(scan, pages / name);
                files.push_back(pages / name);
            }
            return files;
        }
        // The PDF inputs each choose a PdfPages kind; WritePdfPages writes family.count files and
        // may reuse what is in the shared folder.
        case Input::PdfNewsPage:
            return WritePdfPages(PdfPages::NewsPage, family.count, pages, shared);
        case Input::PdfNearElementBound:
            return WritePdfPages(PdfPages::NearElementBound, family.count, pages, shared);
        case Input::PdfLongArrays:
            return WritePdfPages(PdfPages::LongArrays, family.count, pages, shared);
        case Input::PdfManyPages:
            return WritePdfPages(PdfPages::ManyPages, family.count, pages, shared);
        case Input::PdfReferenceChain:
            return WritePdfPages(PdfPages::ReferenceChain, family.count, pages, shared);
        case Input::PdfDeepPageTree:
            return WritePdfPages(PdfPages::DeepPageTree, family.count, pages, shared);
        case Input::PdfObjectStreamChain:
            return WritePdfPages(PdfPages::ObjectStreamChain, family.count, pages, shared);
        case Input::PdfSharedFieldName:
            return WritePdfPages(PdfPages::SharedFieldName, family.count, pages, shared);
        default:
            throw std::logic_error("not page files");
    }
}

}  // namespace

const std::vector<Family>& Families() {
    // Built once, on the first call, as the fixed families followed by the image families; the
    // returned reference and pointers into it stay valid for the rest of the run.
    static const std::vector<Family> all = [] {
        auto families = kFamilies;
        const auto& images = ImageFamilies();
        families.insert(families.end(), images.begin(), images.end());
        return families;
    }();
    return all;
}

// Linear search by exact name; returns the first match, or nullptr when no family has that name.
const Family* FindFamily(std::string_view name) {
    for (const auto& family : Families())
        if (family.name == name) return &family;
    return nullptr;
}

// Creates folder and writes the family's inputs into it, returning their sizes; a rule task
// (Input::None) gets the folder and a zero size only.
InputSize Generate(const Family& family, std::uint64_t bodyBytes, const fs::path& folder,
                   const fs::path& shared) {
    fs::create_directories(folder);
    InputSize size;
    if (family.input == Input::None) return size;
    // Hand-made images are handled before the entry checks: one image page, whose path goes into
    // pages.txt.
    if (family.input == Input::HandMadeImage) {
        fs::create_directories(folder / "pages");
        std::ofstream(folder / "pages.txt")
            << WriteImagePage(family, folder / "pages", size).string() << '\n';
        return size;
    }
    if (family.entry == Entry::PageFiles) return GeneratePageFile(family, folder);
    // A merge gets pages.txt with one path per line; its size sums the file sizes, so each
    // hard-linked copy of the scan counts in full.
    if (family.entry == Entry::Merge) {
        std::ofstream list(folder / "pages.txt");
        for (const auto& file : PageFiles(family, folder, shared)) {
            list << file.string() << '\n';
            size.bytes += fs::file_size(file);
        }
        return size;
    }
    // Every remaining family is a body: written plain as body and gzip-coded as body.gz, with
    // bytes the plain size and wireBytes the coded one.
    const std::string body = Body(family.input, static_cast<std::size_t>(bodyBytes));
    WriteFile(folder / "body", body);
    size.bytes = body.size();
    size.wireBytes = WriteGzip(folder / "body.gz", body);
    return size;
}

}  // namespace qv::bench
