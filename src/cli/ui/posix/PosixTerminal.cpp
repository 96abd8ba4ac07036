/*
 * Implements the terminal for POSIX systems by reading and writing the two descriptors directly
 * and steering the terminal with escape sequences. Bytes read from input collect in pending_.
 * ReadLine drains pending_ through TakeLine, ReadKey takes single bytes from it, and the
 * cursor-position query adds keystrokes it read past. Key waits and position queries run in raw
 * mode through TerminalModeGuard, whose signal handlers the constructor installs. Colour, cursor,
 * title and clear sequences go out only when the output is a terminal.
 */
#include "cli/ui/posix/PosixTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>
#include <system_error>

#include "base/Text.h"
#include "base/UniqueFd.h"
#include "cli/ui/KeyScanner.h"
#include "cli/ui/PendingLine.h"
#include "cli/ui/posix/TerminalModeGuard.h"

namespace qv::cli {

namespace {

constexpr char kCtrlC = '\x03';

// Bytes of one read; 0 at the end of input, -1 on an error other than EINTR.
ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Waits up to timeout for fd to become readable.
bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The deadline is fixed, and poll's timeout is recomputed from it after each EINTR, so
        // signals cannot stretch the wait. A remainder of 0 still polls once without blocking.
        if (left.count() < 0) return false;
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}

// Loops because write may accept only part of the text. EINTR retries; any other error returns
// false with errno still set by the failed write.
bool WriteAll(int fd, std::string_view text) noexcept {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Parses "ESC [ row ; column R" at the start of text; the 1-based values
// become 0-based. Sets consumed to the reply's length.
std::optional<CursorPosition> ParsePositionReply(std::string_view text, std::size_t& consumed) {
    if (text.size() < 2 || text[0] != '\x1b' || text[1] != '[') return std::nullopt;
    std::size_t pos = 2;
    auto number = [&](int& value) {
        // from_chars refuses text without digits and values that overflow int, and values below 1,
        // zero or negative, are refused as well.
        auto [end, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), value);
        if (ec != std::errc() || value < 1) return false;
        pos = static_cast<std::size_t>(end - text.data());
        return true;
    };
    // Example: "\x1b[12;40R" gives row 12 and column 40, so the result is CursorPosition{39, 11}
    // with consumed 8.
    int row = 0, column = 0;
    if (!number(row) || pos >= text.size() || text[pos++] != ';') return std::nullopt;
    if (!number(column) || pos >= text.size() || text[pos++] != 'R') return std::nullopt;
    consumed = pos;
    return CursorPosition{column - 1, row - 1};
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(int inputFd, int outputFd) {
    return std::make_unique<PosixTerminal>(inputFd, outputFd);
}

PosixTerminal::PosixTerminal(int inputFd, int outputFd)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      inputIsTerminal_(::isatty(inputFd) == 1),
      outputIsTerminal_(::isatty(outputFd) == 1) {
    // Registers outputFd for the colour reset the interrupt handlers perform.
    TerminalModeGuard::InstallSignalHandlers(outputFd);
}

bool PosixTerminal::OutputEncodingCarries(char32_t c) const {
    // Output is UTF-8, so every Unicode scalar value is carried: up to U+10FFFF, minus the
    // surrogate range.
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

void PosixTerminal::Write(std::string_view text) {
    if (!WriteAll(outputFd_, text)) {
        throw std::system_error(errno, std::generic_category(), "console write failed");
    }
}

bool PosixTerminal::FillPending() {
    // Once a redirected input has ended, no further read is tried.
    if (endOfInput_) return false;
    char buffer[4096];
    ssize_t n = ReadSome(inputFd_, buffer, sizeof buffer);
    // A read error counts as the end of input here too.
    if (n <= 0) {
        // A terminal's end of input (Ctrl+D) holds only for this read.
        if (!inputIsTerminal_) endOfInput_ = true;
        return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

std::optional<std::string> PosixTerminal::ReadLine() {
    return TakeLine(pending_, [this] { return FillPending(); });
}

void PosixTerminal::ReadKey() {
    if (!inputIsTerminal_) return;
    TerminalModeGuard raw(inputFd_);
    // Byte by byte, so that what follows the key stays in the terminal's
    // queue (or in pending_) for the next prompt.
    std::string key;
    // Each pass first asks KeyScanner whether the bytes so far form a whole key. ESC alone is
    // incomplete, so another byte is awaited, while ESC [ A completes at three bytes.
    for (;;) {
        const auto scan = KeyScanner::FirstKey(key);
        if (scan.complete) {
            // A scan can end before the last byte read. For ESC ESC it ends at 1, so the second
            // ESC goes back to the front of pending_ for the next read.
            pending_.insert(0, key, scan.length);
            key.resize(scan.length);
            break;
        }
        char byte;
        if (!pending_.empty()) {
            byte = pending_.front();
            pending_.erase(0, 1);
        } else if ((!key.empty() && !WaitReadable(inputFd_, kKeyRestTimeLimit)) ||
                   ReadSome(inputFd_, &byte, 1) != 1) {
            break;
        }
        key += byte;
    }
    // Raw mode clears ISIG, so Ctrl+C arrives as the single byte 0x03 and is turned into an
    // interrupt here.
    if (key == std::string_view(&kCtrlC, 1)) TerminalModeGuard::RestoreAndExit();
}

std::string_view PosixTerminal::ColorSequence(ConsoleColor color) noexcept {
    // Dark colours use foreground codes 30 to 37 and bright ones 90 to 97. Default, and any value
    // outside the cases, falls to 39, the terminal's own foreground.
    switch (color) {
        case ConsoleColor::Black:
            return "\x1b[30m";
        case ConsoleColor::DarkBlue:
            return "\x1b[34m";
        case ConsoleColor::DarkGreen:
            return "\x1b[32m";
        case ConsoleColor::DarkCyan:
            return "\x1b[36m";
        case ConsoleColor::DarkRed:
            return "\x1b[31m";
        case ConsoleColor::DarkMagenta:
            return "\x1b[35m";
        case ConsoleColor::DarkYellow:
            return "\x1b[33m";
        case ConsoleColor::Gray:
            return "\x1b[37m";
        case ConsoleColor::DarkGray:
            return "\x1b[90m";
        case ConsoleColor::Blue:
            return "\x1b[94m";
        case ConsoleColor::Green:
            return "\x1b[92m";
        case ConsoleColor::Cyan:
            return "\x1b[96m";
        case ConsoleColor::Red:
            return "\x1b[91m";
        case ConsoleColor::Magenta:
            return "\x1b[95m";
        case ConsoleColor::Yellow:
            return "\x1b[93m";
        case ConsoleColor::White:
            return "\x1b[97m";
        case ConsoleColor::Default:
            break;
    }
    return "\x1b[39m";
}

bool PosixTerminal::WriteControl(std::string_view sequence) noexcept {
    return outputIsTerminal_ && WriteAll(outputFd_, sequence);
}

void PosixTerminal::SetForegroundColor(ConsoleColor color) {
    // color_ is stored even on redirected output, so ForegroundColor reports the colour last asked
    // for.
    color_ = color;
    if (outputIsTerminal_) Write(ColorSequence(color));
}

void PosixTerminal::ResetColor() {
    color_ = ConsoleColor::Default;
    // "\x1b[0m" resets every attribute, not only the foreground.
    if (outputIsTerminal_) Write("\x1b[0m");
}

std::optional<CursorPosition> PosixTerminal::GetCursorPosition() {
    if (!outputIsTerminal_) return std::nullopt;
    if (inputIsTerminal_) return ReadPositionReply(inputFd_, true);
    // Input is redirected: the reply comes from the output's own terminal.
    char name[256];
    // ttyname_r finds the device behind the output, and opening it gives a descriptor to read the
    // reply from.
    if (::ttyname_r(outputFd_, name, sizeof name) != 0) return std::nullopt;
    base::UniqueFd tty(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!tty) return std::nullopt;
    // Bytes read from that device are not standard input, so none of them are kept in pending_.
    return ReadPositionReply(tty.Get(), false);
}

std::optional<CursorPosition> PosixTerminal::ReadPositionReply(int fd, bool keepOtherInput) {
    TerminalModeGuard raw(fd);
    // The query is sent only in raw mode. With canonical input, a reply without a line end would
    // not be returned by read and would be echoed.
    if (!raw.Active() || !WriteControl("\x1b[6n")) return std::nullopt;
    // One deadline covers every read, so unrelated input arriving in a trickle cannot extend the
    // wait past kReplyTimeLimit.
    const auto deadline = std::chrono::steady_clock::now() + kReplyTimeLimit;
    std::string received;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitReadable(fd, left)) break;
        char buffer[256];
        ssize_t n = ReadSome(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
        // Every ESC in the buffer is tried as the start of a reply, so keys typed before it do not
        // hide it. For "a\x1b[5;1R" the result is row 4, column 0, and "a" is kept.
        for (auto esc = received.find('\x1b'); esc != std::string::npos;
             esc = received.find('\x1b', esc + 1)) {
            std::size_t consumed = 0;
            if (auto position =
                    ParsePositionReply(std::string_view(received).substr(esc), consumed)) {
                // Keys typed meanwhile stay for the next read.
                if (keepOtherInput) {
                    pending_ += received.substr(0, esc);
                    pending_ += received.substr(esc + consumed);
                }
                return position;
            }
        }
    }
    // On a timeout or the end of input, all bytes read go to pending_, a partial reply included.
    if (keepOtherInput) pending_ += received;
    return std::nullopt;
}

bool PosixTerminal::SetCursorPosition(CursorPosition position) {
    // Rejects negatives and INT_MAX, whose +1 for the 1-based sequence would overflow. {0, 0}
    // becomes ESC [ 1 ; 1 H.
    if (position.Column < 0 || position.Row < 0 ||
        position.Column >= std::numeric_limits<int>::max() ||
        position.Row >= std::numeric_limits<int>::max()) {
        return false;
    }
    return WriteControl("\x1b[" + base::FormatInteger(position.Row + 1) + ";" +
                        base::FormatInteger(position.Column + 1) + "H");
}

void PosixTerminal::Clear() {
    // Home, erase the screen and the scroll-back.
    if (outputIsTerminal_) Write("\x1b[H\x1b[2J\x1b[3J");
}

bool PosixTerminal::SetTitle(std::string_view title) {
    // A control character would end the sequence early.
    std::string sequence = "\x1b]0;";
    for (char c : title) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes of multi-byte UTF-8 characters are 0x80 or more, so they pass through. BEL then
        // ends the sequence.
        if (u >= 0x20 && u != 0x7F) sequence += c;
    }
    sequence += '\a';
    return WriteControl(sequence);
}

}  // namespace qv::cli
