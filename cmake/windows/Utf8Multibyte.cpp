// Linked into every Windows executable. The C library's narrow/wide
// conversions, which std::filesystem uses for every std::string path, read
// narrow text in the "C" locale byte by byte (Latin-1), so a UTF-8 path such
// as a Chinese user folder became a different file name. These definitions
// take the place of the C runtime's and read and write UTF-8, as the rest of
// the program (and its manifest's code page) does. Characters beyond the
// Basic Multilingual Plane do not fit one wchar_t and are an encoding error.
#include <windows.h>

#include <cerrno>
#include <cwchar>

extern "C" std::size_t mbrtowc(wchar_t* out, const char* s, std::size_t n, std::mbstate_t* state) {
    static std::mbstate_t internal;
    if (state == nullptr) state = &internal;
    if (s == nullptr) {
        *state = std::mbstate_t{};
        return 0;
    }
    if (n == 0) return static_cast<std::size_t>(-2);
    const auto lead = static_cast<unsigned char>(*s);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0) {
        errno = EILSEQ;
        return static_cast<std::size_t>(-1);
    }
    if (n < length) return static_cast<std::size_t>(-2);
    wchar_t wide[2];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, static_cast<int>(length), wide, 2) !=
        1) {
        errno = EILSEQ;
        return static_cast<std::size_t>(-1);
    }
    if (out != nullptr) *out = wide[0];
    return wide[0] == L'\0' ? 0 : length;
}

extern "C" std::size_t wcrtomb(char* s, wchar_t wc, std::mbstate_t*) {
    char scratch[4];
    if (s == nullptr) s = scratch;
    if (wc >= 0xD800 && wc <= 0xDFFF) {
        errno = EILSEQ;
        return static_cast<std::size_t>(-1);
    }
    int n = WideCharToMultiByte(CP_UTF8, 0, &wc, 1, s, 4, nullptr, nullptr);
    if (n <= 0) {
        errno = EILSEQ;
        return static_cast<std::size_t>(-1);
    }
    return static_cast<std::size_t>(n);
}

// The C runtime keeps these beside the two above; defined here as well so
// that its versions are never linked in next to ours.
extern "C" std::size_t mbrlen(const char* s, std::size_t n, std::mbstate_t* state) {
    return mbrtowc(nullptr, s, n, state);
}

extern "C" std::size_t mbsrtowcs(wchar_t* out, const char** src, std::size_t len,
                                 std::mbstate_t* state) {
    std::size_t count = 0;
    const char* s = *src;
    for (;;) {
        if (out != nullptr && count == len) break;
        wchar_t wc = L'\0';
        std::size_t n = mbrtowc(&wc, s, 4, state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            if (out != nullptr) *src = s;
            errno = EILSEQ;
            return static_cast<std::size_t>(-1);
        }
        if (out != nullptr) out[count] = wc;
        if (n == 0) {
            if (out != nullptr) *src = nullptr;
            return count;
        }
        s += n;
        ++count;
    }
    *src = s;
    return count;
}

extern "C" std::size_t wcsrtombs(char* out, const wchar_t** src, std::size_t len,
                                 std::mbstate_t* state) {
    std::size_t count = 0;
    const wchar_t* s = *src;
    for (;; ++s) {
        char bytes[4];
        std::size_t n = wcrtomb(bytes, *s, state);
        if (n == static_cast<std::size_t>(-1)) {
            if (out != nullptr) *src = s;
            return n;
        }
        if (*s == L'\0') {
            if (out != nullptr) *src = nullptr;
            return count;
        }
        if (out != nullptr) {
            if (count + n > len) break;
            for (std::size_t i = 0; i < n; ++i) out[count + i] = bytes[i];
        }
        count += n;
    }
    *src = s;
    return count;
}
