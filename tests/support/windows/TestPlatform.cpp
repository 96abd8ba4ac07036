/*
 * Implements the TestPlatform helpers on Windows: unique folder creation, environment changes, the
 * temp-folder variable names, and wine detection.
 */
#include "support/TestPlatform.h"

#include <windows.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace qv::test {

std::filesystem::path TestPlatform::MakeUniqueFolder(const std::filesystem::path& parent,
                                                     const std::string& prefix) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        // The subtraction leaves out the terminating NUL, giving 36 choices for each of the six
        // characters.
        for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        auto path = parent / name;
        if (CreateDirectoryW(path.c_str(), nullptr)) return path;
        // Only a name clash leads to another try, up to 100 in all; any other error stops at once
        // and throws.
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw std::runtime_error("cannot create a temporary folder in " + parent.string());
}

// An absent value passes an empty string, which makes _putenv_s remove the variable.
void TestPlatform::SetEnv(const std::string& name, const std::optional<std::string>& value) {
    // _putenv_s changes the C library's copy and the process environment both.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
}

const std::vector<std::string>& TestPlatform::TempFolderVariables() {
    static const std::vector<std::string> names{"TMP", "TEMP"};
    return names;
}

bool TestPlatform::UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine is detected by whether ntdll exports wine_get_version.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace qv::test
