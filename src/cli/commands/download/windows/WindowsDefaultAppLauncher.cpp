#include "cli/commands/download/DefaultAppLauncher.h"

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include "base/WideText.h"

namespace qv::cli {

bool DefaultAppLauncher::Launch(const std::string& path) noexcept {
    try {
        // The shell's "open" verb: the file's registered application, no
        // command line that the path could change.
        std::wstring file = base::WideText::Widen(path);
        auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        return result > 32;
    } catch (...) {
        return false;
    }
}

}  // namespace qv::cli
