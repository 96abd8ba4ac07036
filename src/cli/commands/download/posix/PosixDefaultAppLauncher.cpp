#include "cli/commands/download/DefaultAppLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

extern char** environ;

namespace qv::cli {

namespace {

// "xdg-open" on Linux, "open" on macOS (set by the build).
constexpr const char* kOpener = QV_DEFAULT_APP_OPENER;

class SpawnAttributes {
  public:
    SpawnAttributes() { ok_ = posix_spawnattr_init(&attr_) == 0; }
    ~SpawnAttributes() {
        if (ok_) posix_spawnattr_destroy(&attr_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool Ok() const noexcept { return ok_; }
    posix_spawnattr_t* Get() noexcept { return &attr_; }

  private:
    posix_spawnattr_t attr_{};
    bool ok_ = false;
};

class SpawnFileActions {
  public:
    SpawnFileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnFileActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    bool Ok() const noexcept { return ok_; }
    posix_spawn_file_actions_t* Get() noexcept { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

// The viewer must outlive neither our terminal session nor our console
// screen: its own session, no signal mask inherited from our threads, and
// its standard streams on /dev/null so it cannot write over the status lines.
bool Prepare(SpawnAttributes& attr, SpawnFileActions& actions) noexcept {
    if (!attr.Ok() || !actions.Ok()) return false;
    sigset_t none;
    sigemptyset(&none);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID;
    if (posix_spawnattr_setflags(attr.Get(), flags) != 0) return false;
    if (posix_spawnattr_setsigmask(attr.Get(), &none) != 0) return false;
    if (posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) !=
        0)
        return false;
    if (posix_spawn_file_actions_addopen(actions.Get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0) !=
        0)
        return false;
    return posix_spawn_file_actions_adddup2(actions.Get(), STDOUT_FILENO, STDERR_FILENO) == 0;
}

// Collects the opener's exit status whenever it comes, so no zombie is left;
// the program never waits for it.
void ReapLater(pid_t pid) noexcept {
    try {
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // No thread: try once more without blocking; a late exit stays a
        // zombie until the program ends.
        waitpid(pid, nullptr, WNOHANG);
    }
}

}  // namespace

bool DefaultAppLauncher::Launch(const std::string& path) noexcept {
    SpawnAttributes attr;
    SpawnFileActions actions;
    if (!Prepare(attr, actions)) return false;

    // The path is one argument of the opener and no shell reads it; a
    // relative one starting with "-" must not pass for an option.
    std::string argument;
    try {
        argument = path.starts_with('-') ? "./" + path : path;
    } catch (...) {
        return false;
    }
    char* const argv[] = {const_cast<char*>(kOpener), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, kOpener, actions.Get(), attr.Get(), argv, environ) != 0) return false;
    ReapLater(pid);
    return true;
}

}  // namespace qv::cli
