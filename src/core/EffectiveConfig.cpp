/*
 * Builds the merged settings of one newspaper from the global and newspaper sections. Both
 * sections must be present. Absent version texts become empty. Four numeric settings are resolved,
 * with the newspaper's own value winning over the global one.
 */
#include "core/EffectiveConfig.h"

#include "base/ArgumentError.h"

namespace qv::core {

namespace {

// Used in the initializer list, so an absent global section throws ArgumentError before global_ is
// copied.
const GlobalConfig& Require(const std::optional<GlobalConfig>& global) {
    if (!global) throw base::ArgumentError::Required("global");
    return *global;
}

}  // namespace

EffectiveConfig::EffectiveConfig(const std::optional<qv::core::GlobalConfig>& global,
                                 const std::optional<qv::core::NewspaperConfig>& newspaper,
                                 bool autoDownload, bool autoOpen, bool autoCreateShortcut,
                                 const std::optional<std::string>& configVersion,
                                 const std::optional<std::string>& minSoftwareVersion)
    : configVersion_(configVersion.value_or("")),
      minSoftwareVersion_(minSoftwareVersion.value_or("")),
      global_(Require(global)),
      newspaper_(newspaper ? *newspaper : throw base::ArgumentError::Required("newspaper")),
      autoDownload_(autoDownload),
      autoOpen_(autoOpen),
      autoCreateShortcut_(autoCreateShortcut) {
    const auto& g = global_;
    const auto& n = newspaper_;
    // A newspaper value wins even when it is negative. Otherwise only a negative global timeout
    // falls back to 30: a global 0 stays 0, and -1 becomes 30.
    timeoutSeconds_ =
        n.timeoutSeconds ? *n.timeoutSeconds : (g.timeoutSeconds < 0 ? 30 : g.timeoutSeconds);
    // Unlike the timeout, a global value of 0 also falls back: with no newspaper value, a global 0
    // gives 3, but a newspaper 0 gives 0.
    retries_ = n.retries ? *n.retries : (g.retries <= 0 ? 3 : g.retries);
    // The wait settings take the global value unchanged, with no bound applied.
    waitEvery_ = n.waitEvery.value_or(g.waitEvery);
    waitSeconds_ = n.waitSeconds.value_or(g.waitSeconds);
}

}  // namespace qv::core
