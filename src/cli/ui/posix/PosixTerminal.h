#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "cli/ui/Terminal.h"

namespace qv::cli {

// A terminal reached through control sequences (ECMA-48 / xterm), over two
// file descriptors that it does not own. Output is always UTF-8.
class PosixTerminal final : public Terminal {
  public:
    // How long the cursor-position query waits for the terminal's reply.
    static constexpr std::chrono::milliseconds kReplyTimeLimit{1000};
    // How long a key read waits for the rest of a key's bytes (an escape
    // sequence or a UTF-8 character cut between two reads).
    static constexpr std::chrono::milliseconds kKeyRestTimeLimit{50};

    PosixTerminal(int inputFd, int outputFd);

    bool IsOutputRedirected() const override { return !outputIsTerminal_; }
    bool IsInputRedirected() const override { return !inputIsTerminal_; }

    bool SetUtf8Encoding() override { return true; }
    bool OutputEncodingCarries(char32_t c) const override;

    void Write(std::string_view text) override;
    std::optional<std::string> ReadLine() override;
    void ReadKey() override;

    ConsoleColor ForegroundColor() const override { return color_.load(); }
    void SetForegroundColor(ConsoleColor color) override;
    void ResetColor() override;

    std::optional<CursorPosition> GetCursorPosition() override;
    bool SetCursorPosition(CursorPosition position) override;
    void Clear() override;
    bool SetTitle(std::string_view title) override;

    // The control sequence that selects a colour.
    static std::string_view ColorSequence(ConsoleColor color) noexcept;

  private:
    // Reads what is there into pending_ (at most one read); false at the end of input.
    bool FillPending();
    // Writes a control sequence; false when output is redirected or the write fails.
    bool WriteControl(std::string_view sequence) noexcept;
    std::optional<CursorPosition> ReadPositionReply(int fd, bool keepOtherInput);

    int inputFd_;
    int outputFd_;
    bool inputIsTerminal_;
    bool outputIsTerminal_;
    // Read by status lines drawn on worker threads.
    std::atomic<ConsoleColor> color_{ConsoleColor::Default};
    // Input read but not yet handed out (type-ahead seen while waiting for a reply).
    std::string pending_;
    bool endOfInput_ = false;
};

}  // namespace qv::cli
