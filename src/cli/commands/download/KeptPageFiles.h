#pragma once

#include <filesystem>
#include <span>
#include <string>

namespace qv::cli {

// Page files that the merge could not turn into a PDF are the only copies of
// the edition, and the working folder is emptied before every date. They are
// moved beside the editions, into a folder the program never empties:
// "<edition>_pages" (XYZ_20250308_pages for XYZ_20250308.pdf), or
// "<edition>_pages_2", "_3", ... when earlier failures of that edition kept
// theirs. The user deletes them.
class KeptPageFiles {
  public:
    KeptPageFiles() = delete;

    // Folder names tried per edition before giving up.
    static constexpr int kMaxFoldersPerEdition = 1000;

    // Creates the first free folder for the edition PDF at editionPath and
    // moves every file into it under its own name: renamed where the file
    // system allows it, else copied whole and then deleted. Returns the
    // folder. Throws std::system_error at the first failure; the files moved
    // by then are in the folder, the rest where they were.
    static std::filesystem::path Keep(std::span<const std::string> files,
                                      const std::filesystem::path& editionPath);
};

}  // namespace qv::cli
