#include "cli/ui/posix/TerminalModeGuard.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>

namespace qv::cli {

namespace {

constexpr int kInterruptedExitCode = 130;

// Saved modes, read by the signal handlers: a slot's termios is written
// before its state becomes 1 and the state is cleared before the restore.
struct SavedMode {
    std::atomic<int> state{0};  // 0 free, 2 being set up, 1 active
    int fd = -1;
    termios mode{};
};
std::array<SavedMode, 4> g_saved;

// Terminals whose colours the handlers reset.
std::array<std::atomic<int>, 4> g_colorFds = {-1, -1, -1, -1};

std::mutex g_installLock;
bool g_installed = false;

void OnSignal(int) {
    TerminalModeGuard::RestoreAndExit();
}

}  // namespace

TerminalModeGuard::TerminalModeGuard(int fd) {
    termios saved{};
    if (!::isatty(fd) || ::tcgetattr(fd, &saved) != 0) return;
    for (int i = 0; i < static_cast<int>(g_saved.size()); ++i) {
        int expected = 0;
        if (!g_saved[i].state.compare_exchange_strong(expected, 2)) continue;
        g_saved[i].fd = fd;
        g_saved[i].mode = saved;
        g_saved[i].state.store(1);
        slot_ = i;
        break;
    }
    if (slot_ < 0) return;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
        g_saved[slot_].state.store(0);
        slot_ = -1;
    }
}

TerminalModeGuard::~TerminalModeGuard() {
    if (slot_ < 0) return;
    auto& s = g_saved[slot_];
    const termios mode = s.mode;
    const int fd = s.fd;
    s.state.store(0);
    ::tcsetattr(fd, TCSANOW, &mode);
}

void TerminalModeGuard::InstallSignalHandlers(int outputFd) {
    std::lock_guard lock(g_installLock);
    if (::isatty(outputFd)) {
        for (auto& slot : g_colorFds) {
            int expected = -1;
            if (slot.load() == outputFd || slot.compare_exchange_strong(expected, outputFd)) break;
        }
    }
    if (g_installed) return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigfillset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
    g_installed = true;
}

void TerminalModeGuard::RestoreAndExit() noexcept {
    for (auto& s : g_saved) {
        if (s.state.load() == 1) ::tcsetattr(s.fd, TCSANOW, &s.mode);
    }
    // The line end puts the shell's prompt on a line of its own after "^C".
    static constexpr char kReset[] = "\x1b[0m\r\n";
    for (auto& slot : g_colorFds) {
        const int fd = slot.load();
        if (fd >= 0) {
            [[maybe_unused]] auto written = ::write(fd, kReset, sizeof kReset - 1);
        }
    }
    ::_exit(kInterruptedExitCode);
}

}  // namespace qv::cli
