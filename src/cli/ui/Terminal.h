#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/ui/ConsoleColor.h"

namespace qv::cli {

struct CursorPosition {
    int Column = 0;  // 0-based
    int Row = 0;     // 0-based
    friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

// The console as the front end sees it: standard input and output, each a
// terminal or redirected. One implementation per platform; on a redirected
// output nothing but the text itself is written (no colours, cursor moves,
// title or clear).
class Terminal {
  public:
    virtual ~Terminal() = default;

    // The process's console over standard input and output, made on first use.
    static Terminal& Current();
    // Makes terminal the current one and returns the one it replaces (for
    // tests that drive the front end through a pipe or a pseudo-terminal).
    static std::unique_ptr<Terminal> Replace(std::unique_ptr<Terminal> terminal);
    // This platform's console over the given descriptors.
    static std::unique_ptr<Terminal> Open(int inputFd, int outputFd);

    virtual bool IsOutputRedirected() const = 0;
    virtual bool IsInputRedirected() const = 0;

    // UTF-8 output and input where the platform lets the program choose;
    // false when that failed.
    virtual bool SetUtf8Encoding() = 0;
    // Whether the output encoding carries this character.
    virtual bool OutputEncodingCarries(char32_t c) const = 0;

    // Writes the text as it stands; throws std::system_error when the write fails.
    virtual void Write(std::string_view text) = 0;
    // One line without its line end; absent at the end of input.
    virtual std::optional<std::string> ReadLine() = 0;
    // Waits for one key without echoing it and takes that key alone (all the
    // bytes of a multi-byte one): what was typed ahead after it stays for the
    // next read. Returns at once, taking nothing, when input is redirected.
    // Ctrl+C here ends the program like an interrupt.
    virtual void ReadKey() = 0;

    // The colour last set (Default until one is set).
    virtual ConsoleColor ForegroundColor() const = 0;
    virtual void SetForegroundColor(ConsoleColor color) = 0;
    // Back to the terminal's own colours.
    virtual void ResetColor() = 0;

    // Absent when the terminal does not answer in time or output is redirected.
    virtual std::optional<CursorPosition> GetCursorPosition() = 0;
    virtual bool SetCursorPosition(CursorPosition position) = 0;
    virtual void Clear() = 0;
    virtual bool SetTitle(std::string_view title) = 0;
};

}  // namespace qv::cli
