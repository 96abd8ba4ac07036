#pragma once

#include <stdexcept>
#include <string>

namespace qv::base {

// A file that an operation needs does not exist; carries the path it looked for.
class FileNotFoundError : public std::runtime_error {
  public:
    FileNotFoundError(const std::string& message, std::string fileName)
        : std::runtime_error(message), fileName_(std::move(fileName)) {}

    const std::string& FileName() const noexcept { return fileName_; }

  private:
    std::string fileName_;
};

}  // namespace qv::base
