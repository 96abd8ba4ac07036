// libFuzzer target: the encrypted file reader on any bytes. The layout is
// checked before any key is derived; the format reader runs with one PBKDF2
// iteration so that the cipher's checks are reached quickly. Only
// base::InvalidDataError may come out.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "FuzzInput.h"
#include "base/InvalidDataError.h"
#include "platform/security/AesGcmFileCrypto.h"
#include "platform/security/AesGcmFileFormat.h"

namespace {

using qv::platform::AesGcmFileCrypto;
using qv::platform::AesGcmFileFormat;

constexpr std::string_view kPassword = "fuzz password";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        auto plaintext = AesGcmFileFormat::Open(bytes, kPassword, 1);
        if (size <= AesGcmFileFormat::HeaderSizeBytes) __builtin_trap();
        if (plaintext.Span().size() != size - AesGcmFileFormat::HeaderSizeBytes) __builtin_trap();
    } catch (const qv::base::InvalidDataError&) {
    }
    // The full reader derives its key with 100000 iterations: only files its
    // layout check refuses are cheap enough for it, through a real file too.
    if (size > AesGcmFileFormat::HeaderSizeBytes) return 0;
    try {
        (void)AesGcmFileCrypto::DecryptToBytes(bytes, kPassword);
        __builtin_trap();
    } catch (const qv::base::InvalidDataError&) {
    }
    const auto path =
        qv::fuzz::ProcessTempDir::WriteFile("config.enc", qv::fuzz::AsText(data, size));
    try {
        (void)AesGcmFileCrypto::DecryptFileToString(path, kPassword);
        __builtin_trap();
    } catch (const qv::base::InvalidDataError&) {
    }
    return 0;
}
