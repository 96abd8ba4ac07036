#include "platform/pdf/TimedChild.h"

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "base/WideText.h"

namespace qv::platform {
namespace {

// The first argument of a start of this program as a child: internal, never
// typed by a user, so it appears in no usage text.
constexpr std::wstring_view kChildSwitch = L"--qv-child-task";

// Child exit codes.
constexpr DWORD kWorkSucceeded = 0;
constexpr DWORD kWorkFailed = 1;
// An abort in the child ends it with the status Windows' own C runtime gives
// an abort (STATUS_STACK_BUFFER_OVERRUN, from its fail-fast): a crash.
constexpr DWORD kAbortStatus = 0xC0000409;
// What a child killed at its limit ends with.
constexpr DWORD kKilledStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT
// Longest path QueryFullProcessImageNameW can give, in UTF-16 units.
constexpr DWORD kMaxPathUnits = 32768;
// A killed child is gone at once; this only bounds a wait that should never
// take long.
constexpr DWORD kReapLimitMs = 10'000;

// Statuses with both severity bits set are errors: an unhandled exception
// such as an access violation ends a process with its code.
bool IsErrorStatus(DWORD code) noexcept {
    return (code & 0xC0000000u) == 0xC0000000u;
}

TimedChild::Outcome OutcomeOf(DWORD code) noexcept {
    if (code == kWorkSucceeded) return TimedChild::Outcome::Succeeded;
    return IsErrorStatus(code) ? TimedChild::Outcome::Crashed : TimedChild::Outcome::Failed;
}

// The real file of this program (not a stand-in a test may have put in the
// program's folders).
std::wstring OwnProgramFile() {
    std::wstring path(kMaxPathUnits, L'\0');
    DWORD size = kMaxPathUnits;
    if (!QueryFullProcessImageNameW(GetCurrentProcess(), 0, path.data(), &size)) return {};
    path.resize(size);
    return path;
}

// Appends one argument so that CommandLineToArgvW and the C runtime read it
// back unchanged: quoted, a quote escaped, and backslashes doubled only where
// a quote follows them.
void AppendArgument(std::wstring& line, std::wstring_view argument) {
    line += L" \"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring CommandLine(const std::wstring& program, const ChildTask& task,
                         const std::vector<std::string>& arguments) {
    // The program's own name is read up to the next quote, without escapes;
    // a Windows path holds no quote.
    std::wstring line = L"\"" + program + L"\"";
    AppendArgument(line, kChildSwitch);
    AppendArgument(line, base::WideText::Widen(task.Name()));
    for (const auto& argument : arguments) AppendArgument(line, base::WideText::Widen(argument));
    return line;
}

// A job that kills its processes when its last handle closes (also when this
// process ends), and lets an unhandled exception end a child at once instead
// of waiting on an error report; with a memoryLimit, one that bounds the
// memory each of its processes may commit.
HANDLE NewKillingJob(std::uint64_t memoryLimit) noexcept {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (memoryLimit != 0) {
        // A new start of the program: what it starts with is small.
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limits.ProcessMemoryLimit = static_cast<SIZE_T>(memoryLimit);
    }
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

void EndAbortedChild(int) {
    std::_Exit(static_cast<int>(kAbortStatus));
}

// Ends the child with the exception's code at once: no error report, no
// debugger (wine starts one for seconds whatever the error mode says).
LONG WINAPI EndCrashedChild(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

TimedChild::TimedChild(const ChildTask& task, const std::vector<std::string>& arguments,
                       std::uint64_t memoryLimit) noexcept {
    try {
        const auto program = OwnProgramFile();
        if (program.empty()) return;
        auto line = CommandLine(program, task, arguments);
        HANDLE job = NewKillingJob(memoryLimit);
        if (job == nullptr) return;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // Suspended until it is in the job, so that no moment of it runs
        // unbounded; no handle of ours goes with it.
        if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                            CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                            &info)) {
            CloseHandle(job);
            return;
        }
        if (!AssignProcessToJobObject(job, info.hProcess)) {
            TerminateProcess(info.hProcess, kKilledStatus);
            WaitForSingleObject(info.hProcess, kReapLimitMs);
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
            CloseHandle(job);
            return;
        }
        process_ = info.hProcess;
        job_ = job;
        pid_ = info.dwProcessId;
        ResumeThread(info.hThread);
        CloseHandle(info.hThread);
    } catch (...) {
        // Not started: Wait says so.
    }
}

TimedChild::~TimedChild() {
    KillAndReap();
}

TimedChild::Outcome TimedChild::Wait(std::chrono::milliseconds limit) noexcept {
    if (process_ == nullptr || reaped_) return outcome_;
    // INFINITE is the largest DWORD; a longer limit waits just under it.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INFINITE - 1);
    const DWORD waited = WaitForSingleObject(process_, static_cast<DWORD>(ms));
    DWORD code = kWorkFailed;
    if (waited == WAIT_OBJECT_0 && GetExitCodeProcess(process_, &code)) outcome_ = OutcomeOf(code);
    if (waited == WAIT_TIMEOUT) outcome_ = Outcome::TimedOut;
    KillAndReap();  // a child that ended is only released here
    return outcome_;
}

void TimedChild::KillAndReap() noexcept {
    if (process_ == nullptr || reaped_) return;
    // Windows keeps a file open while its process lives: the caller may only
    // delete what the child wrote once it is gone.
    TerminateJobObject(job_, kKilledStatus);
    WaitForSingleObject(process_, kReapLimitMs);
    CloseHandle(process_);
    CloseHandle(job_);
    reaped_ = true;
}

void TimedChild::RunTaskIfChild() noexcept {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) return;
    if (count < 3 || argv[1] != kChildSwitch) {
        LocalFree(argv);
        return;
    }
    // A crash must end this process quietly: no error dialogue that would
    // wait for a user until the limit passes.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndCrashedChild);
    std::signal(SIGABRT, EndAbortedChild);
    DWORD code = kWorkFailed;
    try {
        std::vector<std::string> arguments;
        for (int i = 3; i < count; ++i) arguments.push_back(base::WideText::Narrow(argv[i]));
        const ChildTask* task = ChildTask::Find(base::WideText::Narrow(argv[2]));
        if (task != nullptr && task->Run(arguments)) code = kWorkSucceeded;
    } catch (...) {
    }
    LocalFree(argv);
    // As a forked child leaves: no exit handlers of the program run.
    std::_Exit(static_cast<int>(code));
}

}  // namespace qv::platform
