/*
 * Reads PDFs with qpdf's library: QpdfPageCount counts pages, and PdfText pulls shown text from
 * each page's content stream. Any std::exception from qpdf becomes -1 or the text gathered so far.
 */
#include "cli/commands/download/TestPdf.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <exception>

#include "base/Text.h"

// The Linux tools do not run here, so qpdf's library reads the file.
namespace qv::cli::test {
namespace {

// The literal strings shown with Tj, in order, joined by blanks.
std::string ShownText(const std::string& content) {
    // Scans for each "(" and reads up to the next ")". A backslash takes the following byte
    // literally, so "\)" stays in the string. A literal counts only if the next non-blank token is
    // Tj. For "BT (page 01) Tj (x) TJ ET" the result is "page 01".
    std::string text;
    std::size_t open = 0;
    while ((open = content.find('(', open)) != std::string::npos) {
        std::string literal;
        std::size_t i = open + 1;
        for (; i < content.size() && content[i] != ')'; ++i) {
            if (content[i] == '\\' && i + 1 < content.size()) ++i;
            literal += content[i];
        }
        std::size_t next = content.find_first_not_of(" \r\n\t", i + 1);
        if (next != std::string::npos && content.compare(next, 2, "Tj") == 0) {
            text += (text.empty() ? "" : " ") + literal;
        }
        // Resumes the search at the closing parenthesis, so a "(" inside a literal already read is
        // not rescanned.
        open = i;
    }
    return text;
}

}  // namespace

int QpdfPageCount(const std::filesystem::path& pdf) {
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.processFile(pdf.string().c_str());
        // A file qpdf cannot parse, such as the garbage page text, throws and gives -1.
        return static_cast<int>(document.getAllPages().size());
    } catch (const std::exception&) {
        return -1;
    }
}

std::string PdfText(const std::filesystem::path& pdf) {
    std::string text;
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.processFile(pdf.string().c_str());
        // Pages with no shown text add no line, so the line count can be lower than the page
        // count.
        for (auto& page : QPDFPageDocumentHelper(document).getAllPages()) {
            Pl_Buffer buffer("page contents");
            page.pipeContents(&buffer);
            auto bytes = buffer.getBufferSharedPointer();
            auto shown = ShownText(
                std::string(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize()));
            auto trimmed = base::Trim(shown);
            if (!trimmed.empty()) text += std::string(trimmed) + "\n";
        }
    } catch (const std::exception&) {
    }
    return text;
}

}  // namespace qv::cli::test
