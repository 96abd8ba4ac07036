#pragma once

#include <span>
#include <string>

namespace qv::platform {

class FileDeleteHelper {
  public:
    FileDeleteHelper() = delete;

    // Deletes each listed file, read-only ones included, and ignores every
    // error: blank entries, missing files and folders are skipped, and a file
    // that cannot be deleted stays while the rest are still processed.
    static void DeleteFilesSilently(std::span<const std::string> filePaths) noexcept;
};

}  // namespace qv::platform
