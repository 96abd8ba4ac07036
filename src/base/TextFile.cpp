#include "base/TextFile.h"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace qv::base {

namespace {

[[noreturn]] void ThrowFileError(const std::filesystem::path& path, const char* what) {
    int err = errno != 0 ? errno : EIO;
    throw std::system_error(err, std::generic_category(), std::string(what) + " " + path.string());
}

}  // namespace

std::string_view StripUtf8Bom(std::string_view text) noexcept {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

std::string ReadAllBytes(const std::filesystem::path& path) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) ThrowFileError(path, "cannot open");
    // Reserved to the file's size (page files run to megabytes), read in
    // blocks rather than by the character; a file that grows meanwhile or
    // has no size (a pipe) is still read to its end.
    std::string data;
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    if (!sizeError && size < data.max_size()) data.reserve(static_cast<std::size_t>(size));
    char block[64 * 1024];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        data.append(block, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) ThrowFileError(path, "cannot read");
    return data;
}

std::string ReadAllText(const std::filesystem::path& path) {
    std::string data = ReadAllBytes(path);
    if (StripUtf8Bom(data).size() != data.size()) data.erase(0, 3);
    return data;
}

void WriteAllText(const std::filesystem::path& path, std::string_view text) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) ThrowFileError(path, "cannot create");
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) ThrowFileError(path, "cannot write");
}

}  // namespace qv::base
