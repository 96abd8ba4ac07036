/*
 * Runs the scratch driver on Windows with its own command line and with pipes for standard input
 * and output. It writes all the input, reads the output to its end and returns the output with the
 * exit code. The environment is set in this process for the length of the call and is inherited by
 * the child. Standard error is shared with the test.
 */
#include "cli/ui/ScratchProgram.h"

#include <windows.h>

#include <stdexcept>

#include "support/ScopedEnv.h"

namespace qv::cli::test {

namespace {

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes matter only before a quote: there each one is doubled and one more escapes
        // the quote, so a, backslash, quote goes out as a, three backslashes, quote. Elsewhere
        // they stay as they are.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

struct Handle {
    HANDLE h = nullptr;
    ~Handle() { Close(); }
    void Close() {
        if (h != nullptr) CloseHandle(h);
        h = nullptr;
    }
};

// A pipe whose end given to the child is inheritable and the other not.
void MakePipe(Handle& read, Handle& write, bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&read.h, &write.h, &inherit, 0)) throw std::runtime_error("CreatePipe");
    // Both ends are created inheritable, and this clears the flag on the end the test keeps, so
    // the child holds no copy of it.
    SetHandleInformation(childReads ? write.h : read.h, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

ChildResult ScratchProgram::Run(const std::vector<std::string>& args,
                                const std::string& input) const {
    // The child takes this environment: the password, and the scratch folder
    // as the system temporary folder.
    qv::test::ScopedEnv password("QV_CONFIG_PASSWORD", std::string(kPassword));
    qv::test::ScopedEnv tmp("TMP", (dir_.Path() / "tmp").string());
    qv::test::ScopedEnv temp("TEMP", (dir_.Path() / "tmp").string());

    Handle inRead, inWrite, outRead, outWrite;
    MakePipe(inRead, inWrite, true);
    MakePipe(outRead, outWrite, false);

    std::wstring commandLine = Quoted(exe_.wstring());
    for (const auto& arg : args) commandLine += L" " + Quoted(std::filesystem::path(arg).wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead.h;
    startup.hStdOutput = outWrite.h;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe_.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
        throw std::runtime_error("cannot start " + exe_.string());
    }
    Handle child{process.hProcess};
    CloseHandle(process.hThread);
    // The test's copies of the child's ends are closed, so the output read ends when the child
    // exits, and the child sees the end of its input once inWrite is closed.
    inRead.Close();
    outWrite.Close();

    // Small inputs: they fit in the pipe.
    DWORD written = 0;
    if (!input.empty()) {
        WriteFile(inWrite.h, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    }
    inWrite.Close();
    ChildResult result;
    char buffer[4096];
    DWORD n = 0;
    // Reads until ReadFile fails or returns nothing, which happens once every write end is closed.
    // The wait comes after the read, so a child that writes more than the pipe holds is not
    // blocked.
    while (ReadFile(outRead.h, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        result.output.append(buffer, n);
    }
    WaitForSingleObject(child.h, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.h, &code);
    result.exitCode = static_cast<int>(code);
    return result;
}

}  // namespace qv::cli::test
