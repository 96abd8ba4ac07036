/*
 * Answers the platform folder queries through the Windows wide-character APIs, and
 * WideText::Narrow converts each result to UTF-8; the base folder and the application name are
 * both cut from the process path.
 */
#include "base/SystemPlatformFolders.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>

#include "base/WideText.h"

namespace qv::base {

namespace {

std::optional<std::string> ProcessPath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        // A count equal to the buffer size means the path was cut short; for example, a
        // 300-character path in the first 260-character buffer doubles the buffer to 520 and tries
        // again.
        if (n < buffer.size()) {
            buffer.resize(n);
            return WideText::Narrow(buffer);
        }
        // Doubling stops once the buffer reaches 32768 characters, and then no path is returned.
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> ApplicationBaseFolder() {
    auto exe = ProcessPath();
    if (!exe) return std::nullopt;
    auto cut = exe->find_last_of("\\/");
    if (cut == std::string::npos) return std::nullopt;
    return exe->substr(0, cut + 1);
}

std::optional<std::string> TempFolder() {
    wchar_t buffer[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
    // A result above MAX_PATH + 1 is the size needed rather than a length, so an over-long temp
    // path gives none.
    if (n == 0 || n > MAX_PATH + 1) return std::nullopt;
    return WideText::Narrow(std::wstring_view(buffer, n));
}

std::optional<std::string> CurrentDirectory() {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0)
        throw std::filesystem::filesystem_error(
            "cannot read the current directory",
            std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    std::wstring buffer(n, L'\0');
    n = GetCurrentDirectoryW(n, buffer.data());
    // The sizing call counts the terminating null and the filling call does not, so this drops it.
    buffer.resize(n);
    return WideText::Narrow(buffer);
}

std::optional<std::string> ApplicationName() {
    auto exe = ProcessPath();
    if (!exe) return std::nullopt;
    auto cut = exe->find_last_of("\\/");
    return cut == std::string::npos ? *exe : exe->substr(cut + 1);
}

}  // namespace

PlatformFolders SystemPlatformFolders() {
    return {ApplicationBaseFolder, ProcessPath, TempFolder, CurrentDirectory, ApplicationName};
}

}  // namespace qv::base
