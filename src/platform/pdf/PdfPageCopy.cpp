#include "platform/pdf/PdfPageCopy.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qv::platform {

namespace {

// The target's form fields, or null when it has no form.
QPDFObjectHandle FieldsOf(QPDF& target) {
    auto form = target.getRoot().getKey("/AcroForm");
    auto fields = form.isDictionary() ? form.getKey("/Fields") : QPDFObjectHandle::newNull();
    return fields.isArray() ? fields : QPDFObjectHandle::newNull();
}

void ThrowIfWarned(const QPDF& source, PdfPageCopy::Warnings warnings) {
    if (warnings == PdfPageCopy::Warnings::Refuse && source.anyWarnings())
        throw std::runtime_error("damaged objects in the source");
}

// qpdf takes whatever a page tree's kid turns out to be for a page, also
// an object it could not read (null); copied, that is a page no reader can
// show and a document that fails its checks.
void ThrowIfNotAllDictionaries(std::vector<QPDFPageObjectHelper>& pages) {
    for (auto& page : pages)
        if (!page.getObjectHandle().isDictionary())
            throw std::runtime_error("a page that is no dictionary");
}

}  // namespace

std::size_t PdfPageCopy::AppendAll(QPDF& source, QPDF& target, Warnings warnings) {
    QPDFPageDocumentHelper sourcePages(source);
    QPDFPageDocumentHelper targetPages(target);
    auto pages = sourcePages.getAllPages();
    ThrowIfWarned(source, warnings);  // a damaged page tree: nothing to take out yet
    ThrowIfNotAllDictionaries(pages);
    const std::size_t before = targetPages.getAllPages().size();
    auto fields = FieldsOf(target);
    const int fieldsBefore = fields.isArray() ? fields.getArrayNItems() : 0;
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
        // Objects are read as the copy reaches them; strictly, one that
        // cannot be read becomes null with a warning, and its page blank.
        ThrowIfWarned(source, warnings);
    } catch (...) {
        try {
            auto all = targetPages.getAllPages();
            for (std::size_t i = all.size(); i > before; --i) targetPages.removePage(all[i - 1]);
            fields = FieldsOf(target);
            if (fields.isArray())
                for (int i = fields.getArrayNItems(); i > fieldsBefore; --i)
                    fields.eraseItem(i - 1);
        } catch (...) {
            // The original failure is the one to report.
        }
        throw;
    }
    return pages.size();
}

}  // namespace qv::platform
