#include "cli/ui/windows/WindowsTerminal.h"

#include <io.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "base/WideText.h"
#include "cli/ui/KeyScanner.h"
#include "cli/ui/PendingLine.h"

namespace qv::cli {

namespace {

constexpr wchar_t kCtrlC = 0x03;
// As on the other platforms, an interrupted program ends with 130.
constexpr UINT kInterruptedExitCode = 130;

// What an interrupt restores: the console's colours (they outlive the
// program) and the input mode a key read changed. Set before the handler
// is installed and read on the console's control thread.
HANDLE g_interruptOutput = nullptr;
WORD g_interruptAttributes = 0;
std::atomic<HANDLE> g_rawInput{nullptr};
std::atomic<DWORD> g_rawSavedMode{0};

[[noreturn]] void RestoreAndExit() {
    if (HANDLE input = g_rawInput.load()) SetConsoleMode(input, g_rawSavedMode.load());
    if (g_interruptOutput) {
        SetConsoleTextAttribute(g_interruptOutput, g_interruptAttributes);
        DWORD written = 0;
        WriteConsoleW(g_interruptOutput, L"\r\n", 2, &written, nullptr);
    }
    ExitProcess(kInterruptedExitCode);
}

BOOL WINAPI OnConsoleControl(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            RestoreAndExit();
        default:
            return FALSE;
    }
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// The length of text without an incomplete UTF-8 sequence at its end.
std::size_t CompleteUtf8Length(std::string_view text) {
    std::size_t end = text.size();
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        auto c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte
        std::size_t needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (needed > back) end = text.size() - back;
        break;
    }
    return end;
}

// Restores the input mode it changed when it goes.
class InputModeGuard {
  public:
    InputModeGuard(HANDLE input, DWORD clear) : input_(input) {
        if (!GetConsoleMode(input_, &saved_)) return;
        g_rawSavedMode.store(saved_);
        g_rawInput.store(input_);
        active_ = SetConsoleMode(input_, saved_ & ~clear);
        if (!active_) g_rawInput.store(nullptr);
    }
    ~InputModeGuard() {
        if (!active_) return;
        g_rawInput.store(nullptr);
        SetConsoleMode(input_, saved_);
    }
    InputModeGuard(const InputModeGuard&) = delete;
    InputModeGuard& operator=(const InputModeGuard&) = delete;

  private:
    HANDLE input_;
    DWORD saved_ = 0;
    bool active_ = false;
};

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(int inputFd, int outputFd) {
    return std::make_unique<WindowsTerminal>(HandleOf(inputFd), HandleOf(outputFd));
}

WindowsTerminal::WindowsTerminal(HANDLE input, HANDLE output)
    : input_(input),
      output_(output),
      inputIsConsole_(IsConsole(input)),
      outputIsConsole_(IsConsole(output)) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (outputIsConsole_ && GetConsoleScreenBufferInfo(output_, &info)) {
        defaultAttributes_ = info.wAttributes;
    }
    if (outputIsConsole_ && !g_interruptOutput) {
        g_interruptOutput = output_;
        g_interruptAttributes = defaultAttributes_;
        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    }
}

bool WindowsTerminal::SetUtf8Encoding() {
    // Redirected streams carry the program's UTF-8 bytes as they are.
    bool ok = !outputIsConsole_ || SetConsoleOutputCP(CP_UTF8) != 0;
    return (!inputIsConsole_ || SetConsoleCP(CP_UTF8) != 0) && ok;
}

bool WindowsTerminal::OutputEncodingCarries(char32_t c) const {
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

void WindowsTerminal::Write(std::string_view text) {
    if (!outputIsConsole_) {
        while (!text.empty()) {
            DWORD written = 0;
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
            if (!WriteFile(output_, text.data(), chunk, &written, nullptr) || written == 0) {
                throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                        "console write failed");
            }
            text.remove_prefix(written);
        }
        return;
    }
    // The console takes UTF-16; a character cut between two writes is kept
    // for the next one.
    std::string bytes = std::move(partialOutput_);
    partialOutput_.clear();
    bytes.append(text);
    std::size_t complete = CompleteUtf8Length(bytes);
    partialOutput_ = bytes.substr(complete);
    bytes.resize(complete);
    std::wstring wide = base::WideText::Widen(bytes);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 14));
        if (!WriteConsoleW(output_, rest.data(), chunk, &written, nullptr) || written == 0) {
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                    "console write failed");
        }
        rest.remove_prefix(written);
    }
}

bool WindowsTerminal::FillPending() {
    if (endOfInput_) return false;
    if (inputIsConsole_) {
        wchar_t buffer[1024];
        DWORD n = 0;
        if (!ReadConsoleW(input_, buffer, 1024, &n, nullptr) || n == 0) return false;
        std::wstring_view got(buffer, n);
        // Ctrl+Z at the start of a line is the console's end of input.
        if (got.starts_with(L'\x1a')) return false;
        pending_ += base::WideText::Narrow(got);
        return true;
    }
    char buffer[4096];
    DWORD n = 0;
    if (!ReadFile(input_, buffer, sizeof buffer, &n, nullptr) || n == 0) {
        endOfInput_ = true;
        return false;
    }
    pending_.append(buffer, n);
    return true;
}

std::optional<std::string> WindowsTerminal::ReadLine() {
    return TakeLine(pending_, [this] { return FillPending(); });
}

void WindowsTerminal::ReadKey() {
    if (!inputIsConsole_) return;
    // A line read may have brought more than its line: the key comes from there.
    if (!pending_.empty()) {
        const auto key = KeyScanner::FirstKey(pending_);
        const bool interrupt = pending_.front() == '\x03';
        pending_.erase(0, key.length);
        if (interrupt) RestoreAndExit();
        return;
    }
    // One key press, without echo, line editing or Ctrl+C handling by the
    // console. Its records alone are read; the keys after it stay queued.
    InputModeGuard raw(input_, ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    bool wantLowSurrogate = false;
    for (;;) {
        INPUT_RECORD record;
        DWORD n = 0;
        if (!ReadConsoleInputW(input_, &record, 1, &n) || n == 0) return;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const auto& key = record.Event.KeyEvent;
        // Shift, Ctrl, Alt and the lock keys alone are no key press.
        switch (key.wVirtualKeyCode) {
            case VK_SHIFT:
            case VK_CONTROL:
            case VK_MENU:
            case VK_CAPITAL:
            case VK_NUMLOCK:
            case VK_SCROLL:
                continue;
            default:
                break;
        }
        const wchar_t c = key.uChar.UnicodeChar;
        if (c == kCtrlC) RestoreAndExit();
        // A character beyond U+FFFF comes as two records, one per half.
        if (!wantLowSurrogate && c >= 0xD800 && c <= 0xDBFF) {
            wantLowSurrogate = true;
            continue;
        }
        return;
    }
}

void WindowsTerminal::SetForegroundColor(ConsoleColor color) {
    color_ = color;
    if (!outputIsConsole_) return;
    // The palette's numbers are the console's own colour numbers.
    WORD attributes = color == ConsoleColor::Default
                          ? defaultAttributes_
                          : static_cast<WORD>((defaultAttributes_ & 0xFFF0) |
                                              static_cast<WORD>(static_cast<int>(color) & 0x0F));
    SetConsoleTextAttribute(output_, attributes);
}

void WindowsTerminal::ResetColor() {
    color_ = ConsoleColor::Default;
    if (outputIsConsole_) SetConsoleTextAttribute(output_, defaultAttributes_);
}

std::optional<CursorPosition> WindowsTerminal::GetCursorPosition() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!outputIsConsole_ || !GetConsoleScreenBufferInfo(output_, &info)) return std::nullopt;
    return CursorPosition{info.dwCursorPosition.X, info.dwCursorPosition.Y};
}

bool WindowsTerminal::SetCursorPosition(CursorPosition position) {
    if (!outputIsConsole_ || position.Column < 0 || position.Row < 0 ||
        position.Column > std::numeric_limits<SHORT>::max() ||
        position.Row > std::numeric_limits<SHORT>::max()) {
        return false;
    }
    COORD where{static_cast<SHORT>(position.Column), static_cast<SHORT>(position.Row)};
    return SetConsoleCursorPosition(output_, where) != 0;
}

void WindowsTerminal::Clear() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!outputIsConsole_ || !GetConsoleScreenBufferInfo(output_, &info)) return;
    // The whole buffer, the scroll-back included, then the cursor home.
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    COORD home{0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterW(output_, L' ', cells, home, &done);
    FillConsoleOutputAttribute(output_, info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(output_, home);
}

bool WindowsTerminal::SetTitle(std::string_view title) {
    if (!outputIsConsole_) return false;
    std::wstring wide;
    for (wchar_t c : base::WideText::Widen(title)) {
        if (c >= 0x20 && c != 0x7F) wide += c;  // no control characters
    }
    return SetConsoleTitleW(wide.c_str()) != 0;
}

}  // namespace qv::cli
