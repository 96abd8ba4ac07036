/*
 * Computes MD5 digests through CNG. A State holds the MD5 provider and one hash object. The
 * constructor starts a hash, Update feeds bytes in ULONG-sized chunks, and Final finishes the
 * digest and starts a new hash, so one Md5 can hash message after message. Failures throw
 * std::runtime_error prefixed with "MD5: ".
 */
#include "platform/security/Md5.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "platform/security/CngHandles.h"

namespace qv::platform {

namespace {

void Check(NTSTATUS status, const char* what) {
    if (!cng::Succeeded(status)) throw std::runtime_error(std::string("MD5: ") + what);
}

}  // namespace

struct Md5::State {
    cng::Algorithm algorithm{BCRYPT_MD5_ALGORITHM};
    cng::Hash hash;

    void Start() {
        // The old handle is replaced by an empty one before a new hash object is created into it.
        hash = cng::Hash();
        Check(BCryptCreateHash(algorithm.Get(), hash.Out(), nullptr, 0, nullptr, 0, 0),
              "not available");
    }
};

Md5::Md5() : state_(std::make_unique<State>()) {
    state_->Start();
}

Md5::~Md5() = default;
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;

void Md5::Update(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // BCryptHashData takes a ULONG length, so a larger span goes in pieces.
        auto chunk = static_cast<ULONG>(
            std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max()));
        Check(BCryptHashData(state_->hash.Get(), const_cast<PUCHAR>(bytes.data()), chunk, 0),
              "update failed");
        bytes = bytes.subspan(chunk);
    }
}

Md5::Digest Md5::Final() {
    Digest digest{};
    Check(BCryptFinishHash(state_->hash.Get(), digest.data(), static_cast<ULONG>(digest.size()), 0),
          "final failed");
    // A finished CNG hash takes no more data; restarting lets the next Update begin a new message.
    state_->Start();
    return digest;
}

}  // namespace qv::platform
