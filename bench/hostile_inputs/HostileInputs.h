#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace qv::bench {

// The program's entry point that one family's input goes through.
enum class Entry {
    CssQuery,            // CssQuery::QueryAbsoluteHrefs, as the html task calls it
    UnwrapThenCssQuery,  // UrlListBuildService::PreprocessHtmlForCssQuery, then the query
    JsonQuery,           // JsonQuery::SelectStringsFromJson, as the json task calls it
    Download,            // DownloadService::Download against a loopback publisher
    Merge,               // PdfGenerator::GenerateFromFiles
    PageFiles,           // DownloadService::Download to its end: a rule task's page files
};

// What a family's input is made of.
enum class Input {
    None,  // a rule task: no body at all
    HtmlEditionIndex,
    HtmlAdoptionAgency,
    HtmlParagraphs,
    HtmlAnchors,
    HtmlLineBreaks,
    HtmlDeepEndTags,
    HtmlDistinctLinks,
    HtmlLongAttribute,
    HtmlManyAttributes,
    HtmlCommentedLinks,
    // Large and sloppy pages of real shapes (HtmlShapes).
    HtmlSloppyTeasers,
    HtmlUnclosedFonts,
    HtmlArchiveTable,
    HtmlArchiveMenu,
    HtmlScriptState,
    HtmlImageMaps,
    HtmlTextView,
    JsonPageList,
    JsonNumbers,
    JsonEmptyArrays,
    JsonRepeatedNames,
    JsonDeepObjects,
    JsonWideObjects,
    JsonAddresses,
    PngPage,
    JpegPage,
    PngBomb,
    JpegHugeHeader,
    GifHugeScreen,
    BmpHugeHeader,
    PngEdition,
    HandMadeImage,  // ImageInputs.cpp, told apart by the family's name
    // PDF page files (HostilePdfs.h)
    PdfNewsPage,
    PdfNearElementBound,
    PdfLongArrays,
    PdfManyPages,
    PdfReferenceChain,
    PdfDeepPageTree,
    PdfObjectStreamChain,
    PdfSharedFieldName,
    PageFilesPlain,           // page files of 64 KiB
    PageFilesLarge,           // page files of 264 KiB: what a cookie flood's responses take
    PageFilesCookieFlood,     // the same, each response setting 50 new cookies of 4 KB
    PageFilesStackedCodings,  // 1 GiB of zeros in gzip, gzip, gzip
};

// One kind of response, hostile or ordinary, run at the largest size allowed.
struct Family {
    std::string_view name;
    std::string_view group;  // the families compared with each other
    bool ordinary;           // the reference the group's hostile families stand beside
    Entry entry;
    Input input;
    std::string_view query;  // the selector or path; for Download the task's
    std::int64_t count;      // pages of an edition, nnDefault of a rule task
    std::string_view what;
};

const std::vector<Family>& Families();
const Family* FindFamily(std::string_view name);

struct InputSize {
    std::uint64_t bytes = 0;      // the body or the page files, as the program reads them
    std::uint64_t wireBytes = 0;  // gzip-coded, as a publisher may send a body; 0 for page files
};

// Writes the family's input into folder: "body" and "body.gz" for a body,
// the page files listed one a line in "pages.txt" for a merge, "page" (as
// sent) for page files. Bodies fill
// bodyBytes exactly. Page files made once are kept in shared and linked.
// The same arguments give the same bytes.
InputSize Generate(const Family& family, std::uint64_t bodyBytes,
                   const std::filesystem::path& folder, const std::filesystem::path& shared);

}  // namespace qv::bench
