#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/LatestConfigInfo.h"
#include "core/UpdateConfigResult.h"

namespace qv::platform {
class WgetClient;
}

namespace qv::engine {

// The statuses of UpdateConfigResult::Status.
enum class UpdateConfigStatus : std::int32_t {
    AlreadyLatest = 0,
    SoftwareTooOld = 1,
    DownloadFailed = 2,
    IntegrityFailed = 3,
    InvalidConfig = 4,
    SaveFailed = 5,
    Updated = 6,
};

// Replaces the installed config.enc with a newer one published on the
// configuration-update endpoint (https:// + QV_UPDATE_HOST + the endpoint
// path), after checking its versions, its MD5 digest and that it decrypts to
// a document naming at least one newspaper.
class UpdateConfigService {
  public:
    UpdateConfigService() = delete;

    // Largest published configuration file accepted; a real one with
    // thousands of newspapers is a few MB, and decrypting and parsing one of
    // this size stays within a few hundred MB.
    static constexpr std::uint64_t kMaxConfigFileBytes = std::uint64_t{32} << 20;

    // The update with AppConfig's installed file and cache folder. Every
    // outcome is a status with its message. Throws only
    // ConfigPasswordMissingException (checked before any request: without
    // the password no published file could be accepted) and
    // base::OperationCanceledError when ct is cancelled as a request is
    // about to start. The downloaded file in the cache folder never outlives
    // the call.
    static core::UpdateConfigResult TryUpdateConfig(std::stop_token ct = {});
    // The same with the installed file and the cache folder given.
    static core::UpdateConfigResult TryUpdateConfig(const std::string& installedPath,
                                                    const std::string& cacheDir,
                                                    std::stop_token ct = {});

    // configVersion of the installed configuration, trimmed; "" when it
    // cannot be read. Never throws.
    static std::string GetLocalConfigVersion();
    static std::string GetLocalConfigVersion(const std::string& installedPath);

    // The update document from the endpoint; absent when no host is set, the
    // fetch fails, the body is blank or it is not an update document.
    static std::optional<core::LatestConfigInfo> FetchLatestConfigInfo(platform::WgetClient& client,
                                                                       std::stop_token ct = {});
    // True when the file at url was saved at savePath; a blank url makes no request.
    static bool DownloadConfigFile(platform::WgetClient& client,
                                   const std::optional<std::string>& url,
                                   const std::string& savePath, std::stop_token ct = {});

    // Versions (2 to 4 dot-separated non-negative 32-bit numbers) compare by
    // number; otherwise the texts compare ordinally ignoring case.
    static bool IsNewerConfigVersion(const std::optional<std::string>& remote,
                                     const std::optional<std::string>& local);
    // True when current is at least minimum (or minimum is blank); otherwise
    // false with the refusal message in message.
    static bool IsSoftwareVersionSupported(const std::optional<std::string>& minimum,
                                           const std::optional<std::string>& current,
                                           std::optional<std::string>& message);

    // 32 lower-case hexadecimal digits. Throws std::system_error when the
    // file cannot be opened or read.
    static std::string ComputeFileMd5(const std::string& path);
    // True when the file decrypts with the configuration password to a
    // document with at least one newspaper code. Never throws.
    static bool TryParseConfigFile(const std::string& path);
    // Deletes the file when there is one; ignores every error.
    static void TryDeleteFileSilently(const std::string& path) noexcept;

    static constexpr std::string_view AlreadyLatestMessage =
        "You\u2019re already using the latest configuration. No update is required.";
    static constexpr std::string_view DownloadFailedMessage =
        "The configuration update couldn't be downloaded. Check your network connection and "
        "try again.";
    static constexpr std::string_view IntegrityFailedMessage =
        "The downloaded configuration didn't pass the integrity check and has been discarded. "
        "Your current configuration is still in use.";
    static constexpr std::string_view InvalidConfigMessage =
        "The downloaded configuration couldn't be loaded safely, so it was discarded. Your "
        "existing configuration remains active.";
    // Followed by the failure's own text.
    static constexpr std::string_view SaveFailedMessage =
        "The new configuration passed checks but couldn't be saved. Please check disk "
        "permissions and free space. Detail: ";
};

}  // namespace qv::engine
