#pragma once

#include <unistd.h>

#include <utility>

namespace qv::base {

// Owns a POSIX file descriptor and closes it when it goes; -1 holds none.
class UniqueFd {
  public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = other.Release();
        }
        return *this;
    }
    ~UniqueFd() { Close(); }

    int Get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // Gives up ownership without closing.
    int Release() noexcept { return std::exchange(fd_, -1); }

    // Closes now, so that a failed close (a late write error) can be seen:
    // the result of close(2), 0 when nothing was open.
    int Close() noexcept { return fd_ >= 0 ? ::close(Release()) : 0; }

  private:
    int fd_ = -1;
};

}  // namespace qv::base
