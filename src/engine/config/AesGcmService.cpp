#include "engine/config/AesGcmService.h"

#include <filesystem>

#include "base/FileSystem.h"
#include "base/TextFile.h"
#include "core/AppConfig.h"
#include "core/AppException.h"
#include "engine/config/ConfigPassword.h"
#include "platform/parsing/JsonQuery.h"
#include "platform/security/AesGcmFileCrypto.h"
#include "platform/storage/FileReplacer.h"

namespace qv::engine {

std::string AesGcmService::DecryptConfig(const std::optional<std::string>& path) {
    const std::string& file = path ? *path : qv::core::AppConfig::ConfigEncPath();
    if (!base::FileExists(file)) throw qv::core::ConfigMissingException();
    return platform::AesGcmFileCrypto::DecryptFileToString(file, ConfigPassword::Get());
}

void AesGcmService::MinifyAndEncryptJsonFile() {
    MinifyAndEncryptJsonFile(qv::core::AppConfig::ConfigJsonPath(),
                             qv::core::AppConfig::ConfigMinifiedPath(),
                             qv::core::AppConfig::ConfigEncPath());
}

void AesGcmService::MinifyAndEncryptJsonFile(const std::string& jsonPath,
                                             const std::string& minifiedPath,
                                             const std::string& encPath) {
    auto selected = platform::JsonQuery::SelectStringsFromFile(jsonPath, "$.");
    if (selected.empty()) return;
    // A missing password is a deployment fault, reported as such rather than
    // as the missing config.enc that would follow from it.
    const std::string& password = ConfigPassword::Get();
    try {
        base::WriteAllText(minifiedPath, selected.front());
        // Renamed into place only when whole: a half-written config.enc (a
        // full disk) would pass for a broken configuration at every later
        // start, while config.json would never be encrypted again.
        const std::filesystem::path enc(encPath);
        if (enc.has_parent_path()) std::filesystem::create_directories(enc.parent_path());
        platform::FileReplacer::WriteOver(enc, [&](const std::filesystem::path& temporary) {
            platform::AesGcmFileCrypto::EncryptFile(minifiedPath, temporary.string(), password);
        });
    } catch (...) {
        // Start-up then finds no config.enc and reports the configuration missing.
    }
}

}  // namespace qv::engine
