/*
 * POSIX versions of the helpers: mkdtemp makes unique folders, setenv and unsetenv change the
 * environment, TMPDIR is the one temporary-folder variable, and UnderWine is always false.
 */
#include "support/TestPlatform.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace qv::test {

std::filesystem::path TestPlatform::MakeUniqueFolder(const std::filesystem::path& parent,
                                                     const std::string& prefix) {
    // mkdtemp rewrites the six trailing X characters in place, so it needs a writable,
    // NUL-terminated copy: "/tmp/qvtest-XXXXXX" becomes a new folder with a random suffix.
    auto pattern = (parent / (prefix + "XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return buf.data();
}

void TestPlatform::SetEnv(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

const std::vector<std::string>& TestPlatform::TempFolderVariables() {
    static const std::vector<std::string> names{"TMPDIR"};
    return names;
}

bool TestPlatform::UnderWine() {
    return false;
}

}  // namespace qv::test
