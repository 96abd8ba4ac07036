/*
 * Wraps AesGcmFileFormat with argument checks and file handling for password-based file
 * encryption. Each entry point validates paths and password first, then reads the input through
 * SecureFile into a SecureBuffer, seals or opens it with Pbkdf2Iterations, and writes any output
 * with SecureFile. Encryption draws a new random salt and nonce from SecureRandom on each call.
 * Every decryption entry point ends in DecryptToBytes, so all of them report a bad file the same
 * way.
 */
#include "platform/security/AesGcmFileCrypto.h"

#include <array>
#include <filesystem>

#include "base/ArgumentError.h"
#include "base/FileNotFoundError.h"
#include "base/FileSystem.h"
#include "base/Text.h"
#include "platform/security/AesGcmFileFormat.h"
#include "platform/security/SecureFile.h"
#include "platform/security/SecureRandom.h"

namespace qv::platform {

namespace {

using Format = AesGcmFileFormat;

// Keeps the public constants in step with the format; a change on either side stops compilation
// instead of producing files the other side misreads.
static_assert(AesGcmFileCrypto::SaltSizeBytes == Format::SaltSizeBytes &&
              AesGcmFileCrypto::NonceSizeBytes == Format::NonceSizeBytes &&
              AesGcmFileCrypto::TagSizeBytes == Format::TagSizeBytes &&
              AesGcmFileCrypto::KeySizeBits == Format::KeySizeBytes * 8);

void RequirePath(std::string_view path, const char* name) {
    if (base::IsBlank(path)) throw base::ArgumentError::Required(name);
}

void RequirePassword(const std::optional<std::string_view>& password) {
    if (!password) throw base::ArgumentError::Required("password");
}

void RequireInputFile(std::string_view inputPath) {
    if (!base::FileExists(std::filesystem::path(inputPath))) {
        throw base::FileNotFoundError("Input file not found.", std::string(inputPath));
    }
}

void CreateParentFolder(std::string_view outputPath) {
    auto parent = std::filesystem::path(outputPath).parent_path();
    // A bare file name such as "out.bin" has an empty parent and needs no folder; folders that
    // already exist are accepted by create_directories.
    if (!parent.empty()) std::filesystem::create_directories(parent);
}

// The start of every file-to-file call: the arguments checked in the order
// their errors are reported, the output's folder made, the input read.
SecureBuffer ReadInputForOutput(std::string_view inputPath, std::string_view outputPath,
                                const std::optional<std::string_view>& password) {
    RequirePath(inputPath, "inputPath");
    RequirePath(outputPath, "outputPath");
    RequirePassword(password);
    RequireInputFile(inputPath);

    // The output folder is made before the input is read, so it can exist even when reading then
    // fails.
    CreateParentFolder(outputPath);
    return SecureFile::ReadAll(std::filesystem::path(inputPath));
}

}  // namespace

void AesGcmFileCrypto::EncryptFile(std::string_view inputPath, std::string_view outputPath,
                                   std::optional<std::string_view> password) {
    SecureBuffer plaintext = ReadInputForOutput(inputPath, outputPath, password);
    std::array<std::uint8_t, Format::SaltSizeBytes> salt{};
    std::array<std::uint8_t, Format::NonceSizeBytes> nonce{};
    // A new random salt and nonce for each file means two encryptions of the same plaintext with
    // the same password use different keys and give different bytes.
    SecureRandom::Fill(salt);
    SecureRandom::Fill(nonce);
    // Dereferencing password is sound here because ReadInputForOutput has already thrown if it was
    // absent.
    SecureBuffer file = Format::Seal(plaintext.Span(), *password, salt, nonce, Pbkdf2Iterations);
    SecureFile::WriteAll(std::filesystem::path(outputPath), {file.Span()});
}

SecureBuffer AesGcmFileCrypto::DecryptToBytes(std::optional<std::span<const std::uint8_t>> allBytes,
                                              std::optional<std::string_view> password) {
    // Only an absent span is rejected here; an empty one goes on to Open, which reports it as too
    // short.
    if (!allBytes) throw base::ArgumentError::Required("allBytes");
    RequirePassword(password);
    return Format::Open(*allBytes, *password, Pbkdf2Iterations);
}

SecureBuffer AesGcmFileCrypto::DecryptFile(std::string_view inputPath,
                                           std::optional<std::string_view> password) {
    RequirePath(inputPath, "inputPath");
    RequirePassword(password);
    RequireInputFile(inputPath);

    SecureBuffer fileBytes = SecureFile::ReadAll(std::filesystem::path(inputPath));
    return DecryptToBytes(fileBytes.Span(), password);
}

void AesGcmFileCrypto::DecryptFile(std::string_view inputPath, std::string_view outputPath,
                                   std::optional<std::string_view> password) {
    SecureBuffer fileBytes = ReadInputForOutput(inputPath, outputPath, password);
    // Decrypt fully before the output is touched: a failure leaves no file,
    // and the output may be the input itself.
    SecureBuffer plaintext = DecryptToBytes(fileBytes.Span(), password);
    SecureFile::WriteAll(std::filesystem::path(outputPath), {plaintext.Span()});
}

std::string AesGcmFileCrypto::DecryptFileToString(std::string_view inputPath,
                                                  std::optional<std::string_view> password) {
    RequirePath(inputPath, "inputPath");
    RequirePassword(password);

    // DecryptFile repeats these checks and also requires the input file to exist.
    SecureBuffer plaintext = DecryptFile(inputPath, password);
    return base::ToValidUtf8(plaintext.View());
}

}  // namespace qv::platform
