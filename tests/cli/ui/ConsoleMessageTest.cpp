/*
 * Checks what ConsoleMessage writes for event lines and download-status lines, both on a
 * pseudo-terminal played by ChildTerminal and on plain pipes through RunWithPipes. Each case runs
 * in its own child process, so per-process state starts fresh: the default colour read at first
 * use, the glyph choice and the last final status line. OnTerminal forces the glyph probe first
 * and writes a marker, so only the output of the calls under test is compared. Expected strings
 * are built from the escape constants and Bar, which copies the ten-cell progress bar. Other cases
 * check that redirected output is plain text and that lines from several threads never interleave.
 */
#include "cli/ui/ConsoleMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cli/ui/ChildConsole.h"
#include "cli/ui/ConsoleSymbols.h"
#include "cli/ui/Terminal.h"

namespace qv::cli {
namespace {

using namespace std::chrono;
using test::ChildTerminal;
using test::RunWithPipes;

// Status dates for the download lines; kJan5 is written as 2025-01-05 in every expected line.
constexpr base::CalendarDate kJan5{year(2025), month(1), day(5)};
constexpr base::CalendarDate kJan6{year(2025), month(1), day(6)};

// Standard ANSI foreground codes: 90 to 96 select the bright colours and dark gray, and 39 returns
// to the terminal's default foreground.
const std::string kRed = "\x1b[91m", kGreen = "\x1b[92m", kYellow = "\x1b[93m",
                  kDarkGray = "\x1b[90m", kCyan = "\x1b[96m", kDefault = "\x1b[39m";
// Written after the probe so OnTerminal can cut away the probe's position queries and test glyph.
constexpr std::string_view kMarker = "<start>";

// Repeats glyph count times; a count of zero or less gives an empty string, which Bar relies on
// for a full bar.
std::string Cells(std::string_view glyph, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += glyph;
    return out;
}

// What a terminal receives for the calls, after the glyph probe (which the
// first use of the glyphs runs) and a marker.
std::string OnTerminal(const std::function<void()>& calls) {
    // Calling Filled first runs the glyph probe before the marker. Otherwise the first glyph use
    // inside calls would mix the probe's bytes into the compared text.
    ChildTerminal child([&] {
        ConsoleSymbols::Filled();
        Terminal::Current().Write(kMarker);
        calls();
        return 0;
    });
    auto result = child.Finish();
    EXPECT_EQ(result.exitCode, 0);
    // Without the marker the whole output is returned with a prefix, so the failing comparison
    // shows everything the child wrote.
    auto at = result.output.find(kMarker);
    return at == std::string::npos ? "no marker: " + result.output
                                   : result.output.substr(at + kMarker.size());
}

// Bar(4) is four filled glyphs, then dark gray, six empty glyphs and the default colour again;
// Bar(10) has no empty run and so no colour codes at all.
std::string Bar(int filled) {
    std::string out = Cells("\u25A0", filled);
    if (filled < 10) out += kDarkGray + Cells("\u25AC", 10 - filled) + kDefault;
    return out;
}

// Coloured levels put their colour before the label and return to the default before the module.
// Levels and modules are upper-cased, " info" keeps its leading space and gets no colour, and an
// empty module still prints "[]".
TEST(ConsoleMessage, MessageLinePerColourClass) {
    struct Case {
        const char* level;
        const char* module;
        std::string expected;
    };
    const std::string& dflt = kDefault;
    const Case cases[] = {
        {"FAIL", "Input", kRed + "[FAIL] " + dflt + "[INPUT] text\n"},
        {"done", "Agreement", kGreen + "[DONE] " + dflt + "[AGREEMENT] text\n"},
        {"ok", "Update", kGreen + "[SUCCESS] " + dflt + "[UPDATE] text\n"},
        {"warn", "Update", kYellow + "[WARN] " + dflt + "[UPDATE] text\n"},
        {"Warning", "Config", kYellow + "[WARN] " + dflt + "[CONFIG] text\n"},
        {"fatal", "IO", kRed + "[FATAL] " + dflt + "[IO] text\n"},
        {"failure", "IO", kRed + "[FAILURE] " + dflt + "[IO] text\n"},
        {"debg", "Download", kDarkGray + "[DEBG] " + dflt + "[DOWNLOAD] text\n"},
        {"SKIPPED", "Download", kDarkGray + "[SKIPPED] " + dflt + "[DOWNLOAD] text\n"},
        {"updt", "Update", kCyan + "[UPDT] " + dflt + "[UPDATE] text\n"},
        // DefaultColor throughout: no colour change at all.
        {"info", "Download", "[INFO] [DOWNLOAD] text\n"},
        {"note", "Download", "[NOTE] [DOWNLOAD] text\n"},
        {" info", "Download", "[ INFO] [DOWNLOAD] text\n"},
        {"info", "", "[INFO] [] text\n"},
    };
    // Each case gets a fresh child through OnTerminal, so no case depends on the colour state
    // another one left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(OnTerminal([&] { ConsoleMessage::EventLogger(c.level, c.module, "text"); }),
                  c.expected);
    }
}

// The label switches to red and then to the default for the module, and the message text goes back
// to the cyan that was active. The INFO line switches to the default only for its prefix. Text
// holding a newline is written as it is, with one newline added, and "after" stays cyan.
TEST(ConsoleMessage, MessageKeepsTheColourItFound) {
    auto output = OnTerminal([] {
        ConsoleMessage::DefaultColor();  // read at first use: the terminal's default
        Terminal::Current().SetForegroundColor(ConsoleColor::Cyan);
        ConsoleMessage::Error("Input", "Invalid code. Enter a listed code.");
        ConsoleMessage::EventLogger("info", "Input", "a\nb");
        Terminal::Current().Write("after");
    });
    EXPECT_EQ(output, kCyan + kRed + "[FAIL] " + kDefault + "[INPUT] " + kCyan +
                          "Invalid code. Enter a listed code.\n" + kDefault + "[INFO] [INPUT] " +
                          kCyan + "a\nb\nafter");
}

// The default is captured at first use, which happens while cyan is active, so cyan becomes the
// "default" colour class. Expected trace: the WARN line returns to cyan for the module. After the
// real default is set, the INFO line switches to cyan for its prefix and then back to the default
// it found for "y".
TEST(ConsoleMessage, DefaultColorIsTheColourAtFirstUse) {
    auto output = OnTerminal([] {
        Terminal::Current().SetForegroundColor(ConsoleColor::Cyan);
        ConsoleMessage::EventLogger("warn", "IO", "x");
        Terminal::Current().SetForegroundColor(ConsoleColor::Default);
        ConsoleMessage::EventLogger("info", "IO", "y");
    });
    EXPECT_EQ(output, kCyan + kYellow + "[WARN] " + kCyan + "[IO] x\n" + kDefault + kCyan +
                          "[INFO] [IO] " + kDefault + "y\n");
}

// Matching ignores letter case, so "Success" and "warning" map like "ok" and "warn". A trailing
// space defeats the match, and such a level keeps its text, upper-cased, with the default colour.
// An empty level gives an empty label.
TEST(ConsoleMessage, LevelTable) {
    struct Case {
        const char* level;
        const char* label;
        ConsoleColor color;
    };
    const Case cases[] = {
        {"ok", "SUCCESS", ConsoleColor::Green},
        {"Success", "SUCCESS", ConsoleColor::Green},
        {"done", "DONE", ConsoleColor::Green},
        {"INFO", "INFO", ConsoleColor::Default},
        {"warn", "WARN", ConsoleColor::Yellow},
        {"warning", "WARN", ConsoleColor::Yellow},
        {"fail", "FAIL", ConsoleColor::Red},
        {"failure", "FAILURE", ConsoleColor::Red},
        {"error", "ERROR", ConsoleColor::Red},
        {"fatal", "FATAL", ConsoleColor::Red},
        {"debug", "DEBUG", ConsoleColor::DarkGray},
        {"debg", "DEBG", ConsoleColor::DarkGray},
        {"skip", "SKIP", ConsoleColor::DarkGray},
        {"skipped", "SKIPPED", ConsoleColor::DarkGray},
        {"updt", "UPDT", ConsoleColor::Cyan},
        {"note", "NOTE", ConsoleColor::Default},
        {"warn ", "WARN ", ConsoleColor::Default},
        {"", "", ConsoleColor::Default},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", ConsoleColor::Default},
    };
    // The child returns the number of mismatches as its exit code, so a single expectation covers
    // every case and 0 means all matched.
    auto result = RunWithPipes("", [&] {
        int wrong = 0;
        for (const auto& c : cases) {
            if (ConsoleMessage::GetLevelLabel(c.level) != c.label) ++wrong;
            if (ConsoleMessage::GetColorByLevel(c.level) != c.color) ++wrong;
        }
        return wrong;
    });
    EXPECT_EQ(result.exitCode, 0);
}

// A line is "\r", the date padded by four spaces, the bar, and counts in three-wide fields; a
// final line adds the status word and detail. Filled cells are done*10/total, so 1 of 3 gives 3.
// Done is clamped to 0..total: 12 of 10 shows 10/10, and -1 shows 0. A final line with total 0 is
// Skipped whatever done is, and four-digit counts widen the fields.
TEST(ConsoleMessage, StatusLinesLiveAndFinal) {
    const std::string date = "\r    2025-01-05    ";
    struct Case {
        const char* name;
        int done, total;
        bool final;
        std::string expected;
    };
    const std::string& dflt = kDefault;
    const Case cases[] = {
        {"live 4 of 10", 4, 10, false, date + Bar(4) + "  [  4/ 10]    "},
        {"partial", 9, 10, true,
         date + Bar(9) + "  [  9/ 10]    " + kYellow + "Partial" + dflt + "    1 page missing\n"},
        {"partial, pages", 1, 3, true,
         date + Bar(3) + "  [  1/  3]    " + kYellow + "Partial" + dflt + "    2 pages missing\n"},
        {"success, done clamped", 12, 10, true,
         date + Bar(10) + "  [ 10/ 10]    " + kGreen + "Success" + dflt + "    All completed\n"},
        {"failure", 0, 5, true,
         date + Bar(0) + "  [  0/  5]    " + kRed + "Failure" + dflt + "    Download failed\n"},
        {"skipped despite a done count", 3, 0, true,
         date + Bar(0) + "  [  0/  0]    " + kDarkGray + "Skipped" + dflt + "    No pages found\n"},
        {"live without pages", 0, 0, false, date + Bar(0) + "  [  0/  0]    "},
        {"negative counts", -2, -7, false, date + Bar(0) + "  [  0/  0]    "},
        {"negative done", -1, 4, false, date + Bar(0) + "  [  0/  4]    "},
        {"wide counts", 1234, 1234, true,
         date + Bar(10) + "  [1234/1234]    " + kGreen + "Success" + dflt + "    All completed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnTerminal([&] {
                      ConsoleMessage::RenderDownloadStatus(kJan5, c.done, c.total, nullptr,
                                                           c.final);
                  }),
                  c.expected);
    }
}

// The colour found before the call (cyan) is restored after the dark gray run and after the status
// word, in place of the default code.
TEST(ConsoleMessage, StatusLineKeepsTheColourItFound) {
    auto output = OnTerminal([] {
        Terminal::Current().SetForegroundColor(ConsoleColor::Cyan);
        ConsoleMessage::RenderDownloadStatus(kJan5, 5, 10, nullptr, true);
    });
    EXPECT_EQ(output, kCyan + "\r    2025-01-05    " + Cells("\u25A0", 5) + kDarkGray +
                          Cells("\u25AC", 5) + kCyan + "  [  5/ 10]    " + kYellow + "Partial" +
                          kCyan + "    5 pages missing\n");
}

// A live line is dropped when its date and clamped counts equal the last final line, whatever its
// failed-page list holds. Trace: the lines at 282 and 283 both compare as 10/10 on Jan 5 and
// vanish. The line at 286 has the same counts as the Jan 6 final but another date, so it is drawn.
// A repeated final line is always drawn.
TEST(ConsoleMessage, LiveLineSameAsTheLastFinalLineIsDropped) {
    const std::vector<int> failed{3};
    auto output = OnTerminal([&] {
        ConsoleMessage::RenderDownloadStatus(kJan5, 10, 10, nullptr, true);
        ConsoleMessage::RenderDownloadStatus(kJan5, 10, 10, &failed, false);  // dropped
        ConsoleMessage::RenderDownloadStatus(kJan5, 12, 10, nullptr, false);  // shown as 10/10
        ConsoleMessage::RenderDownloadStatus(kJan5, 9, 10, &failed, false);
        ConsoleMessage::RenderDownloadStatus(kJan6, 9, 10, &failed, true);
        ConsoleMessage::RenderDownloadStatus(kJan5, 9, 10, nullptr, false);  // another date
        ConsoleMessage::RenderDownloadStatus(kJan5, 9, 10, nullptr, true);
        ConsoleMessage::RenderDownloadStatus(kJan5, 9, 10, nullptr, true);  // final: drawn
    });
    // The expected output holds the first Jan 5 final line, then each drawn line in call order.
    const std::string jan5 = "\r    2025-01-05    ", jan6 = "\r    2025-01-06    ";
    const std::string partial =
        "  [  9/ 10]    " + kYellow + "Partial" + kDefault + "    1 page missing\n";
    EXPECT_EQ(output, jan5 + Bar(10) + "  [ 10/ 10]    " + kGreen + "Success" + kDefault +
                          "    All completed\n" + jan5 + Bar(9) + "  [  9/ 10]    " + jan6 +
                          Bar(9) + partial + jan5 + Bar(9) + "  [  9/ 10]    " + jan5 + Bar(9) +
                          partial + jan5 + Bar(9) + partial);
}

// On pipes no colour codes are written and the bar uses '#' for filled cells and '-' for empty
// ones, because the glyph choice falls back to ASCII.
TEST(ConsoleMessage, RedirectedOutputIsPlainText) {
    auto result = RunWithPipes("", [] {
        ConsoleMessage::Error("Input", "Invalid code. Enter a listed code.");
        ConsoleMessage::EventLogger("done", "Agreement", "Agreement accepted.");
        ConsoleMessage::RenderDownloadStatus(kJan5, 4, 10, nullptr, false);
        ConsoleMessage::RenderDownloadStatus(kJan5, 9, 10, nullptr, true);
        return 0;
    });
    EXPECT_EQ(result.output,
              "[FAIL] [INPUT] Invalid code. Enter a listed code.\n"
              "[DONE] [AGREEMENT] Agreement accepted.\n"
              "\r    2025-01-05    ####------  [  4/ 10]    "
              "\r    2025-01-05    #########-  [  9/ 10]    Partial    1 page missing\n");
}

// Odd threads write WARN lines and even threads write final status lines, 200 each. Each line is
// compared whole, so bytes from two lines running together fail the assertion.
TEST(ConsoleMessage, LinesFromManyThreadsStayWhole) {
    auto result = RunWithPipes("", [] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < 200; ++i) {
                    if (t % 2) {
                        ConsoleMessage::EventLogger("warn", "Download", "message");
                    } else {
                        ConsoleMessage::RenderDownloadStatus(kJan5, 10, 10, nullptr, true);
                    }
                }
            });
        }
        for (auto& thread : threads) thread.join();
        return 0;
    });
    std::size_t lines = 0;
    // The output is split on '\n'; text after the last newline is neither checked nor counted.
    for (std::size_t start = 0, end; (end = result.output.find('\n', start)) != std::string::npos;
         start = end + 1, ++lines) {
        const std::string line = result.output.substr(start, end - start);
        ASSERT_TRUE(line == "[WARN] [DOWNLOAD] message" ||
                    line == "\r    2025-01-05    ##########  [ 10/ 10]    Success    All completed")
            << line;
    }
    // Four threads of 200 calls each write one line per call, 800 in all.
    EXPECT_EQ(lines, 800u);
}

}  // namespace
}  // namespace qv::cli
