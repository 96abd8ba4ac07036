/*
 * Opens a file through the platform launcher only when the path is not blank and the file exists,
 * and turns any exception into false.
 */
#include "cli/commands/download/FileOpener.h"

#include "base/FileSystem.h"
#include "base/Text.h"
#include "cli/commands/download/DefaultAppLauncher.h"

namespace qv::cli {

bool FileOpener::OpenWithDefaultApp(const std::string& path) noexcept {
    try {
        if (base::IsBlank(path) || !base::FileExists(path)) return false;
        return DefaultAppLauncher::Launch(path);
    } catch (...) {
        return false;
    }
}

}  // namespace qv::cli
