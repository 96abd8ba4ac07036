#include "platform/storage/FileReplacer.h"

#include <windows.h>

#include <random>
#include <string>
#include <system_error>

namespace qv::platform {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Throw(DWORD error, const std::string& what) {
    throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

// Removes the temporary file unless the move took it.
class TemporaryGuard {
  public:
    explicit TemporaryGuard(const fs::path& path) : path_(path) {}
    ~TemporaryGuard() {
        if (active_) DeleteFileW(path_.c_str());
    }
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;
    void Release() noexcept { active_ = false; }

  private:
    const fs::path& path_;
    bool active_ = true;
};

}  // namespace

void FileReplacer::CopyOver(const fs::path& source, const fs::path& target) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device random;
    fs::path temporary;
    for (int tries = 0;; ++tries) {
        std::string name = "." + target.filename().string() + ".";
        for (unsigned value = random(), i = 0; i < 8; ++i, value >>= 4) name += kHex[value & 15];
        name += ".tmp";
        temporary = target.parent_path() / name;
        // Fails rather than overwrite a file someone else made there.
        if (CopyFileW(source.c_str(), temporary.c_str(), TRUE)) break;
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES)
                Throw(error, "cannot open " + source.string());
        }
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || tries == 16)
            Throw(error, "cannot create " + temporary.string());
    }
    TemporaryGuard guard(temporary);

    // The data must be on the disk before the name points at it.
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Throw(GetLastError(), "cannot write " + temporary.string());
    bool flushed = FlushFileBuffers(file) != 0;
    DWORD error = flushed ? 0 : GetLastError();
    CloseHandle(file);
    if (!flushed) Throw(error, "cannot write " + temporary.string());

    if (!MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Throw(GetLastError(), "cannot replace " + target.string());
    }
    guard.Release();
}

}  // namespace qv::platform
