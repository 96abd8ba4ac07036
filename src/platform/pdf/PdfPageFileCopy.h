#pragma once

#include <qpdf/QPDF.hh>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pdf/PdfFieldNames.h"
#include "platform/pdf/PdfMergeWriter.h"
#include "platform/pdf/PdfPageTree.h"

namespace qv::platform {

// Writes the pages of one page file, and every object they reach, into the
// merge's unit: references renumbered, stream data copied as it stands in
// the file (qpdf decrypts that of an encrypted file), inherited attributes
// set on each page, annotations kept, and the form fields behind widget
// annotations listed in the merged form under names of their own. Walks
// without recursion, whatever the file holds.
class PdfPageFileCopy {
  public:
    // Throws on any failure; the caller rolls the unit back. Stream data
    // goes to the output in pieces, never held whole.
    static void Append(QPDF& source, const std::vector<PdfPageTree::Page>& pages,
                       PdfMergeWriter& out, PdfFieldNames& names);
};

}  // namespace qv::platform
