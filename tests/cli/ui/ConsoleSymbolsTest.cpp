/*
 * Checks how ConsoleSymbols chooses between Unicode and ASCII glyphs. On a terminal the first
 * glyph use runs a probe: it asks for the cursor position, writes the filled glyph, asks again,
 * then moves back and blanks the cell. The expected results show Unicode only when the glyph
 * advanced exactly one column and replies came. ChildTerminal's options act out a wide glyph, a
 * zero-width glyph and a terminal that never replies, while pipes show ASCII with no probe bytes.
 * EncodingSupportsChar is checked separately against a table.
 */
#include "cli/ui/ConsoleSymbols.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/ui/ChildConsole.h"
#include "cli/ui/Terminal.h"

namespace qv::cli {
namespace {

using test::ChildTerminal;
using test::RunWithPipes;

// The glyphs the child chose, after whatever the probe wrote.
int WriteGlyphs() {
    // The bars let the checks find the chosen glyphs at the end of the output, after any probe
    // bytes.
    const std::string glyphs =
        "|" + std::string(ConsoleSymbols::Filled()) + std::string(ConsoleSymbols::Empty()) +
        std::string(ConsoleSymbols::Arrow()) + std::string(ConsoleSymbols::Info()) + "|";
    Terminal::Current().Write(glyphs);
    return 0;
}

// "ab" leaves the cursor at row 1, column 3, so the probe's restore moves to ESC [ 1;3H both
// before and after blanking the test glyph.
TEST(ConsoleSymbols, OneCellGlyphOnATerminalSelectsUnicode) {
    ChildTerminal child([] {
        Terminal::Current().Write("ab");
        return WriteGlyphs();
    });
    auto result = child.Finish();
    EXPECT_EQ(result.exitCode, 0);
    // Position, glyph, position, back, blank, back.
    EXPECT_EQ(result.output, "ab\x1b[6n\u25A0\x1b[6n\x1b[1;3H \x1b[1;3H|\u25A0\u25AC\u27A4\u24D8|");
}

TEST(ConsoleSymbols, ProbeFailuresSelectAscii) {
    struct Case {
        const char* name;
        ChildTerminal::Options options;
    };
    const Case cases[] = {
        {"glyph two columns wide", {.filledGlyphWidth = 2}},
        {"glyph takes no column", {.filledGlyphWidth = 0}},
        {"no position reply", {.answerPosition = false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildTerminal child(WriteGlyphs, c.options);
        auto result = child.Finish();
        EXPECT_EQ(result.exitCode, 0);
        // Only the tail is compared, because the probe's queries and test glyph come first and
        // differ from case to case.
        EXPECT_TRUE(result.output.ends_with("|#->*|")) << result.output;
    }
}

TEST(ConsoleSymbols, RedirectedOutputSelectsAsciiAndTheProbeWritesNothing) {
    auto result = RunWithPipes("", WriteGlyphs);
    EXPECT_EQ(result.output, "|#->*|");
}

// Control characters are rejected: NUL, newline, 0x1F, DEL and the 0x80..0x9F range. Surrogates
// and values past U+10FFFF are rejected too, while space, no-break space and wide or astral
// characters are accepted. Mismatches are returned as the child's exit code.
TEST(ConsoleSymbols, EncodingSupportsChar) {
    struct Case {
        char32_t c;
        bool expected;
    };
    const Case cases[] = {
        {U'A', true},
        {U'\u25A0', true},
        {U'\u3000', true},
        {U'\U0001F600', true},
        {U'\0', false},
        {U'\n', false},
        {U'\x1F', false},
        {U' ', true},
        {U'\x7F', false},
        {U'\u0085', false},
        {U'\u009F', false},
        {U'\u00A0', true},
        {char32_t{0xD800}, false},
        {char32_t{0x110000}, false},
    };
    auto result = RunWithPipes("", [&] {
        int wrong = 0;
        for (const auto& c : cases)
            wrong += ConsoleSymbols::EncodingSupportsChar(c.c) != c.expected;
        return wrong;
    });
    EXPECT_EQ(result.exitCode, 0);
}

}  // namespace
}  // namespace qv::cli
