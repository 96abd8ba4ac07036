#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace qv::platform {

// Incremental MD5, for checking a published file against its announced
// digest (not for anything that needs a secure hash). One implementation per
// platform, in posix/ (OpenSSL) and windows/.
class Md5 {
  public:
    static constexpr std::size_t DigestSize = 16;
    using Digest = std::array<std::uint8_t, DigestSize>;

    // Throws std::runtime_error when the crypto library cannot provide MD5.
    Md5();
    ~Md5();
    Md5(Md5&&) noexcept;
    Md5& operator=(Md5&&) noexcept;
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void Update(std::span<const std::uint8_t> bytes);
    // The digest of everything given so far; the object then starts afresh.
    Digest Final();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qv::platform
