#pragma once

#include <qpdf/QPDF.hh>

#include <cstddef>

namespace qv::platform {

// Copies pages between documents with their annotations; form fields behind
// widget annotations come along into the target's form.
class PdfPageCopy {
  public:
    // Appends copies of all of source's pages, first to last, and returns
    // how many. Throws on any failure, after taking out again the pages it
    // had appended, so the target's page list is as before.
    static std::size_t AppendAll(QPDF& source, QPDF& target);
};

}  // namespace qv::platform
