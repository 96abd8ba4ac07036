/*
 * Runs a command for the PDF test tools as a child process, collecting its standard output and
 * exit code. It also makes temporary names distinct per user by adding the user id.
 */
#include "platform/pdf/PdfTestTools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

// The parts of the PDF test tools that differ per system: on Linux the tools
// run here.
namespace qv::test {

CommandResult RunCommand(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdout becomes the pipe's write end and the read end is closed; stderr goes to
    // /dev/null, so only stdout is captured.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    CommandResult result;
    if (rc != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot run " + argv[0]);
    }
    char buffer[65536];
    ssize_t n;
    // Reads until EOF, which comes once the child has exited, because the parent has already
    // closed its own copy of the write end.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that did not exit normally, such as one ended by a signal, reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The temporary folder is shared by every user of the machine.
std::string PerUserName(const std::string& name) {
    // For example, name "fixtures" with uid 1000 gives "fixtures-1000".
    return name + "-" + std::to_string(::getuid());
}

}  // namespace qv::test
