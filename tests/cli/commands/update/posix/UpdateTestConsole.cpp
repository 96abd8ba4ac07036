/*
 * Runs test calls on a forked pseudo-terminal, keeping only what follows a marker, and serves the
 * update endpoint from a separate forked process. OnTestConsole keeps only the output after the
 * marker. UpdateEndpoint forks before starting the server, then the parent learns the port through
 * a pipe. The destructor kills and reaps that process.
 */
#include "cli/commands/update/UpdateTestConsole.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "cli/ui/ChildConsole.h"
#include "cli/ui/Terminal.h"

namespace qv::cli::test {

namespace {
// Written by the child before the calls, so anything the terminal writes while being set up is cut
// off.
constexpr std::string_view kMarker = "<start>";
}  // namespace

std::pair<std::string, int> OnTestConsole(const std::function<int()>& calls) {
    ChildTerminal child([&] {
        Terminal::Current().Write(kMarker);
        return calls();
    });
    auto result = child.Finish();
    auto at = result.output.find(kMarker);
    // Without the marker the whole output is returned behind "no marker: ", so the test's
    // comparison fails and shows the raw text.
    if (at == std::string::npos) return {"no marker: " + result.output, result.exitCode};
    return {result.output.substr(at + kMarker.size()), result.exitCode};
}

std::string Shown(std::string_view escape) {
    return std::string(escape);
}

UpdateEndpoint::UpdateEndpoint(qv::test::HttpsLoopbackServer& server,
                               const std::string& published) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    // The child registers the handlers, starts the server and sends its port through the pipe as
    // raw int bytes. It then sleeps in pause until the destructor's SIGKILL.
    if (pid_ == 0) {
        ::close(fds[0]);
        ServeUpdate(server, published);
        server.Start();
        const int port = server.Port();
        [[maybe_unused]] auto written = ::write(fds[1], &port, sizeof port);
        ::close(fds[1]);
        for (;;) ::pause();
    }
    ::close(fds[1]);
    // If the child dies before writing, its write end closes and read returns 0. The parent closed
    // its own copy just before, so the read cannot wait forever.
    const bool read = ::read(fds[0], &port_, sizeof port_) == sizeof port_;
    ::close(fds[0]);
    if (!read) throw std::runtime_error("endpoint process did not start");
}

// SIGKILL cannot be caught, and waitpid reaps the child, so no endpoint process outlives the
// object.
UpdateEndpoint::~UpdateEndpoint() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

}  // namespace qv::cli::test
