#include "platform/pdf/PdfTestTools.h"

#include <windows.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "base/WideText.h"
#include "support/TempDir.h"

// The parts of the PDF test tools that differ per system. The tools are Linux
// programs; under wine a Windows program can start one as a process of the
// Linux machine, but gets back neither its handle nor its output, so a script
// leaves both in files.
namespace qv::test {
namespace {

// The slowest tool call (a render or the fixtures script) takes seconds; this
// only turns a lost call into an error.
constexpr auto kToolLimit = std::chrono::minutes(5);
constexpr auto kLongestPoll = std::chrono::milliseconds(20);
constexpr int kShellCannotRun = 127;

// A path's name on the other side through one of wine's own exports
// (wine_get_unix_file_name, wine_get_dos_file_name), whose result is
// allocated on the process heap.
template <class To, class From>
std::basic_string<To> WineName(const char* exportName, const From* path) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC found = kernel != nullptr ? GetProcAddress(kernel, exportName) : nullptr;
    if (found == nullptr)
        throw std::runtime_error("the PDF checks run Linux tools: only under wine, not on Windows");
    using Function = To*(__cdecl*)(const From*);
    To* name = reinterpret_cast<Function>(reinterpret_cast<void*>(found))(path);
    if (name == nullptr) throw std::runtime_error(std::string("no name from ") + exportName);
    std::basic_string<To> copy(name);
    HeapFree(GetProcessHeap(), 0, name);
    return copy;
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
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

CommandResult RunCommand(const std::vector<std::string>& argv) {
    TempDir scratch;
    const auto out = ToolPath(scratch / "out");
    const auto status = ToolPath(scratch / "status");
    std::string script;
    for (const auto& argument : argv) script += ShellQuoted(argument) + " ";
    script += "</dev/null >" + ShellQuoted(out) + " 2>/dev/null\n";
    // The status appears in one step, after the output is complete.
    script += "echo $? >" + ShellQuoted(status + ".part") + " && mv " +
              ShellQuoted(status + ".part") + " " + ShellQuoted(status) + "\n";
    scratch.Write("run.sh", script);
    StartShell(ToolPath(scratch / "run.sh"));

    const auto giveUp = std::chrono::steady_clock::now() + kToolLimit;
    auto pause = std::chrono::milliseconds(1);
    while (!std::filesystem::exists(scratch / "status")) {
        if (std::chrono::steady_clock::now() > giveUp)
            throw std::runtime_error("no answer from " + argv.at(0));
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kLongestPoll);
    }
    std::string code;
    std::ifstream(scratch / "status") >> code;
    CommandResult result;
    std::from_chars(code.data(), code.data() + code.size(), result.exitCode);
    if (result.exitCode == kShellCannotRun) throw std::runtime_error("cannot run " + argv.at(0));
    result.output = ReadFileBytes(scratch / "out");
    return result;
}

std::string ToolPath(const std::filesystem::path& path) {
    auto text = path.generic_string();
    // Folders given at build time (sources, test data) have their Linux name.
    if (text.starts_with('/')) return text;
    return WineName<char>("wine_get_unix_file_name",
                          std::filesystem::absolute(path).wstring().c_str());
}

// Wine's temporary folder lies in the user's own prefix.
std::string PerUserName(const std::string& name) {
    return name;
}

}  // namespace qv::test
