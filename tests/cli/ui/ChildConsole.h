#pragma once

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/ui/ChildResult.h"

namespace qv::cli::test {

// Runs body in a forked child whose standard input holds input (then ends)
// and whose standard output is a pipe; the child's console is opened afresh
// over them, so nothing the front end fixes per process leaks between tests.
// The body's result is the exit code.
ChildResult RunWithPipes(const std::string& input, const std::function<int()>& body);

// A child whose standard input and output are a pseudo-terminal. This side
// plays the terminal: it keeps a cursor, answers the position query
// ESC [ 6 n, and can type keys.
class ChildTerminal {
  public:
    struct Options {
        int filledGlyphWidth = 1;    // columns that U+25A0 takes
        bool answerPosition = true;  // answer ESC [ 6 n at all
        bool echo = false;           // the line discipline echoes input
    };

    ChildTerminal(const std::function<int()>& body, Options options);
    explicit ChildTerminal(const std::function<int()>& body) : ChildTerminal(body, Options{}) {}
    ~ChildTerminal();
    ChildTerminal(const ChildTerminal&) = delete;
    ChildTerminal& operator=(const ChildTerminal&) = delete;

    // Reads output until it holds text (from the start); false on time-out or end.
    bool WaitFor(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits until the terminal's mode satisfies the test (polled).
    bool WaitForMode(const std::function<bool(const termios&)>& test,
                     std::chrono::milliseconds limit = std::chrono::seconds(10));
    void Type(std::string_view bytes);
    termios Mode() const;
    const termios& InitialMode() const { return initial_; }
    pid_t Pid() const { return pid_; }
    // Reads until the child closes the terminal, then waits for it.
    ChildResult Finish();

  private:
    bool Pump(std::chrono::milliseconds wait);
    void Feed(std::string_view bytes);

    Options options_;
    int master_ = -1;
    pid_t pid_ = -1;
    termios initial_{};
    std::string output_;
    std::string escape_;  // an unfinished control sequence
    int column_ = 0;
    int row_ = 0;
    bool ended_ = false;
};

}  // namespace qv::cli::test
