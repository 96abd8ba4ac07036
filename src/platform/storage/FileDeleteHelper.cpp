#include "platform/storage/FileDeleteHelper.h"

#include <filesystem>
#include <system_error>

#include "base/Text.h"

namespace qv::platform {

namespace fs = std::filesystem;

void FileDeleteHelper::DeleteFilesSilently(std::span<const std::string> filePaths) noexcept {
    for (const auto& text : filePaths) {
        try {
            if (base::IsBlank(text)) continue;
            const fs::path path(text);
            std::error_code ec;
            auto target = fs::status(path, ec);
            if (ec || !fs::exists(target) || fs::is_directory(target)) continue;
            // Clear a read-only mark first; a failure here still lets the
            // deletion try. A link's target is left as it is.
            if (fs::is_regular_file(fs::symlink_status(path, ec))) {
                fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
            }
            fs::remove(path, ec);
        } catch (...) {
            // Silently: the next path is taken.
        }
    }
}

}  // namespace qv::platform
