#pragma once

#include "platform/pdf/PageFileReader.h"
#include "platform/pdf/PdfImage.h"
#include "platform/pdf/PdfMergeWriter.h"

namespace qv::platform {

// Writes one page into the merge's unit that shows an image filling it, the
// page sized from the image's resolution.
class PdfImagePage {
  public:
    // Raises the unit's version to what the image needs (soft masks, 16-bit
    // samples). The image's data is copied from its files through reader,
    // a piece at a time. Throws when the data cannot be read whole.
    static void Write(PdfMergeWriter& out, const PdfImage& image, PageFileReader& reader);
};

}  // namespace qv::platform
