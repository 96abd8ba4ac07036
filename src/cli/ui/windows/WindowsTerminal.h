#pragma once

#include <windows.h>

#include <string>

#include "cli/ui/Terminal.h"

namespace qv::cli {

// The Windows console over two handles. A console handle gets UTF-16 writes
// and reads, colours as console attributes and the console's own cursor,
// title and clear; a redirected one (pipe or file) gets the bytes alone.
class WindowsTerminal final : public Terminal {
  public:
    WindowsTerminal(HANDLE input, HANDLE output);

    bool IsOutputRedirected() const override { return !outputIsConsole_; }
    bool IsInputRedirected() const override { return !inputIsConsole_; }

    bool SetUtf8Encoding() override;
    bool OutputEncodingCarries(char32_t c) const override;

    void Write(std::string_view text) override;
    std::optional<std::string> ReadLine() override;
    void ReadKey() override;

    ConsoleColor ForegroundColor() const override { return color_; }
    void SetForegroundColor(ConsoleColor color) override;
    void ResetColor() override;

    std::optional<CursorPosition> GetCursorPosition() override;
    bool SetCursorPosition(CursorPosition position) override;
    void Clear() override;
    bool SetTitle(std::string_view title) override;

  private:
    bool FillPending();

    HANDLE input_;
    HANDLE output_;
    bool inputIsConsole_;
    bool outputIsConsole_;
    WORD defaultAttributes_ = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    ConsoleColor color_ = ConsoleColor::Default;
    std::string pending_;
    std::string partialOutput_;  // the start of a UTF-8 sequence cut by a write
    bool endOfInput_ = false;
};

}  // namespace qv::cli
