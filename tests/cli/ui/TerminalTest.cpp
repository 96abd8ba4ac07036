/*
 * Checks the POSIX terminal layer from child processes. Each lambda runs in a child, either on a
 * terminal that the test types into and whose mode it reads, or with piped input and output. The
 * child reports its checks as its exit code, and the test compares every byte the child writes.
 */
#include "cli/ui/Terminal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "cli/ui/ChildConsole.h"

namespace qv::cli {
namespace {

using test::ChildTerminal;
using test::RunWithPipes;

bool Raw(const termios& mode) {
    return (mode.c_lflag & ICANON) == 0;
}

TEST(PosixTerminal, ColoursAreSgrSequencesAndTheColourIsTracked) {
    ChildTerminal child([] {
        auto& t = Terminal::Current();
        const bool startsDefault = t.ForegroundColor() == ConsoleColor::Default;
        t.SetForegroundColor(ConsoleColor::Red);
        t.Write("r");
        t.SetForegroundColor(ConsoleColor::DarkGray);
        t.Write("g");
        t.SetForegroundColor(ConsoleColor::Yellow);
        const bool tracked = t.ForegroundColor() == ConsoleColor::Yellow;
        t.SetForegroundColor(ConsoleColor::Default);
        t.SetForegroundColor(ConsoleColor::DarkCyan);
        t.ResetColor();
        return startsDefault && tracked && t.ForegroundColor() == ConsoleColor::Default ? 0 : 1;
    });
    auto result = child.Finish();
    EXPECT_EQ(result.exitCode, 0);
    // Each colour is one SGR sequence (Red 91, DarkGray 90, Yellow 93, Default 39, DarkCyan 36,
    // reset 0), and ForegroundColor reports the last colour set.
    EXPECT_EQ(result.output, "\x1b[91mr\x1b[90mg\x1b[93m\x1b[39m\x1b[36m\x1b[0m");
}

TEST(PosixTerminal, CursorTitleAndClearOnATerminal) {
    ChildTerminal child([] {
        auto& t = Terminal::Current();
        t.Write("abc");
        auto at = t.GetCursorPosition();
        // The position is asked for with ESC [ 6 n and read from the reply. After abc is written,
        // the cursor is at column 3 of row 0, counted from zero.
        if (!at || *at != CursorPosition{3, 0}) return 1;
        if (!t.SetCursorPosition({0, 4})) return 2;
        if (t.GetCursorPosition() != CursorPosition{0, 4}) return 3;
        if (!t.SetTitle("Quir\avane")) return 4;
        t.Clear();
        return t.IsOutputRedirected() || t.IsInputRedirected() ? 5 : 0;
    });
    auto result = child.Finish();
    EXPECT_EQ(result.exitCode, 0);
    // The zero-based {0, 4} goes out one-based as row 5, column 1. The BEL inside the title is
    // dropped so it cannot end the title sequence early. Clear homes the cursor, then clears the
    // screen and then the scrollback.
    EXPECT_EQ(result.output, "abc\x1b[6n\x1b[5;1H\x1b[6n\x1b]0;Quirvane\a\x1b[H\x1b[2J\x1b[3J");
}

TEST(PosixTerminal, NoPositionReplyIsAFailedRead) {
    ChildTerminal child(
        [] {
            const auto start = std::chrono::steady_clock::now();
            auto position = Terminal::Current().GetCursorPosition();
            const auto waited = std::chrono::steady_clock::now() - start;
            // With no reply, the read gives up on its own within the five seconds allowed.
            return !position && waited < std::chrono::seconds(5) ? 0 : 1;
        },
        {.answerPosition = false});
    EXPECT_EQ(child.Finish().exitCode, 0);
}

TEST(PosixTerminal, RedirectedOutputCarriesNoControlSequences) {
    auto result = RunWithPipes("line one\nline two", [] {
        auto& t = Terminal::Current();
        if (!t.IsOutputRedirected() || !t.IsInputRedirected()) return 1;
        t.SetForegroundColor(ConsoleColor::Red);
        if (t.ForegroundColor() != ConsoleColor::Red) return 2;
        t.Clear();
        // On pipes no control sequence is sent, so these calls report failure, while the colour
        // set above is still tracked.
        if (t.SetTitle("Quirvane") || t.SetCursorPosition({1, 1}) || t.GetCursorPosition()) {
            return 3;
        }
        t.Write("text\n");
        t.ResetColor();
        t.ReadKey();  // returns at once and takes nothing
        if (t.ReadLine() != "line one" || t.ReadLine() != "line two" || t.ReadLine()) return 4;
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "text\n");
}

TEST(PosixTerminal, ReadLineDropsTheLineEnd) {
    // CR LF and LF both end a line, spaces are kept, and a last line without a break still counts.
    auto result = RunWithPipes("crlf\r\n\n  blanks  \nlast", [] {
        auto& t = Terminal::Current();
        for (auto line = t.ReadLine(); line; line = t.ReadLine()) t.Write("<" + *line + ">");
        return 0;
    });
    EXPECT_EQ(result.output, "<crlf><><  blanks  ><last>");
}

TEST(PosixTerminal, OutputIsUtf8) {
    auto result = RunWithPipes("", [] {
        auto& t = Terminal::Current();
        if (!t.SetUtf8Encoding()) return 1;
        for (char32_t c : {U'A', U'\u25A0', U'\u27A4', U'\U0001F600', U'\u3000'}) {
            if (!t.OutputEncodingCarries(c)) return 2;
        }
        // Surrogate halves and values past U+10FFFF are not characters and cannot be encoded.
        for (char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
            if (t.OutputEncodingCarries(c)) return 3;
        }
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0);
}

TEST(PosixTerminal, KeyReadIsRawWithoutEchoAndRestoresTheMode) {
    ChildTerminal child(
        [] {
            auto& t = Terminal::Current();
            t.Write("key?");
            t.ReadKey();
            t.Write("line?");
            auto line = t.ReadLine();
            t.Write("[" + line.value_or("EOF") + "]");
            return 0;
        },
        {.echo = true});
    ASSERT_TRUE(child.WaitFor("key?"));
    ASSERT_TRUE(child.WaitForMode(Raw));
    // During the key read both echo and signal keys are off, so Ctrl+C would arrive as a byte.
    EXPECT_EQ(child.Mode().c_lflag & (ECHO | ISIG), 0u);
    child.Type("\x1b[A");  // an arrow key: one key, all of its bytes
    ASSERT_TRUE(child.WaitFor("line?"));
    // The mode is back before the next prompt: the typed line is echoed, and the arrow's bytes
    // were all taken by the key read.
    EXPECT_EQ(child.Mode().c_lflag, child.InitialMode().c_lflag);
    child.Type("next\n");
    auto result = child.Finish();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "key?line?next\n[next]");
}

TEST(PosixTerminal, CtrlCAtAKeyReadRestoresTheTerminalAndEnds130) {
    ChildTerminal child(
        [] {
            auto& t = Terminal::Current();
            t.SetForegroundColor(ConsoleColor::Yellow);
            t.Write("Press any key to exit...");
            t.ReadKey();
            t.Write("not reached");
            return 0;
        },
        {.echo = true});
    ASSERT_TRUE(child.WaitFor("Press any key to exit..."));
    ASSERT_TRUE(child.WaitForMode(Raw));
    // With signals off, Ctrl+C arrives as a key. It still ends the program with 130, resetting the
    // colour, ending the line and restoring both mode flags.
    child.Type("\x03");
    auto result = child.Finish();
    EXPECT_EQ(result.exitCode, 130);
    EXPECT_EQ(result.output, "\x1b[93mPress any key to exit...\x1b[0m\r\n");
    const termios after = child.Mode();
    EXPECT_EQ(after.c_lflag, child.InitialMode().c_lflag);
    EXPECT_EQ(after.c_iflag, child.InitialMode().c_iflag);
}

TEST(PosixTerminal, CtrlCAtALinePromptEnds130) {
    ChildTerminal child([] {
        auto& t = Terminal::Current();
        t.Write("code:");
        t.ReadLine();
        return 0;
    });
    ASSERT_TRUE(child.WaitFor("code:"));
    // At a line read, the terminal turns Ctrl+C into SIGINT, and the output gets only the colour
    // reset and a line end.
    child.Type("ab\x03");
    auto result = child.Finish();
    EXPECT_EQ(result.exitCode, 130);
    EXPECT_EQ(result.output, "code:\x1b[0m\r\n");
}

TEST(PosixTerminal, TerminationSignalsRestoreTheTerminalAndEnd130) {
    // SIGTERM and SIGHUP end with the same 130 as SIGINT, each after resetting the colour and
    // ending the line.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        ChildTerminal child([] {
            auto& t = Terminal::Current();
            t.SetForegroundColor(ConsoleColor::Green);
            t.Write("downloading;");
            std::this_thread::sleep_for(std::chrono::seconds(30));
            return 0;
        });
        ASSERT_TRUE(child.WaitFor("downloading;"));
        ASSERT_EQ(::kill(child.Pid(), sig), 0);
        auto result = child.Finish();
        EXPECT_EQ(result.exitCode, 130);
        EXPECT_EQ(result.output, "\x1b[92mdownloading;\x1b[0m\r\n");
    }
}

}  // namespace
}  // namespace qv::cli
