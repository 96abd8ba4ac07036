#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "base/UniqueFd.h"

namespace qv::platform {

// A file descriptor holding a whole-file advisory lock until it is closed.
// Open-file-description locks (flock where those are missing) are shared by
// every copy of the program, and they also exclude other descriptors of this
// process, so a reader never sees a line that a writer has half written.
class LockedFile {
  public:
    enum class Mode {
        Append,  // write-only, appending, created when missing; exclusive lock
        Read,    // read-only; shared lock
    };

    // Opens and locks without waiting. A lock held elsewhere gives
    // std::errc::resource_unavailable_try_again; a path holding a NUL gives
    // std::errc::invalid_argument; other failures give the error of the
    // system call.
    static LockedFile Open(const std::string& path, Mode mode, std::error_code& ec) noexcept;

    LockedFile() noexcept = default;

    bool IsOpen() const noexcept { return static_cast<bool>(fd_); }

    std::int64_t Size(std::error_code& ec) const noexcept;

    // Writes all bytes (retrying short writes) and forces them to the device.
    // After a failure the file is cut back to truncateTo, so no partial
    // write stays behind.
    void WriteDurably(std::string_view bytes, std::int64_t truncateTo,
                      std::error_code& ec) noexcept;

    // Reads up to size bytes; 0 at the end of the file.
    std::size_t Read(char* buffer, std::size_t size, std::error_code& ec) noexcept;

    void Close() noexcept;

  private:
    explicit LockedFile(int fd) noexcept : fd_(fd) {}
    base::UniqueFd fd_;
};

}  // namespace qv::platform
