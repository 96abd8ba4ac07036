#include "support/IsolatedTempEnvironment.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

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
    if (const char* tmp = std::getenv("TMPDIR")) previous_ = tmp;
    auto pattern = (std::filesystem::temp_directory_path() / "qvenv-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    RootSlot() = buf.data();
    setenv("TMPDIR", buf.data(), 1);
}

void IsolatedTempEnvironment::TearDown() {
    if (previous_) {
        setenv("TMPDIR", previous_->c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(RootSlot(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_symlink(ec)) continue;  // never touch what a link points at
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(RootSlot(), ec);
}

}  // namespace qv::test
