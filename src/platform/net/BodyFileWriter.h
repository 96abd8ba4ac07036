#pragma once

#include <cstddef>
#include <string>

namespace qv::platform {

// Writes a response body to a file, each piece straight from the caller's
// memory: a body costs no copy beyond the one into the file. The file is
// created, or emptied when it exists. Errors throw std::runtime_error with
// the system's wording and the path.
class BodyFileWriter {
  public:
    explicit BodyFileWriter(std::string path);
    ~BodyFileWriter();  // closes the file when Close was not reached
    BodyFileWriter(const BodyFileWriter&) = delete;
    BodyFileWriter& operator=(const BodyFileWriter&) = delete;

    void Write(const char* data, std::size_t size);
    void Close();

  private:
    [[noreturn]] void Fail(const char* action, int error) const;

    std::string path_;
    int fd_;
};

}  // namespace qv::platform
