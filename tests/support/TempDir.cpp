/*
 * Creates a uniquely named folder under the system temporary folder when constructed and deletes
 * it, with everything in it, when destroyed. Write and ListAll only work on paths inside that
 * folder.
 */
#include "support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "support/TestPlatform.h"

namespace qv::test {

TempDir::TempDir() {
    // MakeUniqueFolder both picks the name and creates the folder, so it exists as soon as the
    // constructor returns.
    path_ = TestPlatform::MakeUniqueFolder(std::filesystem::temp_directory_path(), "qvtest-");
}

TempDir::~TempDir() {
    // Every call here reports through ec instead of throwing, so the destructor cannot throw; a
    // failed iteration ends the loop and remove_all still runs.
    std::error_code ec;
    // Restore write bits that a test took away, so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const {
    auto path = path_ / name;
    // Binary mode writes the bytes unchanged, with no newline translation, and a file already at
    // that name is truncated.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
}

std::vector<std::filesystem::path> TempDir::ListAll() const {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_))
        paths.push_back(entry.path());
    // The recursive iterator's order is unspecified, so sorting gives tests a stable order to
    // compare against.
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace qv::test
