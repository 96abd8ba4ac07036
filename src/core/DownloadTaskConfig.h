#pragma once

#include "core/ConfigTypes.h"

namespace qv::core {

// How the page files of an edition are fetched (the `downloadTasks` object).
struct DownloadTaskConfig {
    Text fileType = std::string();
    OptionalHeaderMap requestHeaders;

    friend bool operator==(const DownloadTaskConfig&, const DownloadTaskConfig&) = default;
};

}  // namespace qv::core
