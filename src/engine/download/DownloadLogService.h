#pragma once

#include <string>

namespace qv::engine {

// Where the download log lives; the front end hands this path to Logging.
class DownloadLogService {
  public:
    // The application's download-log path, fixed on first use.
    static const std::string& LogPath();
};

}  // namespace qv::engine
