/*
 * Converts between UTF-8 and UTF-16 with two calls in each direction: the first has no buffer and
 * sizes the output, the second fills it.
 */
#include "base/WideText.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace qv::base {

std::wstring WideText::Widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    // The Windows functions take int lengths, so longer text is refused.
    if (utf8.size() > INT_MAX) throw std::length_error("text too long");
    int length = static_cast<int>(utf8.size());
    int wide = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), wide);
    return out;
}

std::string WideText::Narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    // Each UTF-16 unit gives at most three UTF-8 bytes, so the size of the output still fits an
    // int.
    if (utf16.size() > INT_MAX / 3) throw std::length_error("text too long");
    int length = static_cast<int>(utf16.size());
    int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace qv::base
