// A key wait on a Windows console: one key's records are read, and the keys
// typed after it stay queued for the next line read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <string>
#include <vector>

#include "cli/ui/Terminal.h"

namespace qv::cli {
namespace {

// The process's console input; INVALID_HANDLE_VALUE when it has no usable
// console (wine gives one only when started on a terminal).
HANDLE ConsoleInput() {
    HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (input != INVALID_HANDLE_VALUE && !GetConsoleMode(input, &mode)) {
        CloseHandle(input);
        input = INVALID_HANDLE_VALUE;
    }
    return input;
}

INPUT_RECORD Key(wchar_t c, WORD virtualKey, bool down) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
    record.Event.KeyEvent.uChar.UnicodeChar = c;
    return record;
}

// Down and up records of each character, as typing or pasting makes them.
void Type(HANDLE input, const std::wstring& text) {
    std::vector<INPUT_RECORD> records;
    for (wchar_t c : text) {
        const WORD vk = c == L'\r'                 ? VK_RETURN
                        : (c >= L'a' && c <= L'z') ? static_cast<WORD>(c - L'a' + 'A')
                                                   : 0;
        records.push_back(Key(c, vk, true));
        records.push_back(Key(c, vk, false));
    }
    DWORD written = 0;
    ASSERT_TRUE(
        WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());
}

TEST(WindowsConsoleKey, OneKeyIsTakenAndTheTypedAheadLineStays) {
    HANDLE input = ConsoleInput();
    if (input == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "no console here (under wine: run on a terminal)";
    FlushConsoleInputBuffer(input);
    const int inputFd = _open_osfhandle(reinterpret_cast<intptr_t>(input), _O_RDONLY);
    ASSERT_GE(inputFd, 0);
    int out[2];
    ASSERT_EQ(_pipe(out, 1 << 16, _O_BINARY), 0);
    auto terminal = Terminal::Open(inputFd, out[1]);
    ASSERT_FALSE(terminal->IsInputRedirected());

    // A pasted burst: the answer, the key, the next answer; then a character
    // beyond U+FFFF as the key, which comes as two records.
    Type(input,
         L"yes\rxdemo\r\xD83D\xDE00"
         L"next\r");
    EXPECT_EQ(terminal->ReadLine(), "yes");
    terminal->ReadKey();
    EXPECT_EQ(terminal->ReadLine(), "demo");
    terminal->ReadKey();
    EXPECT_EQ(terminal->ReadLine(), "next");
    _close(out[0]);
    _close(out[1]);
}

}  // namespace
}  // namespace qv::cli
