/*
 * Chooses between a Unicode and an ASCII glyph set once and serves every glyph from that choice.
 * The probe needs a terminal whose output is not redirected and whose encoding carries U+25A0. It
 * then writes that glyph and picks Unicode only if the cursor moved exactly one cell along the
 * same row.
 */
#include "cli/ui/ConsoleSymbols.h"

#include <mutex>

#include "cli/ui/Terminal.h"

namespace qv::cli {

namespace {

constexpr char32_t kFilledChar = U'\u25A0';

struct Glyphs {
    std::string_view filled, empty, arrow, info;
};

constexpr Glyphs kUnicode{"\u25A0", "\u25AC", "\u27A4", "\u24D8"};
constexpr Glyphs kAscii{"#", "-", ">", "*"};

// The probe runs once, on first use of any glyph.
const Glyphs& Chosen() {
    // A reference to one of two constexpr sets with static storage. The first caller runs the
    // probe, and any other thread calling at the same time waits for it.
    static const Glyphs& glyphs = ConsoleSymbols::DetectUnicodeSymbolSupport() ? kUnicode : kAscii;
    return glyphs;
}

// The probe's own lock; never taken together with the message lock.
std::mutex& ProbeLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

bool ConsoleSymbols::DetectUnicodeSymbolSupport() {
    Terminal& terminal = Terminal::Current();
    if (terminal.IsOutputRedirected()) return false;
    if (!EncodingSupportsChar(kFilledChar)) return false;
    std::lock_guard lock(ProbeLock());
    try {
        const auto before = terminal.GetCursorPosition();
        if (!before) return false;
        terminal.Write(kUnicode.filled);
        const auto after = terminal.GetCursorPosition();
        // The glyph is overwritten with a space and the cursor put back, so the probe leaves
        // nothing on screen.
        if (!terminal.SetCursorPosition(*before)) return false;
        terminal.Write(" ");
        if (!terminal.SetCursorPosition(*before)) return false;
        // A glyph drawn two cells wide, or one that does not move the cursor, fails the probe.
        return after && after->Row == before->Row && after->Column == before->Column + 1;
    } catch (...) {
        return false;
    }
}

bool ConsoleSymbols::EncodingSupportsChar(char32_t c) {
    // Control characters (C0, DEL and C1) are refused before the terminal is asked.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return false;
    return Terminal::Current().OutputEncodingCarries(c);
}

std::string_view ConsoleSymbols::Filled() {
    return Chosen().filled;
}
std::string_view ConsoleSymbols::Empty() {
    return Chosen().empty;
}
std::string_view ConsoleSymbols::Arrow() {
    return Chosen().arrow;
}
std::string_view ConsoleSymbols::Info() {
    return Chosen().info;
}

}  // namespace qv::cli
