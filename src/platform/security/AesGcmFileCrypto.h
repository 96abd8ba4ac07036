#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/security/SecureBuffer.h"

namespace qv::platform {

// Password-based encryption of whole files, in the layout of AesGcmFileFormat
// with 100000 PBKDF2 iterations; the password enters as its UTF-8 bytes.
//
// Errors: base::ArgumentError for a blank path or an absent password (checked
// before anything is read), base::FileNotFoundError "Input file not found.",
// base::InvalidDataError for a short, altered or wrongly keyed file (the
// cipher's error nested inside), std::filesystem::filesystem_error for the
// rest. A failed decryption writes no output file.
class AesGcmFileCrypto {
  public:
    static constexpr int KeySizeBits = 256;
    static constexpr int SaltSizeBytes = 16;
    static constexpr int NonceSizeBytes = 12;
    static constexpr int TagSizeBytes = 16;
    static constexpr int Pbkdf2Iterations = 100000;

    static void EncryptFile(std::string_view inputPath, std::string_view outputPath,
                            std::optional<std::string_view> password);

    static void DecryptFile(std::string_view inputPath, std::string_view outputPath,
                            std::optional<std::string_view> password);

    // The plaintext; the buffer clears itself when the caller drops it.
    static SecureBuffer DecryptFile(std::string_view inputPath,
                                    std::optional<std::string_view> password);

    // The plaintext as UTF-8 text, taken as it stands: a byte-order mark is
    // kept, malformed sequences become U+FFFD.
    static std::string DecryptFileToString(std::string_view inputPath,
                                           std::optional<std::string_view> password);

    // Decrypts the bytes of a whole encrypted file.
    static SecureBuffer DecryptToBytes(std::optional<std::span<const std::uint8_t>> allBytes,
                                       std::optional<std::string_view> password);
};

}  // namespace qv::platform
