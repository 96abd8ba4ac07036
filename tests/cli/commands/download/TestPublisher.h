#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/CalendarDate.h"

namespace qv::test {
class TestSite;
}

namespace qv::cli::test {

// A publisher on loopback. For each edition date it has, "/api/<yyyyMMdd>.json"
// lists the addresses of its page files ({"pages": [...]}); the page files
// are one-page PDFs showing "page <NN> of <yyyyMMdd>". A date without an
// edition answers 404 for its listing.
class TestPublisher {
  public:
    struct Edition {
        base::CalendarDate date;
        int pages = 1;
        std::set<int> missing = {};  // listed, but the page file answers 404
        std::set<int> garbage = {};  // served as text that is no PDF
        std::set<int> tooLong = {};  // a PDF of more pages than the merge takes
    };

    explicit TestPublisher(const std::vector<Edition>& editions);
    ~TestPublisher();

    // The address of the listing, with "{{yyyyMMdd}}" for the date.
    std::string ListingTemplate() const;
    // The text a page file shows, and the bytes of a garbage page file.
    static std::string PageText(base::CalendarDate date, int position);
    static std::string GarbageBytes(int position);
    static std::string TooLongPdf();

    // The dates whose listing was asked for, in order ("yyyyMMdd").
    std::vector<std::string> ListingRequests() const;
    // Requests for page files.
    std::size_t PageRequests() const;

  private:
    std::unique_ptr<qv::test::TestSite> site_;
};

}  // namespace qv::cli::test
