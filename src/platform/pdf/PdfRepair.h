#pragma once

#include <chrono>
#include <string>

namespace qv::platform {

// Rebuilds a damaged PDF in place from the pages a recovering reader can
// still find in it.
class PdfRepair {
  public:
    // True when the file was rebuilt and now stands in the damaged one's
    // place; false (the file untouched) when it could not be.
    static bool TryRepairInPlace(const std::string& path) noexcept;
    // Deletes the file if the path is not empty and a file exists there.
    static void TryDeleteQuiet(const std::string& path) noexcept;

    // The time the rebuild may take before it is given up, for tests that
    // must not wait out the real limit; gives the previous one.
    static std::chrono::milliseconds SetTimeLimitForTests(std::chrono::milliseconds limit) noexcept;
};

}  // namespace qv::platform
