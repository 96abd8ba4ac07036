/*
 * One newspaper entry. When EffectiveConfig merges it, each of its four timing settings that is
 * absent falls back to the global section.
 */
#pragma once

#include "core/ArgsConfig.h"
#include "core/ConfigTypes.h"

namespace qv::core {

// One element of the configuration document's `newspapers` array.
struct NewspaperConfig {
    Text name = std::string();
    Text code = std::string();
    OptionalInt maxPreviousDays;
    // Empty rather than absent when the JSON omits args; only an explicit null makes it absent.
    RecordList<ArgsConfig> args = std::vector<std::optional<ArgsConfig>>();
    OptionalInt timeoutSeconds;
    OptionalInt retries;
    OptionalInt waitEvery;
    OptionalInt waitSeconds;

    friend bool operator==(const NewspaperConfig&, const NewspaperConfig&) = default;
};

}  // namespace qv::core
