/*
 * Writes level-tagged message lines and per-edition progress lines to the current terminal. A
 * table maps level words, matched case-insensitively, to a printed label and a colour. One shared
 * State holds the write lock, the foreground colour seen at first use and the last status line
 * drawn. Each writer builds its text first, then under the lock writes it in coloured pieces and
 * leaves the terminal in the colour it found. RenderDownloadStatus redraws a live line in place,
 * ends a final one with a newline, and drops a live redraw that would repeat the final line just
 * printed.
 */
#include "cli/ui/ConsoleMessage.h"

#include <mutex>
#include <optional>

#include "base/Text.h"
#include "cli/ui/ConsoleSymbols.h"
#include "cli/ui/Terminal.h"

namespace qv::cli {

namespace {

constexpr int kBarCells = 10;

struct LevelStyle {
    std::string_view word;
    std::string_view label;
    std::optional<ConsoleColor> color;  // absent: DefaultColor
};

// Several words share a label, as "ok" and "success" do. An unknown word prints upper-cased in the
// default colour, so "Notice" gives [NOTICE].
constexpr LevelStyle kLevels[] = {
    {"ok", "SUCCESS", ConsoleColor::Green},     {"success", "SUCCESS", ConsoleColor::Green},
    {"done", "DONE", ConsoleColor::Green},      {"info", "INFO", std::nullopt},
    {"warn", "WARN", ConsoleColor::Yellow},     {"warning", "WARN", ConsoleColor::Yellow},
    {"fail", "FAIL", ConsoleColor::Red},        {"failure", "FAILURE", ConsoleColor::Red},
    {"error", "ERROR", ConsoleColor::Red},      {"fatal", "FATAL", ConsoleColor::Red},
    {"debug", "DEBUG", ConsoleColor::DarkGray}, {"debg", "DEBG", ConsoleColor::DarkGray},
    {"skip", "SKIP", ConsoleColor::DarkGray},   {"skipped", "SKIPPED", ConsoleColor::DarkGray},
    {"updt", "UPDT", ConsoleColor::Cyan},
};

const LevelStyle* FindLevel(std::string_view level) {
    // Lower-casing makes "FAIL", "Fail" and "fail" the same level.
    const std::string lower = base::ToLowerInvariant(level);
    for (const auto& style : kLevels) {
        if (style.word == lower) return &style;
    }
    return nullptr;
}

struct DrawnLine {
    base::CalendarDate date;
    std::int32_t done;
    std::int32_t total;
    bool final;
};

struct State {
    std::mutex lock;
    // Read once, on the first call to Shared(); a function-local static is initialised only once,
    // even when several threads reach it.
    ConsoleColor defaultColor = Terminal::Current().ForegroundColor();
    std::optional<DrawnLine> lastDrawn;
};

State& Shared() {
    static State state;
    return state;
}

// Switches colour only when it differs, so that a line carries no needless sequences.
void WriteIn(Terminal& terminal, ConsoleColor color, std::string_view text) {
    if (terminal.ForegroundColor() != color) terminal.SetForegroundColor(color);
    terminal.Write(text);
}

// Right-aligns to at least three characters: 7 gives "  7", and 1234 stays "1234".
std::string CountField(std::int32_t value) {
    std::string digits = base::FormatInteger(value);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
    return digits;
}

std::string Repeat(std::string_view glyph, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += glyph;
    return out;
}

}  // namespace

ConsoleColor ConsoleMessage::DefaultColor() {
    return Shared().defaultColor;
}

ConsoleColor ConsoleMessage::GetColorByLevel(std::string_view level) {
    const auto* style = FindLevel(level);
    return style && style->color ? *style->color : DefaultColor();
}

std::string ConsoleMessage::GetLevelLabel(std::string_view level) {
    const auto* style = FindLevel(level);
    return style ? std::string(style->label) : base::ToUpperInvariant(level);
}

void ConsoleMessage::EventLogger(std::string_view level, std::string_view module,
                                 std::string_view message) {
    // All strings are built before the lock is taken, so the lock covers only the writes.
    const std::string label = "[" + GetLevelLabel(level) + "] ";
    const ConsoleColor labelColor = GetColorByLevel(level);
    const std::string moduleTag = "[" + base::ToUpperInvariant(module) + "] ";
    std::string text(message);
    text += '\n';

    State& state = Shared();
    Terminal& terminal = Terminal::Current();
    std::lock_guard lock(state.lock);
    const ConsoleColor previous = terminal.ForegroundColor();
    WriteIn(terminal, labelColor, label);
    WriteIn(terminal, state.defaultColor, moduleTag);
    // The message goes back to the colour the terminal had on entry, which also leaves the
    // terminal in that colour.
    WriteIn(terminal, previous, text);
}

void ConsoleMessage::Error(std::string_view module, std::string_view message) {
    EventLogger("FAIL", module, message);
}

void ConsoleMessage::RenderDownloadStatus(base::CalendarDate date, std::int32_t done,
                                          std::int32_t total, const std::vector<std::int32_t>*,
                                          bool final) {
    // Counts are clamped before they are drawn and stored. Negatives become 0, done over a
    // positive total becomes the total (12 of 10 shows 10/10), and a total of 0 forces done to 0.
    const std::int32_t shownTotal = total < 0 ? 0 : total;
    std::int32_t shownDone = done < 0 ? 0 : done;
    if (shownTotal > 0 && shownDone > shownTotal) shownDone = shownTotal;
    if (shownTotal == 0) shownDone = 0;

    // Status word, its level (for the colour) and detail, of a final line only.
    std::string_view statusWord, statusLevel;
    std::string detail;
    // The final status follows the clamped counts. Total 0 is Skipped, done 0 is Failure, and
    // fewer than total is Partial (7 of 10 shows "3 pages missing"). Anything else is Success.
    if (final) {
        if (shownTotal == 0) {
            statusWord = "Skipped";
            statusLevel = "skipped";
            detail = "No pages found";
        } else if (shownDone == 0) {
            statusWord = "Failure";
            statusLevel = "error";
            detail = "Download failed";
        } else if (shownDone < shownTotal) {
            const std::int32_t missing = shownTotal - shownDone;
            statusWord = "Partial";
            statusLevel = "warn";
            detail =
                base::FormatInteger(missing) + (missing == 1 ? " page" : " pages") + " missing";
        } else {
            statusWord = "Success";
            statusLevel = "success";
            detail = "All completed";
        }
    }
    // Whole cells, rounded down and multiplied in 64 bits: 1 of 3 fills 3 of the 10 cells, and 7
    // of 10 fills 7.
    const int filledCells =
        shownTotal > 0
            ? static_cast<int>(static_cast<std::int64_t>(kBarCells) * shownDone / shownTotal)
            : 0;
    // The leading carriage return draws each line over the live line that the previous draw left
    // open.
    const std::string datePart = "\r    " + base::FormatIsoDate(date) + "    ";
    const std::string filled = Repeat(ConsoleSymbols::Filled(), filledCells);
    const std::string empty = Repeat(ConsoleSymbols::Empty(), kBarCells - filledCells);
    const std::string countPart =
        "  [" + CountField(shownDone) + "/" + CountField(shownTotal) + "]    ";
    const ConsoleColor statusColor = final ? GetColorByLevel(statusLevel) : ConsoleColor::Default;
    const std::string tail = final ? "    " + detail + "\n" : std::string();

    State& state = Shared();
    Terminal& terminal = Terminal::Current();
    std::lock_guard lock(state.lock);
    // A progress report that arrives after the edition's final line, with the same date and
    // counts, would print that line a second time below its newline, so it is dropped.
    if (!final && state.lastDrawn && state.lastDrawn->final && state.lastDrawn->date == date &&
        state.lastDrawn->done == shownDone && state.lastDrawn->total == shownTotal) {
        return;
    }
    const ConsoleColor previous = terminal.ForegroundColor();
    WriteIn(terminal, previous, datePart + filled);
    if (!empty.empty()) WriteIn(terminal, ConsoleColor::DarkGray, empty);
    WriteIn(terminal, previous, countPart);
    if (final) {
        WriteIn(terminal, statusColor, statusWord);
        WriteIn(terminal, previous, tail);
    }
    // Leaves the terminal in its entry colour even when the last piece was coloured.
    if (terminal.ForegroundColor() != previous) terminal.SetForegroundColor(previous);
    state.lastDrawn = DrawnLine{date, shownDone, shownTotal, final};
}

}  // namespace qv::cli
