/*
 * Replaces a file's contents as a whole. A caller-supplied writer fills a new hidden temporary
 * file beside the target. That file is flushed to disk and then moved over the target in one
 * rename, so readers see either the old file or the complete new one. A guard removes the
 * temporary on any throw until the move succeeds. Win32 errors become std::system_error, with the
 * common codes mapped to portable errc values.
 */
#include "platform/storage/FileReplacer.h"

#include <windows.h>

#include <random>
#include <string>
#include <system_error>

#include "platform/storage/TemporaryFileGuard.h"

namespace qv::platform {

namespace {

namespace fs = std::filesystem;

// In the C library's terms, as on the other systems, where there is one.
[[noreturn]] void Throw(DWORD error, const std::string& what) {
    // Not-found, access and disk-full codes map to std::errc, so callers can test for them the
    // same way on every system; any other code keeps its raw Win32 value.
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                    what);
        case ERROR_ACCESS_DENIED:
            throw std::system_error(std::make_error_code(std::errc::permission_denied), what);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            throw std::system_error(std::make_error_code(std::errc::no_space_on_device), what);
        default:
            throw std::system_error(static_cast<int>(error), std::system_category(), what);
    }
}

}  // namespace

void FileReplacer::WriteOver(const fs::path& target,
                             const std::function<void(const fs::path&)>& write) {
    // Windows would only say "access denied" when moving onto a folder.
    DWORD existing = GetFileAttributesW(target.c_str());
    // A missing target is accepted (INVALID_FILE_ATTRIBUTES); only an existing folder is refused.
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) {
        throw std::system_error(std::make_error_code(std::errc::is_a_directory),
                                "cannot replace " + target.string());
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device random;
    fs::path temporary;
    for (int tries = 0;; ++tries) {
        std::string name = "." + target.filename().string() + ".";
        // Eight hex digits, lowest nibble first: the value 0x1a2b3c4d gives "d4c3b2a1", so the
        // target "a.txt" gets ".a.txt.d4c3b2a1.tmp".
        for (unsigned value = random(), i = 0; i < 8; ++i, value >>= 4) name += kHex[value & 15];
        name += ".tmp";
        temporary = target.parent_path() / name;
        // Fails rather than overwrite a file someone else made there.
        HANDLE created = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            CloseHandle(created);
            break;
        }
        DWORD error = GetLastError();
        // Only a name collision retries; tries 0 through 16 give 17 names before the error is
        // thrown.
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || tries == 16)
            Throw(error, "cannot create " + temporary.string());
    }
    // The guard is armed only after CreateFileW succeeded, so a name that collided is left alone.
    TemporaryFileGuard guard(temporary);
    write(temporary);

    // The data must be on the disk before the name points at it.
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Throw(GetLastError(), "cannot write " + temporary.string());
    bool flushed = FlushFileBuffers(file) != 0;
    // The error is read before CloseHandle, which could overwrite the last-error value.
    DWORD error = flushed ? 0 : GetLastError();
    CloseHandle(file);
    if (!flushed) Throw(error, "cannot write " + temporary.string());

    if (!MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Throw(GetLastError(), "cannot replace " + target.string());
    }
    // Released only after the move succeeded; any earlier throw leaves the guard to remove the
    // temporary.
    guard.Release();
}

void FileReplacer::CopyOver(const fs::path& source, const fs::path& target) {
    WriteOver(target, [&](const fs::path& temporary) {
        if (!CopyFileW(source.c_str(), temporary.c_str(), FALSE)) {
            DWORD error = GetLastError();
            // A failed copy is reported as an open error when the source no longer exists, and as
            // a write error otherwise.
            if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES)
                Throw(error, "cannot open " + source.string());
            Throw(error, "cannot write " + temporary.string());
        }
    });
}

}  // namespace qv::platform
