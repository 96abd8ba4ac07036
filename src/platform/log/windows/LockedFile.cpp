#include "platform/log/LockedFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <climits>

#include "base/WideText.h"

namespace qv::platform {

namespace {

// In the C library's terms, as the log's retry rule reads them: Windows'
// own codes would collide with errno values (ERROR_ACCESS_DENIED is 5, EIO).
std::error_code LastError() noexcept {
    switch (GetLastError()) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return std::make_error_code(std::errc::resource_unavailable_try_again);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
            return std::make_error_code(std::errc::invalid_argument);
        default:
            return std::make_error_code(std::errc::io_error);
    }
}

HANDLE Handle(const base::UniqueFd& fd) noexcept {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd.Get()));
}

}  // namespace

// Windows keeps others out through the sharing mode of the open itself: the
// writer lets others only read, a reader lets others only read, so a reader
// and a writer never hold the file at the same time.
LockedFile LockedFile::Open(const std::string& path, Mode mode, std::error_code& ec) noexcept {
    ec.clear();
    if (path.find('\0') != std::string::npos) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    std::wstring wide;
    try {
        wide = base::WideText::Widen(path);
    } catch (...) {
        ec = std::make_error_code(std::errc::not_enough_memory);
        return {};
    }
    bool append = mode == Mode::Append;
    HANDLE handle =
        CreateFileW(wide.c_str(), append ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, nullptr,
                    append ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ec = LastError();
        return {};
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                             _O_BINARY | (append ? _O_APPEND : _O_RDONLY));
    if (fd < 0) {
        CloseHandle(handle);
        ec = std::make_error_code(std::errc::too_many_files_open);
        return {};
    }
    return LockedFile(fd);
}

void LockedFile::Close() noexcept {
    fd_.Close();
}

std::int64_t LockedFile::Size(std::error_code& ec) const noexcept {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(Handle(fd_), &size)) {
        ec = LastError();
        return 0;
    }
    ec.clear();
    return size.QuadPart;
}

void LockedFile::WriteDurably(std::string_view bytes, std::int64_t truncateTo,
                              std::error_code& ec) noexcept {
    ec.clear();
    HANDLE file = Handle(fd_);
    // Nobody else writes while the file is open, so the end stays the end.
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(file, zero, nullptr, FILE_END)) {
        ec = LastError();
        return;
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD n = 0;
        DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        if (!WriteFile(file, p, chunk, &n, nullptr)) {
            ec = LastError();
            break;
        }
        p += n;
        left -= n;
    }
    if (!ec && !FlushFileBuffers(file)) ec = LastError();
    if (ec) {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = truncateTo;
        SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end);
    }
}

std::size_t LockedFile::Read(char* buffer, std::size_t size, std::error_code& ec) noexcept {
    ec.clear();
    DWORD n = 0;
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!ReadFile(Handle(fd_), buffer, chunk, &n, nullptr)) {
        ec = LastError();
        return 0;
    }
    return n;
}

}  // namespace qv::platform
