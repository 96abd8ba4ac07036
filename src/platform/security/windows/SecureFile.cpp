/*
 * Reads a whole file into a SecureBuffer and writes one from several spans through the Win32 file
 * API. FileHandle owns the handle, and its Close makes a failed close visible. Open allows no
 * sharing, and reads and writes go in chunks of at most 1 GiB. ReadAll grows its buffer while
 * reads fill it; WriteAll replaces the file and writes each part in full. Errors throw
 * std::filesystem::filesystem_error with the Win32 error code.
 */
#include "platform/security/SecureFile.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

namespace qv::platform {

namespace {

// Closes a file handle when it goes.
class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) noexcept : handle_(handle) {}
    ~FileHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    HANDLE Get() const noexcept { return handle_; }
    // Closes now, so that a failed close can be seen: the error, 0 when none.
    DWORD Close() noexcept {
        // handle_ is marked invalid first, so the destructor does not close the handle a second
        // time.
        HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        return CloseHandle(handle) ? 0 : GetLastError();
    }

  private:
    HANDLE handle_;
};

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, DWORD err) {
    throw std::filesystem::filesystem_error(
        what, path, std::error_code(static_cast<int>(err), std::system_category()));
}

// Opened without sharing: nobody else reads or writes the file meanwhile.
FileHandle Open(const std::filesystem::path& path, DWORD access, DWORD disposition,
                const char* what) {
    HANDLE handle =
        CreateFileW(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) Fail(what, path, GetLastError());
    // Returned as a prvalue: copying is deleted and there is no move, but the return and the
    // caller's initialisation need neither.
    return FileHandle(handle);
}

DWORD Chunk(std::size_t size) {
    // ReadFile and WriteFile take DWORD counts, and 1 << 30 stays well inside that range.
    return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

// Reads up to out.size() bytes; fewer only at the end of the file.
std::size_t ReadSome(HANDLE file, std::span<std::uint8_t> out, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < out.size()) {
        DWORD n = 0;
        if (!ReadFile(file, out.data() + done, Chunk(out.size() - done), &n, nullptr)) {
            Fail("cannot read file", path, GetLastError());
        }
        // Success with zero bytes marks the end of the file.
        if (n == 0) break;
        done += n;
    }
    return done;
}

}  // namespace

SecureBuffer SecureFile::ReadAll(const std::filesystem::path& path) {
    FileHandle file = Open(path, GENERIC_READ, OPEN_EXISTING, "cannot open file");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) Fail("cannot read file", path, GetLastError());

    // The size is a hint: the file is read to its end.
    std::size_t capacity = size.QuadPart > 0 ? static_cast<std::size_t>(size.QuadPart) : 0;
    // One byte beyond the stated size, so a full buffer signals more data. Each further pass
    // doubles it: a stated 100 bytes gives 101, then 202 if the file grew.
    SecureBuffer buffer(capacity + 1);
    std::size_t length = ReadSome(file.Get(), buffer.Span(), path);
    while (length == buffer.size()) {
        SecureBuffer larger(buffer.size() * 2);
        std::copy_n(buffer.data(), length, larger.data());
        buffer = std::move(larger);
        length += ReadSome(file.Get(), buffer.Span().subspan(length), path);
    }
    // Sized to exactly the bytes read.
    SecureBuffer exact(buffer.Span().first(length));
    return exact;
}

void SecureFile::WriteAll(const std::filesystem::path& path,
                          std::initializer_list<std::span<const std::uint8_t>> parts) {
    // CREATE_ALWAYS truncates an existing file or creates a new one.
    FileHandle file = Open(path, GENERIC_WRITE, CREATE_ALWAYS, "cannot create file");
    for (auto part : parts) {
        while (!part.empty()) {
            DWORD n = 0;
            if (!WriteFile(file.Get(), part.data(), Chunk(part.size()), &n, nullptr)) {
                Fail("cannot write file", path, GetLastError());
            }
            // WriteFile may write fewer bytes than asked; the rest goes out on the next pass.
            part = part.subspan(n);
        }
    }
    // A failed close is thrown, so an error reported only there is not lost.
    if (DWORD err = file.Close(); err != 0) Fail("cannot write file", path, err);
}

}  // namespace qv::platform
