#include "support/UndeletableFile.h"

#include <windows.h>

namespace qv::test {

UndeletableFile::UndeletableFile(std::filesystem::path file) : file_(std::move(file)) {
    // Others may read and write, but nobody may delete or rename it meanwhile.
    HANDLE handle = CreateFileW(file_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    handle_ = handle;
    active_ = true;
}

UndeletableFile::~UndeletableFile() {
    if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

// Renaming another file over one open without delete sharing is refused
// as access denied, which the program reports in the C library's terms.
std::error_code UndeletableFile::Refusal() const {
    return std::make_error_code(std::errc::permission_denied);
}

}  // namespace qv::test
