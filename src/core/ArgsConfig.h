#pragma once

#include "core/ConfigTypes.h"
#include "core/DownloadTaskConfig.h"
#include "core/ParseTaskConfig.h"

namespace qv::core {

// One dated argument set of a newspaper, valid from its `version` date.
struct ArgsConfig {
    Text version = std::string();
    std::int32_t nnPadWidth = 2;
    RecordList<ParseTaskConfig> parseTasks = std::vector<std::optional<ParseTaskConfig>>();
    std::optional<DownloadTaskConfig> downloadTasks = DownloadTaskConfig();
    // Read and type-checked only: time-out, attempts and pauses come from the
    // newspaper and global sections.
    std::int32_t timeoutSeconds = 0;
    std::int32_t retries = 0;
    std::int32_t waitEvery = 0;
    std::int32_t waitSeconds = 0;
    OptionalBool followRedirects;
    OptionalInt maxRedirects;
    OptionalBool loadCookies;
    OptionalBool ignoreCertificateErrors;

    friend bool operator==(const ArgsConfig&, const ArgsConfig&) = default;
};

}  // namespace qv::core
