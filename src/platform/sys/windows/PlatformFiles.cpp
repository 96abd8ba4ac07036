#include "platform/sys/PlatformFiles.h"

#include <windows.h>

#include <stdexcept>
#include <system_error>
#include <vector>

namespace qv::platform {

namespace fs = std::filesystem;

namespace {

// FILETIME counts 100 ns steps from 1601-01-01; the system clock counts from 1970.
constexpr long long kEpochDifference100ns = 116444736000000000LL;

std::chrono::system_clock::time_point ToTimePoint(const FILETIME& time) {
    long long ticks = (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    auto since1970 =
        std::chrono::duration<long long, std::ratio<1, 10000000>>(ticks - kEpochDifference100ns);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since1970));
}

[[noreturn]] void ThrowLastError(const std::string& what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// Deletes one entry of a folder and, for a real folder, everything in it. A
// reparse point (symbolic link, junction) is removed itself and never walked
// into, so deletion cannot leave the folder. Errors leave the entry where it is.
void RemoveEntryQuietly(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (folder) {
            RemoveDirectoryW(path.c_str());
        } else {
            DeleteFileW(path.c_str());
        }
        return;
    }
    if (!folder) {
        DeleteFileW(path.c_str());
        return;
    }
    std::vector<std::wstring> children;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..") children.push_back(path + L"\\" + name);
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    for (const auto& child : children) RemoveEntryQuietly(child);
    RemoveDirectoryW(path.c_str());
}

}  // namespace

std::optional<FileCreationTime> PlatformFiles::TryGetCreationTime(const fs::path& path) noexcept {
    // Opening the file follows links to their target, as the other systems do.
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    FILETIME created{};
    bool ok = GetFileTime(file, &created, nullptr, nullptr) != 0;
    CloseHandle(file);
    if (!ok) return std::nullopt;
    return FileCreationTime{ToTimePoint(created), true};
}

bool PlatformFiles::TryWriteNewFile(const fs::path& path, std::string_view bytes) noexcept {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    while (ok && !bytes.empty()) {
        DWORD n = 0;
        DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        ok = WriteFile(file, bytes.data(), chunk, &n, nullptr) != 0;
        bytes.remove_prefix(n);
    }
    ok = CloseHandle(file) != 0 && ok;
    if (!ok) DeleteFileW(path.c_str());
    return ok;
}

void PlatformFiles::TryMarkExecutable(const fs::path&) noexcept {
    // Windows runs programs by their extension; there is nothing to mark.
}

void PlatformFiles::RecreateFolderInside(const fs::path& parent, const std::string& name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\\:\0", 4)) != std::string::npos) {
        throw std::invalid_argument("not a plain folder name: " + name);
    }
    std::wstring folder = parent.wstring();
    DWORD parentAttributes = GetFileAttributesW(folder.c_str());
    if (parentAttributes == INVALID_FILE_ATTRIBUTES) {
        ThrowLastError("cannot open folder " + parent.string());
    }
    if ((parentAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(parentAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw std::system_error(std::make_error_code(std::errc::not_a_directory),
                                "cannot open folder " + parent.string());
    }
    std::wstring target = (parent / fs::path(name)).wstring();
    RemoveEntryQuietly(target);

    if (!CreateDirectoryW(target.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        ThrowLastError("cannot create folder " + (parent / name).string());
    }
    // What stands there now must be a real folder, not a link put in its
    // place, nor an entry that could not be deleted.
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        ThrowLastError("cannot create folder " + (parent / name).string());
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        throw std::system_error(std::make_error_code(std::errc::not_a_directory),
                                "cannot create folder " + (parent / name).string());
    }
}

}  // namespace qv::platform
