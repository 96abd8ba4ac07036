/*
 * Runs a command looked up through PATH, merges its standard output and error into one pipe, and
 * returns the text and exit code. ToolAvailable searches PATH for an executable of a given name.
 * When the command cannot be spawned, the result keeps its default fields.
 */
#include "support/ExternalTool.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

extern char** environ;

namespace qv::test {

ToolResult RunTool(const std::vector<std::string>& argv, const std::string& workingDirectory) {
    ToolResult result;
    // An empty argv or a failed pipe returns the default result without running anything.
    if (argv.empty()) return result;
    int fds[2];
    if (::pipe(fds) != 0) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams go to the pipe's write end. The child then closes its copies of both original
    // ends, so only stdout and stderr hold the pipe open.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    if (!workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    }

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        // All output is read before waitpid, so a child that fills the pipe buffer is never left
        // blocked while the parent waits.
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) {
            result.output.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fds[0]);
    if (rc != 0) return result;
    int status = 0;
    // exitCode is set only for a normal exit; a child ended by a signal leaves it at its default.
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

bool ToolAvailable(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string_view rest(path);
    while (true) {
        auto colon = rest.find(':');
        auto dir = rest.substr(0, colon);
        // Empty PATH elements are skipped: "/usr/bin::/bin" checks only /usr/bin/name and
        // /bin/name.
        if (!dir.empty()) {
            auto candidate = std::filesystem::path(dir) / name;
            if (::access(candidate.c_str(), X_OK) == 0) return true;
        }
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

std::string ToolPath(const std::filesystem::path& path) {
    return path.string();
}

}  // namespace qv::test
