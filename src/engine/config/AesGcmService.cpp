#include "engine/config/AesGcmService.h"

#include <filesystem>
#include <system_error>

#include "base/TextFile.h"
#include "core/AppConfig.h"
#include "core/AppException.h"
#include "engine/config/ConfigPassword.h"
#include "platform/parsing/JsonQuery.h"
#include "platform/security/AesGcmFileCrypto.h"

namespace qv::engine {

namespace {

bool FileExists(const std::string& path) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace

std::string AesGcmService::DecryptConfig(const std::optional<std::string>& path) {
    const std::string& file = path ? *path : qv::core::AppConfig::ConfigEncPath();
    if (!FileExists(file)) throw qv::core::ConfigMissingException();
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
        platform::AesGcmFileCrypto::EncryptFile(minifiedPath, encPath, password);
    } catch (...) {
        // Start-up then finds no config.enc and reports the configuration missing.
    }
}

}  // namespace qv::engine
