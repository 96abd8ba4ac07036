#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace qv::platform {

// A PDF's page tree, walked without recursion: qpdf's own walks recurse once
// per level and end the program on a tree a few thousand levels deep.
class PdfPageTree {
  public:
    // Levels of page-tree nodes above a page, the root counted: a real
    // document's tree has a handful.
    static constexpr std::size_t kMaxDepth = 256;
    // The attributes a page takes from the nearest node above it that has
    // them when it has none of its own.
    static constexpr std::array<std::string_view, 4> kInherited = {"/MediaBox", "/CropBox",
                                                                   "/Resources", "/Rotate"};

    struct Page {
        QPDFObjectHandle object;
        // In kInherited's order; null where the page has its own or no node
        // above it has one.
        std::array<QPDFObjectHandle, kInherited.size()> inherited;
    };

    // The pages, first to last. Throws PageFileRefusal past kMaxDepth or
    // past maxPages pages, and std::runtime_error for a tree qpdf would not
    // read without a warning (a loop, a page that is no dictionary of type
    // /Page, no tree at all).
    static std::vector<Page> Pages(QPDF& pdf, std::size_t maxPages);
    // How many pages, within kMaxDepth, a kid that is no dictionary counted
    // as one; throws as Pages does otherwise.
    static std::size_t Count(QPDF& pdf);
};

}  // namespace qv::platform
