/*
 * Runs a function in a forked child whose console is on pipes or on a pseudo-terminal, and
 * collects its output and exit code. RunWithPipes is one-shot: it writes the input, reads output
 * to end-of-file and reaps the child. ChildTerminal keeps the pty's master side. Type sends
 * keystrokes, and Pump reads output into output_ through Feed, which tracks the cursor and answers
 * position queries. WaitFor and WaitForMode pump until text or a terminal mode appears. Finish
 * drains, reaps and marks the child ended so the destructor will not kill it.
 */
#include "cli/ui/ChildConsole.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <utmp.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "cli/ui/Terminal.h"

namespace qv::cli::test {

namespace {

// A normal exit gives its status, and a death by signal gives 128 plus the signal number, so
// SIGKILL (9) gives 137. Anything else gives -1.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// A std::exception from setup or the body exits with 98. _exit skips exit handlers and stdio
// flushing the child inherited from the parent, so nothing of the parent's runs or is written
// twice.
[[noreturn]] void RunChildBody(const std::function<int()>& body) {
    int code = 99;
    try {
        Terminal::Replace(Terminal::Open(0, 1));
        code = body();
    } catch (const std::exception&) {
        code = 98;
    }
    ::_exit(code);
}

// Retries after EINTR and continues after short writes. It gives up silently on any other error or
// a zero-byte write.
void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

ChildResult RunWithPipes(const std::string& input, const std::function<int()>& body) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    // The child closes every original pipe end after dup2. Otherwise its extra copy of out[1]
    // would keep the parent's read from ever reaching end-of-file.
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        RunChildBody(body);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::signal(SIGPIPE, SIG_IGN);
    // SIGPIPE is ignored process-wide just before this write. If the child has already exited, the
    // write fails and WriteAll returns instead of the test process being killed. The input is
    // written fully before any output is read.
    WriteAll(in[1], input);  // small inputs: fits in the pipe
    ::close(in[1]);
    ChildResult result;
    char buffer[4096];
    // Reads until end-of-file, which comes once the child and every copy of out[1] are closed.
    for (;;) {
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    // Retries waitpid after a signal interrupts it, so the status always comes from the reaped
    // child.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = ExitCodeOf(status);
    return result;
}

ChildTerminal::ChildTerminal(const std::function<int()>& body, Options options)
    : options_(options) {
    // Raw mode values rather than the host's: CR is mapped to NL on input, output is unprocessed,
    // and input is canonical line mode with signals. Echo is set only when options.echo asks for
    // it.
    termios mode{};
    mode.c_iflag = ICRNL | IXON;
    mode.c_oflag = 0;  // no CR before LF: lines compare as written
    mode.c_cflag = CS8 | CREAD;
    mode.c_lflag = ICANON | ISIG | IEXTEN | (options.echo ? ECHO : 0);
    mode.c_cc[VINTR] = 0x03;
    mode.c_cc[VQUIT] = 0x1c;
    mode.c_cc[VERASE] = 0x7f;
    mode.c_cc[VKILL] = 0x15;
    mode.c_cc[VEOF] = 0x04;
    // VMIN 1 lets a non-canonical read return after one byte.
    mode.c_cc[VMIN] = 1;
    cfsetispeed(&mode, B38400);
    cfsetospeed(&mode, B38400);
    // A fixed 24-row, 80-column size, so output that depends on width is the same on every host.
    winsize size{24, 80, 0, 0};
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, &mode, &size) != 0)
        throw std::runtime_error("openpty");
    // Read before the child starts, which may change the mode at once.
    ::tcgetattr(slave, &initial_);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    // login_tty makes the slave the child's controlling terminal and its standard streams. Failure
    // exits with 97 before the body runs.
    if (pid_ == 0) {
        ::close(master_);
        if (::login_tty(slave) != 0) ::_exit(97);
        RunChildBody(body);
    }
    ::close(slave);
}

// Kills and reaps a child that Finish did not end, so no process or zombie outlives the object.
ChildTerminal::~ChildTerminal() {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        int status;
        ::waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) ::close(master_);
}

// Reads the mode through the master side, which shows changes the child makes on its own end.
termios ChildTerminal::Mode() const {
    termios mode{};
    ::tcgetattr(master_, &mode);
    return mode;
}

// Bytes sent to the master reach the child as typed input, through the line discipline set in the
// constructor.
void ChildTerminal::Type(std::string_view bytes) {
    WriteAll(master_, bytes);
}

// Waits up to wait for output and feeds one read of it. It returns true on timeout, on
// interruption or after reading data. It returns false on another poll error or once the child
// side is closed.
bool ChildTerminal::Pump(std::chrono::milliseconds wait) {
    pollfd p{master_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (r <= 0) return r == 0 || errno == EINTR;
    char buffer[4096];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;  // EIO: the child closed the terminal
    Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    return true;
}

// Keeps the cursor as a terminal would and answers position queries.
void ChildTerminal::Feed(std::string_view bytes) {
    output_ += bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // escape_ is kept across calls, so a sequence split between two reads is still parsed
        // whole.
        if (!escape_.empty()) {
            escape_ += static_cast<char>(c);
            // An ESC followed by anything other than "[" or "]" is a two-byte sequence and ends
            // here.
            if (escape_.size() == 2 && c != '[' && c != ']') {
                escape_.clear();
            } else if (escape_[1] == ']') {
                if (c == '\a') escape_.clear();
            } else if (escape_.size() > 2 && c >= 0x40 && c <= 0x7e) {
                const std::string params = escape_.substr(2, escape_.size() - 3);
                // A "6n" query is answered with the 1-based cursor position. With row_ 0 and
                // column_ 3 the reply is "ESC[1;4R", sent back to the child as input.
                if (c == 'n' && params == "6" && options_.answerPosition) {
                    Type("\x1b[" + std::to_string(row_ + 1) + ";" + std::to_string(column_ + 1) +
                         "R");
                } else if (c == 'H') {
                    // Converts to 0-based positions: "ESC[12;5H" sets row_ 11 and column_ 4.
                    // "ESC[H", with no parameters, sets both to 0.
                    auto semi = params.find(';');
                    row_ = params.empty() ? 0 : std::atoi(params.substr(0, semi).c_str()) - 1;
                    column_ = semi == std::string::npos
                                  ? 0
                                  : std::atoi(params.substr(semi + 1).c_str()) - 1;
                }
                escape_.clear();
            }
            continue;
        }
        if (c == 0x1b) {
            escape_ = "\x1b";
        } else if (c == '\r') {
            column_ = 0;
        } else if (c == '\n') {
            ++row_;
        } else if (c == 0xE2 && i + 2 < bytes.size() && bytes.substr(i, 3) == "\u25A0") {
            column_ += options_.filledGlyphWidth;
            i += 2;
        } else if (c >= 0x20 && (c & 0xC0) != 0x80) {
            ++column_;  // one column per character, counted at its first byte
        }
    }
}

bool ChildTerminal::WaitFor(std::string_view text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output_.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Once the child has closed its side, no more output can arrive, so the answer rests on
        // what was already read.
        if (!Pump(std::chrono::milliseconds(50))) return output_.find(text) != std::string::npos;
    }
    return true;
}

// Pumping while waiting keeps draining the child's output and answering its position queries, so
// the child is not left blocked while the mode check repeats.
bool ChildTerminal::WaitForMode(const std::function<bool(const termios&)>& test,
                                std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!test(Mode())) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!Pump(std::chrono::milliseconds(10))) return test(Mode());
    }
    return true;
}

ChildResult ChildTerminal::Finish() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Pumps until the child closes its side. After 20 seconds it kills the child, so a hung body
    // cannot stall the test.
    while (Pump(std::chrono::milliseconds(100))) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            break;
        }
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Set only after the child is reaped, so the destructor will not signal a process id that may
    // already be reused.
    ended_ = true;
    return {ExitCodeOf(status), output_};
}

}  // namespace qv::cli::test
