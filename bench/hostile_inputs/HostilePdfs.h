#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qv::bench {

// The PDF page files of the merge's families, each written by hand object by
// object: an ordinary news page, and pages whose structure costs the merge
// (per-element bounds, long arrays, many pages, reference chains, deep page
// trees, form fields sharing one name).
enum class PdfPages {
    NewsPage,           // count news pages (hard links of one)
    NearElementBound,   // count files each just under the bound on syntax elements
    LongArrays,         // count one-page files, each page two arrays of 250,000 numbers
    ManyPages,          // count files of 10,000 pages each
    ReferenceChain,     // one page leading into a chain of 60,000 references
    DeepPageTree,       // one page under 5,000 one-kid page-tree nodes
    ObjectStreamChain,  // 25,000 object streams, each one's length held in the next
    SharedFieldName,    // count files of 8,000 pages, a field of one name on each
};

// Writes the family's page files into folder; files that do not depend on
// the count are made once in shared and linked.
std::vector<std::filesystem::path> WritePdfPages(PdfPages kind, std::int64_t count,
                                                 const std::filesystem::path& folder,
                                                 const std::filesystem::path& shared);

}  // namespace qv::bench
