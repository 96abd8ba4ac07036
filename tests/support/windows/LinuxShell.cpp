#include "support/windows/LinuxShell.h"

#include <windows.h>

#include <charconv>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "base/WideText.h"
#include "support/ExternalTool.h"
#include "support/TempDir.h"

namespace qv::test {
namespace {

constexpr auto kLongestPoll = std::chrono::milliseconds(20);

// A path's name on the other side through one of wine's own exports
// (wine_get_unix_file_name, wine_get_dos_file_name), whose result is
// allocated on the process heap.
template <class To, class From>
std::basic_string<To> WineName(const char* exportName, const From* path) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC found = kernel != nullptr ? GetProcAddress(kernel, exportName) : nullptr;
    if (found == nullptr)
        throw std::runtime_error("the checks run Linux tools: only under wine, not on Windows");
    using Function = To*(__cdecl*)(const From*);
    To* name = reinterpret_cast<Function>(reinterpret_cast<void*>(found))(path);
    if (name == nullptr) throw std::runtime_error(std::string("no name from ") + exportName);
    std::basic_string<To> copy(name);
    HeapFree(GetProcessHeap(), 0, name);
    return copy;
}

// Starts sh on a script; what the script does next is for its files to show.
void StartShell(const std::string& script) {
    // Wine splits the command line by Windows' rules into the Linux argv.
    auto line = L"/bin/sh \"" + base::WideText::Widen(script) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const auto shell = WineName<wchar_t>("wine_get_dos_file_name", "/bin/sh");
    if (!CreateProcessW(shell.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        throw std::runtime_error("cannot start /bin/sh");
    if (info.hThread != nullptr) CloseHandle(info.hThread);
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);
}

}  // namespace

int RunLinuxShellLine(const std::string& line, std::chrono::seconds limit) {
    TempDir scratch;
    const auto status = ToolPath(scratch / "status");
    // The status appears in one step, after the output is complete.
    const std::string script = "(" + line + ") </dev/null\necho $? >" +
                               ShellQuoted(status + ".part") + " && mv " +
                               ShellQuoted(status + ".part") + " " + ShellQuoted(status) + "\n";
    scratch.Write("run.sh", script);
    StartShell(ToolPath(scratch / "run.sh"));

    const auto giveUp = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    while (!std::filesystem::exists(scratch / "status")) {
        if (std::chrono::steady_clock::now() > giveUp)
            throw std::runtime_error("no answer from the Linux shell: " + line);
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kLongestPoll);
    }
    std::string code;
    std::ifstream(scratch / "status") >> code;
    int exitCode = -1;
    std::from_chars(code.data(), code.data() + code.size(), exitCode);
    return exitCode;
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ToolPath(const std::filesystem::path& path) {
    auto text = path.generic_string();
    // Folders given at build time (sources, test data) have their Linux name.
    if (text.starts_with('/')) return text;
    return WineName<char>("wine_get_unix_file_name",
                          std::filesystem::absolute(path).wstring().c_str());
}

}  // namespace qv::test
