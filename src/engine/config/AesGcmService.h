#pragma once

#include <optional>
#include <string>

namespace qv::engine {

// The encrypted configuration document on disk (config.enc) and its plain
// form (config.json), encrypted and decrypted with the configuration password.
class AesGcmService {
  public:
    // The decrypted UTF-8 text of an encrypted configuration file (config.enc
    // when no path is given). ConfigMissingException when there is no file;
    // the cipher's errors otherwise (base::InvalidDataError, ...);
    // ConfigPasswordMissingException when no password is configured.
    static std::string DecryptConfig(const std::optional<std::string>& path = std::nullopt);

    // Start-up step: config.json made compact into config_minified.json, then
    // encrypted into config.enc, which is renamed into place only when whole.
    // A file that cannot be read, is no JSON or cannot be written stops it
    // silently, leaving no config.enc and neither plain file deleted, so the
    // next start tries again; only a missing password is raised
    // (ConfigPasswordMissingException).
    static void MinifyAndEncryptJsonFile();
    static void MinifyAndEncryptJsonFile(const std::string& jsonPath,
                                         const std::string& minifiedPath,
                                         const std::string& encPath);
};

}  // namespace qv::engine
