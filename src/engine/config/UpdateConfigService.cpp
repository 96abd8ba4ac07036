/*
 * Checks for a newer published configuration file and installs it. TryUpdateConfig reads the
 * installed version, then fetches the update document through one WgetClient and compares
 * versions. It then downloads the file into the cache folder, checks its MD5 digest when one is
 * published, test-decrypts it, and only then copies it over the installed file. Each failure stops
 * the sequence and maps to one status with its message, and a guard deletes the cached download on
 * every exit. Versions compare by number when both parse as 2 to 4 numeric components; otherwise
 * they compare ordinally ignoring case over UTF-16 units.
 */
#include "engine/config/UpdateConfigService.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/FileSystem.h"
#include "base/JsonReadError.h"
#include "base/OperationCanceledError.h"
#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/AppVersion.h"
#include "core/UpdateJsonContext.h"
#include "engine/config/ConfigLoadService.h"
#include "engine/config/ConfigPassword.h"
#include "engine/config/UpdateHost.h"
#include "platform/net/WgetClient.h"
#include "platform/parsing/JsonQuery.h"
#include "platform/security/Md5.h"
#include "platform/security/SecureMemory.h"
#include "platform/storage/FileReplacer.h"

namespace qv::engine {

namespace {

namespace fs = std::filesystem;
using core::LatestConfigInfo;
using core::UpdateConfigResult;
using platform::JsonQuery;

// The update's own client: 30 s, up to 5 redirects, no cookies, one attempt.
constexpr std::int32_t kTimeoutSeconds = 30;
constexpr std::int32_t kMaxRedirects = 5;
constexpr std::size_t kMd5ReadSize = 4096;

// Wraps a status as the integer code that UpdateConfigResult carries, together with the message
// and whatever update document was fetched.
UpdateConfigResult Result(UpdateConfigStatus status, std::string message,
                          std::optional<LatestConfigInfo> latest) {
    return UpdateConfigResult(static_cast<std::int32_t>(status), std::move(message),
                              std::move(latest));
}

// Two to four components, each a non-negative 32-bit number with optional
// blanks around it and an optional leading "+". An absent component is -1,
// so that it ranks below any present one (1.2 is older than 1.2.0).
struct Version {
    std::array<std::int64_t, 4> parts{-1, -1, -1, -1};

    // The defaulted comparison orders the four parts lexicographically, so 1.10 is newer than 1.9
    // (10 > 9), where text order would say the reverse.
    auto operator<=>(const Version&) const = default;
};

bool IsComponentBlank(char c) noexcept {
    // Matches space plus tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::optional<std::int64_t> ParseComponent(std::string_view text) noexcept {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsComponentBlank(text[begin])) ++begin;
    while (end > begin && IsComponentBlank(text[end - 1])) --end;
    // Only one "+" is skipped, and only after the blanks; "+" alone, "" and "-1" all give nothing.
    if (begin < end && text[begin] == '+') ++begin;
    if (begin == end) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the int64 cannot overflow: the value is at most 2147483647
        // before it is multiplied by 10.
        if (value > 2147483647) return std::nullopt;
    }
    return value;
}

std::optional<Version> ParseVersion(std::string_view text) noexcept {
    Version version;
    std::size_t count = 0, start = 0;
    for (;;) {
        auto dot = text.find('.', start);
        // With no further dot, the rest of the text is the last component; an empty component, as
        // in "1..2" or "1.", fails in ParseComponent.
        auto component = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // A fifth component is refused before it is parsed, so "1.2.3.4.5" is not a version.
        if (count == version.parts.size()) return std::nullopt;
        auto value = ParseComponent(component);
        if (!value) return std::nullopt;
        version.parts[count++] = *value;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // A single number such as "7" is not a version, and IsNewerConfigVersion then falls back to
    // text comparison.
    if (count < 2) return std::nullopt;
    return version;
}

// The text as UTF-16 code units after simple upper-casing; an invalid UTF-8
// byte counts as U+FFFD, as a decoder would make it.
std::vector<char16_t> UpperUtf16(std::string_view text) {
    std::string upper = base::ToUpperInvariant(text);
    std::vector<char16_t> units;
    units.reserve(upper.size());
    for (std::size_t pos = 0; pos < upper.size();) {
        std::int32_t c = base::DecodeUtf8(upper, pos);
        if (c < 0) c = 0xFFFD;
        // Code points above U+FFFF become a surrogate pair: U+1F600 gives 0xF600 after the
        // subtraction, so the pair is 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

// Ordinal comparison ignoring case, by UTF-16 code units: a supplementary
// character sorts below U+E000..U+FFFF, unlike in code point order.
int CompareOrdinalIgnoreCase(std::string_view a, std::string_view b) {
    auto ua = UpperUtf16(a), ub = UpperUtf16(b);
    auto order = std::lexicographical_compare_three_way(ua.begin(), ua.end(), ub.begin(), ub.end());
    // Collapses the three-way ordering to -1, 0 or 1.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

std::string TrimmedOrEmpty(const std::optional<std::string>& text) {
    // An absent text becomes "", which ParseVersion rejects and IsNewerConfigVersion reads as no
    // local version.
    return text ? std::string(base::Trim(*text)) : std::string();
}

// The compact JSON of a decrypted configuration, cleared when done with.
class DecryptedConfig {
  public:
    // Decryption happens in the constructor, so a file that cannot be read or decrypted throws
    // here and the caller never gets an object.
    explicit DecryptedConfig(const std::string& path)
        : text_(ConfigLoadService::PraseConfigFile(path)) {}
    // Overwrites the decrypted text before the string releases it; copying is deleted so that only
    // one object holds and clears it.
    ~DecryptedConfig() { platform::SecureMemory::Clear(text_.data(), text_.size()); }
    DecryptedConfig(const DecryptedConfig&) = delete;
    DecryptedConfig& operator=(const DecryptedConfig&) = delete;

    std::vector<std::string> Select(std::string_view path) const {
        return JsonQuery::SelectStringsFromJson(text_, path);
    }

  private:
    std::string text_;
};

// Deletes the downloaded file however the update ends.
class CacheFileGuard {
  public:
    explicit CacheFileGuard(const std::string& path) : path_(path) {}
    ~CacheFileGuard() { UpdateConfigService::TryDeleteFileSilently(path_); }
    CacheFileGuard(const CacheFileGuard&) = delete;
    CacheFileGuard& operator=(const CacheFileGuard&) = delete;

  private:
    // Holds a reference, so the path string must be declared before the guard and outlive it, as
    // target does in TryUpdateConfig.
    const std::string& path_;
};

std::string SaveFailed(const std::string& detail) {
    // SaveFailedMessage ends with "Detail: ", so the failure text follows directly.
    return std::string(UpdateConfigService::SaveFailedMessage) + detail;
}

}  // namespace

UpdateConfigResult UpdateConfigService::TryUpdateConfig(std::stop_token ct) {
    return TryUpdateConfig(core::AppConfig::ConfigEncPath(), core::AppConfig::CacheDir(),
                           std::move(ct));
}

UpdateConfigResult UpdateConfigService::TryUpdateConfig(const std::string& installedPath,
                                                        const std::string& cacheDir,
                                                        std::stop_token ct) {
    // A missing password is a deployment error: without this check every
    // published file would be reported as broken.
    ConfigPassword::Get();

    // Read before any request; it is "" when the installed file is missing or unreadable, which
    // makes any published version count as newer.
    const std::string local = GetLocalConfigVersion(installedPath);
    platform::WgetClient client(kTimeoutSeconds, /*followRedirects=*/true, kMaxRedirects,
                                /*enableCookies=*/false, /*ignoreCertificateErrors=*/false);
    // The update document is read in memory under the client's own bound;
    // the configuration file goes to a file under this one.
    client.SetMaxBodyBytes(kMaxConfigFileBytes);

    auto info = FetchLatestConfigInfo(client, ct);
    if (!info)
        return Result(UpdateConfigStatus::DownloadFailed, std::string(DownloadFailedMessage),
                      std::nullopt);

    // Checked before the minimum software version, so an up-to-date installation reports
    // AlreadyLatest even when this program is too old for the published file.
    if (!IsNewerConfigVersion(info->configVersion, local)) {
        return Result(UpdateConfigStatus::AlreadyLatest, std::string(AlreadyLatestMessage), info);
    }
    std::optional<std::string> refusal;
    if (!IsSoftwareVersionSupported(info->minSoftwareVersion, std::string(core::kProgramVersion),
                                    refusal)) {
        // A false result always sets refusal, so the empty fallback does not show in practice.
        return Result(UpdateConfigStatus::SoftwareTooOld, refusal.value_or(""), info);
    }

    // Nothing was fetched yet: a cache folder that cannot be made means the
    // new file cannot be downloaded.
    std::error_code ec;
    fs::create_directories(cacheDir, ec);
    if (ec) {
        return Result(UpdateConfigStatus::DownloadFailed,
                      std::string(DownloadFailedMessage) + " Detail: " + ec.message(), info);
    }
    const std::string target = (fs::path(cacheDir) / core::AppConfig::ConfigEncFileName).string();
    // Removes any file left from an earlier run first, so the existence check after the download
    // cannot be satisfied by a stale copy.
    TryDeleteFileSilently(target);
    // From here on, every return, and any exception that propagates, deletes the downloaded file.
    CacheFileGuard guard(target);

    if (!DownloadConfigFile(client, info->configUrl, target, ct) || !base::FileExists(target)) {
        return Result(UpdateConfigStatus::DownloadFailed, std::string(DownloadFailedMessage), info);
    }

    // A blank published digest skips the integrity check; the comparison ignores letter case
    // because ComputeFileMd5 yields lower-case digits.
    if (!base::IsBlank(info->configMd5)) {
        std::string digest;
        try {
            digest = ComputeFileMd5(target);
        } catch (const std::exception&) {
            // What was downloaded cannot be read back: as good as not downloaded.
            return Result(UpdateConfigStatus::DownloadFailed, std::string(DownloadFailedMessage),
                          info);
        }
        if (!base::EqualsIgnoreCase(digest, *info->configMd5)) {
            return Result(UpdateConfigStatus::IntegrityFailed, std::string(IntegrityFailedMessage),
                          info);
        }
    }

    // Decrypting with the password checked above, and finding a newspaper code, is the last gate
    // before the installed file is touched.
    if (!TryParseConfigFile(target)) {
        return Result(UpdateConfigStatus::InvalidConfig, std::string(InvalidConfigMessage), info);
    }

    try {
        const fs::path installed(installedPath);
        // A failure to create the folder throws std::filesystem::filesystem_error, which derives
        // from std::system_error and so is reported with its error code's message.
        if (installed.has_parent_path()) fs::create_directories(installed.parent_path());
        platform::FileReplacer::CopyOver(target, installed);
    } catch (const std::system_error& e) {
        return Result(UpdateConfigStatus::SaveFailed, SaveFailed(e.code().message()), info);
    } catch (const std::exception& e) {
        return Result(UpdateConfigStatus::SaveFailed, SaveFailed(e.what()), info);
    }
    // Example: a published version "2.4" gives "The configuration was updated successfully to
    // version 2.4."
    std::string message = "The configuration was updated successfully to version " +
                          info->configVersion.value_or("") + ".";
    return Result(UpdateConfigStatus::Updated, std::move(message), info);
}

std::string UpdateConfigService::GetLocalConfigVersion() {
    return GetLocalConfigVersion(core::AppConfig::ConfigEncPath());
}

std::string UpdateConfigService::GetLocalConfigVersion(const std::string& installedPath) {
    try {
        DecryptedConfig config(installedPath);
        // Only the first match counts, trimmed; a document without configVersion gives "", as any
        // thrown error does.
        auto values = config.Select("$.configVersion");
        if (values.empty()) return "";
        return std::string(base::Trim(values.front()));
    } catch (...) {
        return "";
    }
}

std::optional<LatestConfigInfo> UpdateConfigService::FetchLatestConfigInfo(
    platform::WgetClient& client, std::stop_token ct) {
    // No valid host means no request is made at all.
    auto endpoint = UpdateHost::EndpointUrl();
    if (!endpoint) return std::nullopt;
    auto result = client.Run(*endpoint, std::nullopt, std::nullopt, std::nullopt, std::move(ct));
    // A failed request and an empty or whitespace-only body both read as no update document.
    if (!result.IsSuccess() || base::IsBlank(result.BodyText())) return std::nullopt;
    try {
        return core::UpdateJsonContext::LatestConfigInfo(*result.BodyText());
    } catch (const base::JsonReadError&) {
        return std::nullopt;
    }
}

bool UpdateConfigService::DownloadConfigFile(platform::WgetClient& client,
                                             const std::optional<std::string>& url,
                                             const std::string& savePath, std::stop_token ct) {
    if (base::IsBlank(url)) return false;
    try {
        auto result = client.Run(url, std::nullopt, std::nullopt, savePath, std::move(ct));
        // Success also requires the file to be on disk at savePath.
        return result.IsSuccess() && base::FileExists(savePath);
    } catch (const std::system_error&) {
        // The save path's folder could not be made: nothing was downloaded.
        return false;
    }
}

bool UpdateConfigService::IsNewerConfigVersion(const std::optional<std::string>& remote,
                                               const std::optional<std::string>& local) {
    // Without a published version, nothing is ever newer.
    if (base::IsBlank(remote)) return false;
    const std::string r = TrimmedOrEmpty(remote), l = TrimmedOrEmpty(local);
    auto remoteVersion = ParseVersion(r), localVersion = ParseVersion(l);
    // When both parse, comparison is by number: "2.0" is newer than "1.9.9".
    if (remoteVersion && localVersion) return *localVersion < *remoteVersion;
    if (!l.empty()) return CompareOrdinalIgnoreCase(r, l) > 0;
    // Reached only when the local version is empty, for instance when the installed file is
    // unreadable: any non-blank remote version is then taken as newer.
    return true;
}

bool UpdateConfigService::IsSoftwareVersionSupported(const std::optional<std::string>& minimum,
                                                     const std::optional<std::string>& current,
                                                     std::optional<std::string>& message) {
    // Cleared first, so a true result always leaves message empty.
    message.reset();
    if (base::IsBlank(minimum)) return true;
    const std::string min = TrimmedOrEmpty(minimum), cur = TrimmedOrEmpty(current);
    auto minVersion = ParseVersion(min), curVersion = ParseVersion(cur);
    // Either side failing to parse is a refusal: a minimum of "2" is refused even for current
    // "3.0", since a single component is not a version.
    if (!minVersion || !curVersion) {
        message = "Invalid version format. minSoftwareVersion=" + min + ", current=" + cur;
        return false;
    }
    // Equal versions pass; current "1.2" against a minimum of "1.2.0" fails because the absent
    // third part ranks lower.
    if (*curVersion < *minVersion) {
        message = "Current software version (" + cur +
                  ") is lower than required minSoftwareVersion (" + min + ").";
        return false;
    }
    return true;
}

std::string UpdateConfigService::ComputeFileMd5(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "cannot open " + path);
    }
    platform::Md5 md5;
    std::array<char, kMd5ReadSize> buffer;
    // Traced on a 5000-byte file: one read of 4096 bytes, then a short read of 904 that sets eof
    // and ends the loop. gcount still gives the short count, and when the size is an exact
    // multiple the last read adds 0 bytes.
    while (in) {
        in.read(buffer.data(), buffer.size());
        auto got = static_cast<std::size_t>(in.gcount());
        md5.Update({reinterpret_cast<const std::uint8_t*>(buffer.data()), got});
    }
    // End of file sets failbit too, so only badbit separates a real read error from a normal end.
    if (in.bad()) {
        throw std::system_error(std::make_error_code(std::errc::io_error), "cannot read " + path);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : md5.Final()) {
        // High nibble first: a byte 0xA7 becomes "a7".
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

bool UpdateConfigService::TryParseConfigFile(const std::string& path) {
    try {
        DecryptedConfig config(path);
        // Any failure, in decryption or in the JSON, gives false; success needs at least one
        // newspaper code.
        return !config.Select("$.newspapers[*].code").empty();
    } catch (...) {
        return false;
    }
}

void UpdateConfigService::TryDeleteFileSilently(const std::string& path) noexcept {
    try {
        // A blank path or an absent file makes this a no-op.
        if (base::IsBlank(path) || !base::FileExists(path)) return;
        std::error_code ec;
        // The error-code form of remove reports failure without throwing; the catch covers the
        // rest so that noexcept holds.
        fs::remove(path, ec);
    } catch (...) {
    }
}

}  // namespace qv::engine
