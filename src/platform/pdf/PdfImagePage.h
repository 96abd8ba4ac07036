#pragma once

#include <qpdf/PDFVersion.hh>
#include <qpdf/QPDF.hh>

#include <memory>

#include "platform/pdf/PageFileReader.h"
#include "platform/pdf/PdfImage.h"

namespace qv::platform {

// Appends one page to a document that shows an image filling it, the page
// sized from the image's resolution.
class PdfImagePage {
  public:
    // Raises minimumVersion to what the image needs (soft masks, 16-bit
    // samples). The page tree is touched last, so a failure adds no page.
    // The image's data is read through reader when the document is written.
    static void Append(QPDF& pdf, const PdfImage& image, PDFVersion& minimumVersion,
                       const std::shared_ptr<PageFileReader>& reader);
};

}  // namespace qv::platform
