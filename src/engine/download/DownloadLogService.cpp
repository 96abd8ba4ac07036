/*
 * Returns the download-log path from the application configuration, read once and cached.
 */
#include "engine/download/DownloadLogService.h"

#include "core/AppConfig.h"

namespace qv::engine {

const std::string& DownloadLogService::LogPath() {
    static const std::string path = core::AppConfig::DownloadLogPath();
    return path;
}

}  // namespace qv::engine
