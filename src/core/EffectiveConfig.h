/*
 * Holds one newspaper's resolved settings. The constructor merges the global and newspaper
 * sections once, and every accessor afterwards returns a stored value with no further lookup. The
 * three auto flags are stored as the caller passes them, while the four numeric settings are
 * computed in the constructor.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/GlobalConfig.h"
#include "core/NewspaperConfig.h"

namespace qv::core {

// The merged settings of the newspaper being worked on; fixed at construction.
class EffectiveConfig {
  public:
    EffectiveConfig(const std::optional<qv::core::GlobalConfig>& global,
                    const std::optional<qv::core::NewspaperConfig>& newspaper, bool autoDownload,
                    bool autoOpen, bool autoCreateShortcut,
                    const std::optional<std::string>& configVersion,
                    const std::optional<std::string>& minSoftwareVersion);

    // Empty when the document gave no version.
    const std::string& ConfigVersion() const noexcept { return configVersion_; }
    const std::string& MinSoftwareVersion() const noexcept { return minSoftwareVersion_; }
    // Copies of the sections as passed, kept for the settings that are not merged into fields
    // here.
    const qv::core::GlobalConfig& Global() const noexcept { return global_; }
    const qv::core::NewspaperConfig& Newspaper() const noexcept { return newspaper_; }
    std::int32_t TimeoutSeconds() const noexcept { return timeoutSeconds_; }
    std::int32_t Retries() const noexcept { return retries_; }
    std::int32_t WaitEvery() const noexcept { return waitEvery_; }
    std::int32_t WaitSeconds() const noexcept { return waitSeconds_; }
    bool AutoDownload() const noexcept { return autoDownload_; }
    bool AutoOpen() const noexcept { return autoOpen_; }
    bool AutoCreateShortcut() const noexcept { return autoCreateShortcut_; }

  private:
    std::string configVersion_;
    std::string minSoftwareVersion_;
    qv::core::GlobalConfig global_;
    qv::core::NewspaperConfig newspaper_;
    // Assigned in the constructor body, after global_ and newspaper_ are initialized, because they
    // are computed from those two.
    std::int32_t timeoutSeconds_;
    std::int32_t retries_;
    std::int32_t waitEvery_;
    std::int32_t waitSeconds_;
    bool autoDownload_;
    bool autoOpen_;
    bool autoCreateShortcut_;
};

}  // namespace qv::core
