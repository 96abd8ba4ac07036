#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace qv::platform {

// Reads pieces of the files an edition is made of (page files, the scratch
// file of encoded images) when the edition is written, so that no page's
// data waits in memory. One file is open at a time, behind a window that
// serves the short, back-and-forth reads of a PDF parser from memory: an
// edition of hundreds of pages holds one file handle, not hundreds.
class PageFileReader {
  public:
    static constexpr std::size_t kWindowBytes = std::size_t{1} << 20;

    explicit PageFileReader(std::size_t windowBytes = kWindowBytes) : windowBytes_(windowBytes) {}

    // Copies up to length bytes from offset of the file at path into out;
    // fewer at the file's end, none past it. Throws when the file cannot
    // be opened or read.
    std::size_t Read(const std::filesystem::path& path, std::uint64_t offset, char* out,
                     std::size_t length);
    // Closes the open file, if any (before it is replaced or removed).
    void Close() noexcept;

  private:
    void Open(const std::filesystem::path& path);
    std::size_t ReadFile(std::uint64_t offset, char* out, std::size_t length);

    std::filesystem::path path_;
    std::ifstream file_;
    std::size_t windowBytes_;
    std::vector<char> window_;
    std::uint64_t windowStart_ = 0;
    std::size_t windowSize_ = 0;
};

}  // namespace qv::platform
