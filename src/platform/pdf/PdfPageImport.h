#pragma once

#include <memory>
#include <string>

#include "platform/pdf/PageFileReader.h"
#include "platform/pdf/PdfFieldNames.h"
#include "platform/pdf/PdfMergeWriter.h"

namespace qv::platform {

// Appends all pages of one PDF page file to a merge as one unit, within
// PdfGenerator's bounds on what a page file may cost: its declared objects
// and syntax are counted before the PDF library parses them, and its page
// tree is walked within PdfPageTree's bounds.
class PdfPageImport {
  public:
    enum class Strictness {
        Strict,   // read without recovery: a warning means an object lost
        Lenient,  // what the repair's recovering reader made of a file
    };

    // The file is read through reader, which the merge shares.
    explicit PdfPageImport(std::shared_ptr<PageFileReader> reader);

    // True when the pages were written and their unit committed. False for
    // a file that cannot be read (strictly: that reads only with warnings)
    // or has no page; throws PageFileRefusal for one past a bound. Either
    // way the unit is rolled back and the output is as before.
    bool Append(const std::string& path, PdfMergeWriter& writer, PdfFieldNames& names,
                Strictness strictness);

  private:
    std::shared_ptr<PageFileReader> reader_;
    // One buffer for metering every page file, left uninitialised: each read
    // fills what it uses.
    std::unique_ptr<unsigned char[]> meterBuffer_;
};

}  // namespace qv::platform
