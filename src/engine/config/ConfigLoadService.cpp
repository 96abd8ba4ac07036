/*
 * Turns the encrypted configuration into the settings of one newspaper. PraseConfigFile decrypts
 * the configuration file and returns the compact JSON text. It maps every failure except a missing
 * password to ConfigCorruptException. Load reads a configuration JSON text for a product code. It
 * picks the global section and the matching newspapers entry, reads the on/off flags and the
 * settings file's values, and builds an EffectiveConfig. JSON reader errors from either record
 * surface as ConfigLoadError.
 */
#include "engine/config/ConfigLoadService.h"

#include <exception>
#include <vector>

#include "base/ArgumentError.h"
#include "base/JsonReadError.h"
#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/AppException.h"
#include "core/ConfigJsonContext.h"
#include "engine/config/AesGcmService.h"
#include "engine/config/ConfigLoadError.h"
#include "engine/config/ConfigPasswordMissingException.h"
#include "engine/config/QvSettingsLoader.h"
#include "platform/parsing/JsonQuery.h"
#include "platform/security/SecureMemory.h"

namespace qv::engine {

namespace {

using platform::JsonQuery;

// The first selected text when there is one and it is not blank, else "".
std::string FirstOrEmpty(std::string_view json, std::string_view path) {
    // Only the first match counts; a blank match is treated as if the key were absent.
    auto values = JsonQuery::SelectStringsFromJson(json, path);
    if (values.empty() || base::IsBlank(values.front())) return "";
    return values.front();
}

// Reads a record; a JSON reader error becomes a ConfigLoadError around it.
template <typename Read>
auto ReadRecord(Read read) {
    // Only JsonReadError is wrapped. Other exceptions from the reader pass through unchanged, and
    // the wrapped error stays reachable through std::rethrow_if_nested.
    try {
        return read();
    } catch (const base::JsonReadError& e) {
        std::throw_with_nested(ConfigLoadError(e.what()));
    }
}

// Decrypted text is cleared once it has been turned into the result.
class ClearedText {
  public:
    explicit ClearedText(std::string text) : text_(std::move(text)) {}
    // Clears the decrypted characters before the string is freed, both on return and when an
    // exception leaves the scope.
    ~ClearedText() { platform::SecureMemory::Clear(text_.data(), text_.size()); }
    ClearedText(const ClearedText&) = delete;
    ClearedText& operator=(const ClearedText&) = delete;
    const std::string& Get() const noexcept { return text_; }

  private:
    std::string text_;
};

}  // namespace

std::string ConfigLoadService::PraseConfigFile(const std::optional<std::string>& path) {
    try {
        // The result is moved out of selected, a different string from text_, so clearing text on
        // exit leaves the returned value intact.
        ClearedText text(AesGcmService::DecryptConfig(path));
        auto selected = JsonQuery::SelectStringsFromJson(text.Get(), "$.");
        if (selected.empty()) throw qv::core::ConfigCorruptException();
        return std::move(selected.front());
    } catch (const ConfigPasswordMissingException&) {
        throw;
    } catch (...) {
        throw qv::core::ConfigCorruptException();
    }
}

qv::core::EffectiveConfig ConfigLoadService::Load(std::string_view configJson,
                                                  std::string_view prodCodeUpper) {
    return Load(configJson, prodCodeUpper, qv::core::AppConfig::SettingsPath());
}

qv::core::EffectiveConfig ConfigLoadService::Load(std::string_view configJson,
                                                  std::string_view prodCodeUpper,
                                                  const std::string& settingsPath) {
    // Both arguments are checked before any JSON is queried.
    if (base::IsBlank(configJson)) throw base::ArgumentError::Required("configJson");
    if (base::IsBlank(prodCodeUpper)) throw base::ArgumentError::Required("prodCodeUpper");
    // The code is trimmed and upper-cased again, so " abc " becomes "ABC" before matching.
    const std::string code = base::ToUpperInvariant(base::Trim(prodCodeUpper));

    // Missing or blank versions become "", which EffectiveConfig stores as given.
    std::string configVersion = FirstOrEmpty(configJson, "$.configVersion");
    std::string minSoftwareVersion = FirstOrEmpty(configJson, "$.minSoftwareVersion");

    auto globalTexts = JsonQuery::SelectStringsFromJson(configJson, "$.global");
    if (globalTexts.empty()) throw ConfigLoadError("global section is missing in config.json.");
    auto global =
        ReadRecord([&] { return qv::core::ConfigJsonContext::GlobalConfig(globalTexts.front()); });
    // A global section written as null reads as no record and fails here, not at the
    // missing-section check above.
    if (!global) throw ConfigLoadError("Failed to deserialize global config.");

    // Exact, case-sensitive match: document codes are written in upper case.
    auto newspaperTexts =
        JsonQuery::SelectStringsFromJson(configJson, "$.newspapers[?(@.code==\"" + code + "\")]");
    if (newspaperTexts.empty()) {
        throw ConfigLoadError("newspaper config for code '" + code + "' not found.");
    }
    auto newspaper = ReadRecord(
        [&] { return qv::core::ConfigJsonContext::NewspaperConfig(newspaperTexts.front()); });
    if (!newspaper) throw ConfigLoadError("Failed to deserialize newspaper config.");
    // Fills a blank code in the record with the requested code.
    if (base::IsBlank(newspaper->code)) newspaper->code = code;

    // Each flag is on when its text is blank or neither "on" nor "off".
    bool download = ParseOnOff(global->autoDownload, true);
    bool open = ParseOnOff(global->autoOpen, true);
    bool shortcut = ParseOnOff(global->autoCreateShortcut, true);
    auto [first, second, third] =
        QvSettingsLoader::ReadFlags(settingsPath, download, open, shortcut);

    // Crossed on purpose (see the header): AutoOpen takes the third value
    // (autoCreateShortcut), AutoCreateShortcut the second (autoOpen).
    return qv::core::EffectiveConfig(global, newspaper, first, third, second, configVersion,
                                     minSoftwareVersion);
}

// Trimmed and case-insensitive: " OFF " gives false, while "yes" or a blank text gives
// defaultValue.
bool ConfigLoadService::ParseOnOff(const std::optional<std::string>& text,
                                   bool defaultValue) noexcept {
    if (base::IsBlank(text)) return defaultValue;
    auto trimmed = base::Trim(*text);
    if (base::AsciiEqualsIgnoreCase(trimmed, "on")) return true;
    if (base::AsciiEqualsIgnoreCase(trimmed, "off")) return false;
    return defaultValue;
}

}  // namespace qv::engine
