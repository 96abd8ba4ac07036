#pragma once

#include "core/ConfigTypes.h"

namespace qv::core {

// The update document announcing the newest configuration document.
struct LatestConfigInfo {
    Text configVersion = std::string();
    Text minSoftwareVersion = std::string();
    Text configUrl = std::string();
    Text configMd5 = std::string();
    Text releaseNotes;

    friend bool operator==(const LatestConfigInfo&, const LatestConfigInfo&) = default;
};

}  // namespace qv::core
