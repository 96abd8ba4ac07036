#pragma once

// Windows only: owning handles for the CNG (BCrypt) objects the primitives use.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <string>
#include <utility>

#include "platform/security/CryptoError.h"

#ifndef STATUS_AUTH_TAG_MISMATCH
#define STATUS_AUTH_TAG_MISMATCH static_cast<NTSTATUS>(0xC000A002L)
#endif

namespace qv::platform::cng {

inline bool Succeeded(NTSTATUS status) noexcept {
    return status >= 0;
}

inline void Check(NTSTATUS status, const std::string& what) {
    if (!Succeeded(status)) throw CryptoError::FromStatus(what, status);
}

// An algorithm provider, closed when it goes.
class Algorithm {
  public:
    Algorithm(const wchar_t* id, ULONG flags = 0) {
        Check(BCryptOpenAlgorithmProvider(&handle_, id, nullptr, flags),
              "cannot open a CNG algorithm provider");
    }
    ~Algorithm() { BCryptCloseAlgorithmProvider(handle_, 0); }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;

    BCRYPT_ALG_HANDLE Get() const noexcept { return handle_; }

  private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// A symmetric key object, destroyed when it goes (CNG clears its key schedule).
class Key {
  public:
    Key() noexcept = default;
    ~Key() {
        if (handle_ != nullptr) BCryptDestroyKey(handle_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    BCRYPT_KEY_HANDLE* Out() noexcept { return &handle_; }
    BCRYPT_KEY_HANDLE Get() const noexcept { return handle_; }

  private:
    BCRYPT_KEY_HANDLE handle_ = nullptr;
};

// A hash object, destroyed when it goes.
class Hash {
  public:
    Hash() noexcept = default;
    Hash(Hash&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    ~Hash() { Reset(); }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    Hash& operator=(Hash&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }

    BCRYPT_HASH_HANDLE* Out() noexcept { return &handle_; }
    BCRYPT_HASH_HANDLE Get() const noexcept { return handle_; }

  private:
    void Reset() noexcept {
        if (handle_ != nullptr) BCryptDestroyHash(std::exchange(handle_, nullptr));
    }

    BCRYPT_HASH_HANDLE handle_ = nullptr;
};

}  // namespace qv::platform::cng
