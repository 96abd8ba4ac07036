#pragma once

#include <qpdf/Pipeline.hh>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// Counts what the PDF library will make objects of, before it parses them:
// the syntax elements of a PDF's text outside stream data (numbers, names,
// strings, keywords, brackets), and the elements of the largest array or
// dictionary. The library keeps each element as an object of some hundred
// bytes and takes microseconds for each, so a few megabytes of "1 1 1 ..."
// cost gigabytes and minutes; counted here, at the speed of a scan. A
// pipeline, so that the decoded contents of object streams can be fed in
// too.
class PdfSyntaxMeter : public Pipeline {
  public:
    // Over any of the bounds, the meter is Over and throws from write (so
    // that a decoder feeding it stops).
    PdfSyntaxMeter(std::uint64_t maxElements, std::uint64_t maxContainerElements,
                   std::uint64_t maxBytes);

    void write(unsigned char const* data, size_t length) override;
    void finish() override;

    // Ends the current element, as a file's end or a stream's does.
    void EndOfInput();
    bool Over() const noexcept { return over_; }
    std::uint64_t Elements() const noexcept { return elements_; }

  private:
    // Stream data and cross-reference tables are skipped to their end
    // keyword (the tables are bounded on their own).
    enum class Mode { Normal, Comment, String, HexString, SkipToKeyword };

    void Element();
    void Open();
    void Close();
    void CloseElement();
    void EndRun();

    std::uint64_t maxElements_;
    std::uint64_t maxContainerElements_;
    std::uint64_t maxBytes_;
    std::uint64_t bytes_ = 0;
    std::uint64_t elements_ = 0;
    std::vector<std::uint64_t> containers_;  // elements of each open one
    std::size_t deeper_ = 0;                 // containers opened past the deepest counted
    Mode mode_ = Mode::Normal;
    bool inRun_ = false;
    std::string run_;      // the first characters of the current run
    char pending_ = '\0';  // a '<' or '>' that may be the first of two
    int stringDepth_ = 0;
    bool escaped_ = false;
    std::string_view endKeyword_;
    std::size_t endMatched_ = 0;
    bool over_ = false;
};

}  // namespace qv::platform
