#pragma once

namespace qv::platform {

// The system the program was built for, and so runs on.
struct SystemInfo {
#if defined(_WIN32)
    static constexpr bool IsWin = true;
#else
    static constexpr bool IsWin = false;
#endif
#if defined(__APPLE__) && defined(__MACH__)
    static constexpr bool IsMac = true;
#else
    static constexpr bool IsMac = false;
#endif
#if defined(__linux__)
    static constexpr bool IsLin = true;
#else
    static constexpr bool IsLin = false;
#endif
};

}  // namespace qv::platform
