#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qv::platform {

// Writes a response body to a file through a buffer of its own; the file is
// created, or emptied when it exists. Errors throw std::runtime_error with
// the system's wording and the path.
class BodyFileWriter {
  public:
    BodyFileWriter(std::string path, std::size_t bufferSize);
    ~BodyFileWriter();  // closes without flushing when Close was not reached
    BodyFileWriter(const BodyFileWriter&) = delete;
    BodyFileWriter& operator=(const BodyFileWriter&) = delete;

    // Sets aside room for a body of this many bytes; a hint only.
    void Reserve(std::uint64_t bytes) noexcept;
    void Write(const char* data, std::size_t size);
    // Writes what is buffered and closes the file.
    void Close();

  private:
    void Flush();
    [[noreturn]] void Fail(const char* action, int error) const;

    std::string path_;
    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

}  // namespace qv::platform
