#pragma once

#include <qpdf/QPDF.hh>

#include <cstddef>

namespace qv::platform {

// Copies pages between documents with their annotations; form fields behind
// widget annotations come along into the target's form.
class PdfPageCopy {
  public:
    // What a copy makes of a source that qpdf read only with warnings.
    enum class Warnings {
        Accept,  // the source is what a recovering reader made of a file
        Refuse,  // the source was read strictly: a warning means an object
                 // it could not read and copied as null
    };

    // Appends copies of all of source's pages, first to last, and returns
    // how many. Throws on any failure, when a page is no dictionary (an
    // object that could not be read), and with Refuse when reading the
    // source gave a warning, after taking out again the pages (and form
    // fields) it had appended, so the target's page list is as before.
    static std::size_t AppendAll(QPDF& source, QPDF& target, Warnings warnings);
};

}  // namespace qv::platform
