#pragma once

#include <string>
#include <string_view>

#include "base/PlatformFolders.h"

namespace qv::core {

// The program's base folder and the system temporary folder, computed once.
class AppPathService {
  public:
    static const std::string& BaseDir();
    static const std::string& SystemTempDir();

    static std::string ComputeBaseDir(
        const base::PlatformFolders& platform = base::PlatformFolders::System());
    static std::string ComputeSystemTempDir(
        const base::PlatformFolders& platform = base::PlatformFolders::System());

    // Removes every trailing '\' and '/'.
    static std::string TrimDir(std::string_view path);
};

}  // namespace qv::core
