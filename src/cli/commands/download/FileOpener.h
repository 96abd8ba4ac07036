#pragma once

#include <string>

namespace qv::cli {

// Opens a file with the system's default application.
class FileOpener {
  public:
    FileOpener() = delete;

    // True when the system was asked to open the file (its application is
    // started and not waited for); false for a blank path, a path where no
    // file exists, or an application that cannot be started. Never throws.
    static bool OpenWithDefaultApp(const std::string& path) noexcept;
};

}  // namespace qv::cli
