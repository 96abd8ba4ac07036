#include "cli/commands/download/KeptPageFiles.h"

#include <string>
#include <system_error>

#include "base/PathText.h"
#include "base/Text.h"
#include "platform/storage/FileReplacer.h"

namespace qv::cli {

namespace {

namespace fs = std::filesystem;

fs::path CreateFreshFolder(const fs::path& editionPath) {
    const fs::path base = editionPath.parent_path() /
                          base::PathText::From(base::PathText::Of(editionPath.stem()) + "_pages");
    for (int n = 1; n <= KeptPageFiles::kMaxFoldersPerEdition; ++n) {
        fs::path folder = base;
        if (n > 1) folder += "_" + base::FormatInteger(n);
        // A name taken by a folder or a file of an earlier run: the next one.
        std::error_code ec;
        if (fs::create_directory(folder, ec)) return folder;
        if (ec && ec != std::errc::file_exists) {
            throw fs::filesystem_error("cannot create folder", folder, ec);
        }
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists),
                            "no free folder name for " + base::PathText::Of(base));
}

void MoveFile(const fs::path& file, const fs::path& folder) {
    const fs::path target = folder / file.filename();
    std::error_code ec;
    fs::rename(file, target, ec);
    if (!ec) return;
    // Another file system: a whole copy first, so that a failure part way
    // leaves nothing under the file's name and the original untouched.
    platform::FileReplacer::CopyOver(file, target);
    fs::remove(file, ec);
}

}  // namespace

fs::path KeptPageFiles::Keep(std::span<const std::string> files, const fs::path& editionPath) {
    const fs::path folder = CreateFreshFolder(editionPath);
    for (const auto& file : files) MoveFile(base::PathText::From(file), folder);
    return folder;
}

}  // namespace qv::cli
