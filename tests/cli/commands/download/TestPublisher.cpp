/*
 * Builds one map from URL path to response body out of the edition descriptions and hands it to a
 * qv::test::TestSite on loopback, so every answer is fixed when the constructor runs. Paths absent
 * from the map, such as missing pages or dates with no edition, are left for the site to refuse.
 * Later calls only read the site's record of request targets: ListingRequests and PageRequests
 * sort it by path prefix. The static helpers produce the exact bytes served, so tests can compare
 * downloads against them.
 */
#include "cli/commands/download/TestPublisher.h"

#include <map>

#include "base/Text.h"
#include "cli/commands/download/TestPdf.h"
#include "engine/download/TestSite.h"
#include "platform/pdf/PdfGenerator.h"

namespace qv::cli::test {

namespace {

// Formats the page position to width 2 with base::FormatInteger, the form used both in page paths
// and in the page text.
std::string Nn(int position) {
    return base::FormatInteger(position, 2);
}

// For each edition, adds "/api/<day>.json" listing every page from 1 to pages, and a body for each
// page not in missing. With pages 2 the listing is
// {"pages":["@S/p/<day>/01.pdf","@S/p/<day>/02.pdf"]}. With pages 0 it is {"pages":[]}. A repeated
// date overwrites the earlier edition's entries.
std::map<std::string, std::string> Pages(const std::vector<TestPublisher::Edition>& editions) {
    std::map<std::string, std::string> pages;
    for (const auto& e : editions) {
        const auto day = base::FormatYyyyMmDd(e.date);
        std::string listing = R"({"pages":[)";
        for (int p = 1; p <= e.pages; ++p) {
            const auto path = "/p/" + day + "/" + Nn(p) + ".pdf";
            listing += (p > 1 ? "," : "") + std::string("\"@S") + path + "\"";
            // Missing pages stay in the listing but get no body.
            if (e.missing.contains(p)) continue;
            // Garbage takes precedence over tooLong, and tooLong over a normal page, when a
            // position is in more than one set.
            pages[path] = e.garbage.contains(p)   ? TestPublisher::GarbageBytes(p)
                          : e.tooLong.contains(p) ? TestPublisher::TooLongPdf()
                                                  : OnePagePdf(TestPublisher::PageText(e.date, p));
        }
        listing += "]}";
        pages["/api/" + day + ".json"] = listing;
    }
    return pages;
}

}  // namespace

TestPublisher::TestPublisher(const std::vector<Edition>& editions)
    : site_(std::make_unique<qv::test::TestSite>(Pages(editions))) {}

TestPublisher::~TestPublisher() = default;

std::string TestPublisher::ListingTemplate() const {
    return site_->Base() + "/api/{{yyyyMMdd}}.json";
}

std::string TestPublisher::PageText(base::CalendarDate date, int position) {
    return "page " + Nn(position) + " of " + base::FormatYyyyMmDd(date);
}

std::string TestPublisher::TooLongPdf() {
    // One page over PdfGenerator::kMaxPagesPerFile, so a merge that enforces the limit must reject
    // this file.
    const int pages = static_cast<int>(platform::PdfGenerator::kMaxPagesPerFile) + 1;
    // Object 1 is the catalog and object 2 the page tree, which is left empty until the kids are
    // known. Page objects follow from number 3, matching PdfFromObjects' numbering from 1. For 3
    // pages, kids is "3 0 R 4 0 R 5 0 R ".
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        kids += std::to_string(i + 3) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return PdfFromObjects(objects);
}

std::string TestPublisher::GarbageBytes(int position) {
    return "this is no page file " + Nn(position) + "\n";
}

std::vector<std::string> TestPublisher::ListingRequests() const {
    std::vector<std::string> dates;
    for (const auto& target : site_->Targets()) {
        // substr(5, 8) takes the eight characters after "/api/", which is the yyyyMMdd date.
        // Repeated requests appear once each, in the order Targets returns them.
        if (target.starts_with("/api/")) dates.push_back(target.substr(5, 8));
    }
    return dates;
}

std::size_t TestPublisher::PageRequests() const {
    std::size_t count = 0;
    // Counts every "/p/" request, including repeats and those answered 404.
    for (const auto& target : site_->Targets()) count += target.starts_with("/p/") ? 1 : 0;
    return count;
}

}  // namespace qv::cli::test
