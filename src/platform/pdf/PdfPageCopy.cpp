#include "platform/pdf/PdfPageCopy.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <memory>
#include <optional>
#include <stdexcept>

namespace qv::platform {

std::size_t PdfPageCopy::AppendAll(QPDF& source, QPDF& target) {
    QPDFPageDocumentHelper sourcePages(source);
    QPDFPageDocumentHelper targetPages(target);
    auto pages = sourcePages.getAllPages();
    const std::size_t before = targetPages.getAllPages().size();
    try {
        // Widgets need their fields renamed into the target's form; plain
        // annotations travel with the page as they are.
        std::optional<QPDFAcroFormDocumentHelper> sourceForm;
        std::optional<QPDFAcroFormDocumentHelper> targetForm;
        if (QPDFAcroFormDocumentHelper(source).hasAcroForm()) {
            sourceForm.emplace(source);
            targetForm.emplace(target);
        }
        for (auto& page : pages) {
            targetPages.addPage(page, false);
            if (sourceForm) {
                // A form qpdf cannot make sense of costs the fields, not the
                // page: its annotations stay as copied with it.
                try {
                    auto copied = targetPages.getAllPages().back();
                    targetForm->fixCopiedAnnotations(copied.getObjectHandle(),
                                                     page.getObjectHandle(), *sourceForm);
                } catch (const std::exception&) {
                }
            }
        }
    } catch (...) {
        try {
            auto all = targetPages.getAllPages();
            for (std::size_t i = all.size(); i > before; --i) targetPages.removePage(all[i - 1]);
        } catch (...) {
            // The original failure is the one to report.
        }
        throw;
    }
    return pages.size();
}

}  // namespace qv::platform
