#pragma once

#include <termios.h>

namespace qv::cli {

// Puts a terminal into raw input mode (no line editing, no echo, no signal
// keys) and restores its saved mode when it goes. While it is active, the
// process's interrupt and termination handlers restore the saved mode too.
class TerminalModeGuard {
  public:
    // Does nothing (Active() false) when fd is not a terminal or its mode
    // cannot be changed.
    explicit TerminalModeGuard(int fd);
    ~TerminalModeGuard();
    TerminalModeGuard(const TerminalModeGuard&) = delete;
    TerminalModeGuard& operator=(const TerminalModeGuard&) = delete;

    bool Active() const noexcept { return slot_ >= 0; }

    // Installs, once per process, the handlers of SIGINT, SIGTERM and SIGHUP
    // and remembers outputFd as a terminal whose colours they reset.
    static void InstallSignalHandlers(int outputFd);

    // What the handlers do: restore every saved mode, reset the colours of
    // the remembered terminals and end the process with 130. Async-signal-safe.
    [[noreturn]] static void RestoreAndExit() noexcept;

  private:
    int slot_ = -1;
};

}  // namespace qv::cli
