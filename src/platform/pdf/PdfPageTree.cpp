#include "platform/pdf/PdfPageTree.h"

#include <set>
#include <stdexcept>
#include <string>

#include "platform/pdf/PageFileRefusal.h"

namespace qv::platform {
namespace {

using Inherited = std::array<QPDFObjectHandle, PdfPageTree::kInherited.size()>;

struct Node {
    QPDFObjectHandle object;
    std::size_t depth;
    Inherited inherited;
};

[[noreturn]] void RefuseTooDeep() {
    throw PageFileRefusal("PDF page tree deeper than " + std::to_string(PdfPageTree::kMaxDepth) +
                          " levels");
}

[[noreturn]] void RefuseTooManyPages(std::size_t maxPages) {
    throw PageFileRefusal("PDF with more than " + std::to_string(maxPages) + " pages");
}

// Calls visit(page, inherited) for each page, first to last.
// Leaves that are no page dictionary are refused when strict, else counted.
template <typename Visit>
void Walk(QPDF& pdf, std::size_t maxPages, bool strict, Visit visit) {
    auto root = pdf.getRoot().getKey("/Pages");
    if (!root.isDictionary()) throw std::runtime_error("no page tree");
    std::vector<Node> pending{{root, 1, {}}};
    std::set<QPDFObjGen> nodes;
    std::size_t pages = 0;
    while (!pending.empty()) {
        Node node = std::move(pending.back());
        pending.pop_back();
        auto kids =
            node.object.isDictionary() ? node.object.getKey("/Kids") : QPDFObjectHandle::newNull();
        if (!kids.isArray()) {
            // qpdf takes any other leaf for a page with a warning (overriding
            // its type): a strict read refuses it, as it refuses warnings.
            if (strict && !node.object.isDictionaryOfType("/Page"))
                throw std::runtime_error("a page that is no page dictionary");
            if (++pages > maxPages) RefuseTooManyPages(maxPages);
            visit(node.object, node.inherited);
            continue;
        }
        if (node.depth > PdfPageTree::kMaxDepth) RefuseTooDeep();
        if (node.object.isIndirect() && !nodes.insert(node.object.getObjGen()).second)
            throw std::runtime_error("a loop in the page tree");
        Inherited inherited = node.inherited;
        for (std::size_t i = 0; i < inherited.size(); ++i) {
            auto value = node.object.getKey(std::string(PdfPageTree::kInherited[i]));
            if (!value.isNull()) inherited[i] = value;
        }
        const int count = kids.getArrayNItems();
        // Each kid is at least a reference in the file: the element bound
        // on the file bounds this list too.
        for (int i = count; i-- > 0;)
            pending.push_back({kids.getArrayItem(i), node.depth + 1, inherited});
    }
}

}  // namespace

std::vector<PdfPageTree::Page> PdfPageTree::Pages(QPDF& pdf, std::size_t maxPages) {
    std::vector<Page> pages;
    Walk(pdf, maxPages, true, [&](QPDFObjectHandle& page, Inherited& inherited) {
        Page entry{page, {}};
        for (std::size_t i = 0; i < inherited.size(); ++i)
            if (inherited[i].isInitialized() && !page.hasKey(std::string(kInherited[i])))
                entry.inherited[i] = inherited[i];
        pages.push_back(std::move(entry));
    });
    return pages;
}

std::size_t PdfPageTree::Count(QPDF& pdf) {
    std::size_t count = 0;
    Walk(pdf, static_cast<std::size_t>(-1), false, [&](QPDFObjectHandle&, Inherited&) { ++count; });
    return count;
}

}  // namespace qv::platform
