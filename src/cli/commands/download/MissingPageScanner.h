#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::cli {

// Page numbers absent from a list of page files. A page file carries its
// number in the last three characters of its name before the extension
// ("ABC_20240105003.pdf" is page 3).
class MissingPageScanner {
  public:
    MissingPageScanner() = delete;

    // Every number from start to end, both included, that no path carries,
    // ascending. Throws base::ArgumentError when start is greater than end
    // ("start") or filePaths is null ("filePaths").
    static std::vector<std::int32_t> GetMissingPages(std::int32_t start, std::int32_t end,
                                                     const std::vector<std::string>* filePaths);

    // The page number of a path; absent when its name before the extension
    // is shorter than three characters or does not end in a number.
    static std::optional<std::int32_t> TryGetPageNumberFromPath(std::string_view path) noexcept;
};

}  // namespace qv::cli
