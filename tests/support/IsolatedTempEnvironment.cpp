/*
 * Saves each temporary-folder variable, points them all at one fresh folder for the test run, and
 * at the end restores them and deletes the folder. The folder path lives in a function-local
 * static, so the static Root() works without an instance. It stays empty until SetUp runs.
 */
#include "support/IsolatedTempEnvironment.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "support/TestPlatform.h"

namespace qv::test {

namespace {

std::filesystem::path& RootSlot() {
    static std::filesystem::path root;
    return root;
}

}  // namespace

const std::filesystem::path& IsolatedTempEnvironment::Root() {
    return RootSlot();
}

void IsolatedTempEnvironment::SetUp() {
    previous_.clear();
    for (const auto& name : TestPlatform::TempFolderVariables()) {
        const char* value = std::getenv(name.c_str());
        // An unset variable is kept as nullopt, so TearDown unsets it again rather than setting it
        // to an empty string.
        previous_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    RootSlot() = TestPlatform::MakeUniqueFolder(std::filesystem::temp_directory_path(), "qvenv-");
    for (const auto& name : TestPlatform::TempFolderVariables()) {
        TestPlatform::SetEnv(name, RootSlot().string());
    }
}

void IsolatedTempEnvironment::TearDown() {
    const auto& names = TestPlatform::TempFolderVariables();
    // Names and saved values are paired by position, bounded by both sizes, so a TearDown without
    // a matching SetUp restores nothing.
    for (std::size_t i = 0; i < names.size() && i < previous_.size(); ++i) {
        TestPlatform::SetEnv(names[i], previous_[i]);
    }
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(RootSlot(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Owner permissions are added back to every entry first: a test may leave folders without
        // write or search permission, and remove_all could not empty those.
        if (it->is_symlink(ec)) continue;  // never touch what a link points at
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    // Errors land in ec, so a failed cleanup never throws out of TearDown.
    std::filesystem::remove_all(RootSlot(), ec);
}

}  // namespace qv::test
