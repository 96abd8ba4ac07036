/*
 * OpenSSL-backed MD5 behind a State that owns the fetched digest and its context. The constructor
 * fetches the digest, allocates the context and starts it. Update feeds bytes in. Final writes the
 * 16-byte digest and restarts the context, so the same object can hash again. Failures become
 * std::runtime_error through Fail.
 */
#include "platform/security/Md5.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <stdexcept>
#include <string>

namespace qv::platform {

namespace {

[[noreturn]] void Fail(const char* what) {
    // Only the oldest queued error is reported; the rest are cleared so they do not show up in
    // later OpenSSL error messages.
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string message = std::string("MD5: ") + what;
    if (code != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        message += ": ";
        message += text;
    }
    throw std::runtime_error(message);
}

struct MdFree {
    void operator()(EVP_MD* md) const noexcept { EVP_MD_free(md); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};

}  // namespace

struct Md5::State {
    std::unique_ptr<EVP_MD, MdFree> md;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx;

    void Start() {
        if (EVP_DigestInit_ex2(ctx.get(), md.get(), nullptr) != 1) Fail("cannot start");
    }
};

Md5::Md5() : state_(std::make_unique<State>()) {
    state_->md.reset(EVP_MD_fetch(nullptr, "MD5", nullptr));
    if (!state_->md) Fail("not available");
    state_->ctx.reset(EVP_MD_CTX_new());
    if (!state_->ctx) Fail("out of memory");
    state_->Start();
}

Md5::~Md5() = default;
// A moved-from Md5 has a null state_, so it must not be given Update or Final afterwards.
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;

void Md5::Update(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size()) != 1) Fail("update failed");
}

Md5::Digest Md5::Final() {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->ctx.get(), digest.data(), &length) != 1 ||
        length != DigestSize) {
        Fail("final failed");
    }
    state_->Start();
    return digest;
}

}  // namespace qv::platform
