#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::platform {

// A page file the merge refused for passing one of its bounds, and why, in
// one line.
struct RefusedPageFile {
    std::string path;
    std::string reason;
};

// The outcome of one merge of page files into a PDF; fixed when built.
class PdfGenerateResult {
  public:
    PdfGenerateResult() = default;
    PdfGenerateResult(bool success, std::optional<std::string> outputPath, int totalPages,
                      std::vector<std::string> mergedFiles,
                      std::vector<RefusedPageFile> refused = {})
        : success_(success),
          outputPath_(std::move(outputPath)),
          totalPages_(totalPages),
          mergedFiles_(std::move(mergedFiles)),
          refused_(std::move(refused)) {}

    // A merge that produced no output; mergedFiles may still name the files
    // that contributed pages before it failed.
    static PdfGenerateResult Failed(std::vector<std::string> mergedFiles = {},
                                    std::vector<RefusedPageFile> refused = {}) {
        return PdfGenerateResult(false, std::nullopt, 0, std::move(mergedFiles),
                                 std::move(refused));
    }

    // True only when at least one page was produced and the output saved.
    bool Success() const noexcept { return success_; }
    // The output path exactly as the caller passed it; absent on failure.
    const std::optional<std::string>& OutputPath() const noexcept { return outputPath_; }
    int TotalPages() const noexcept { return totalPages_; }
    // The page files that contributed pages, trimmed, in input order.
    const std::vector<std::string>& MergedFiles() const noexcept { return mergedFiles_; }
    // The page files skipped for passing a bound, in input order (never in
    // MergedFiles).
    const std::vector<RefusedPageFile>& Refused() const noexcept { return refused_; }

  private:
    bool success_ = false;
    std::optional<std::string> outputPath_;
    int totalPages_ = 0;
    std::vector<std::string> mergedFiles_;
    std::vector<RefusedPageFile> refused_;
};

}  // namespace qv::platform
