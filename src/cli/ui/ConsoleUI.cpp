/*
 * Console interaction around the download command: encoding and title set-up, the banner, the
 * usage agreement, and the prompts for a newspaper code and a date. The prompts loop until an
 * answer is accepted and report the user's choice through CurrentMenuItem. When the choice is not
 * a download, they return nothing or an empty code. End of input counts as quit. ExitUI is the
 * exit path: an optional red message, a key press, then std::exit.
 */
#include "cli/ui/ConsoleUI.h"

#include <cstdlib>
#include <sstream>
#include <string_view>

#include "base/CalendarDate.h"
#include "base/Text.h"
#include "cli/ui/ConsoleMessage.h"
#include "cli/ui/ConsoleSymbols.h"
#include "cli/ui/CurrentMenuItem.h"
#include "cli/ui/Terminal.h"
#include "core/AppException.h"
#include "core/AppInfo.h"
#include "core/AppVersion.h"
#include "engine/initializer/UserAgreementService.h"

namespace qv::cli {

namespace {

constexpr std::string_view kInput = "Input";
constexpr std::string_view kAgreement = "Agreement";

// 要接受并继续，请输入 "Yes"；输入其他内容将退出：
constexpr std::string_view kAgreementPrompt =
    "\u8981\u63A5\u53D7\u5E76\u7EE7\u7EED\uFF0C\u8BF7\u8F93\u5165 \"Yes\"\uFF1B"
    "\u8F93\u5165\u5176\u4ED6\u5185\u5BB9\u5C06\u9000\u51FA\uFF1A";

void Write(std::string_view text) {
    Terminal::Current().Write(text);
}

void InputError(std::string_view text) {
    ConsoleMessage::Error(kInput, text);
    Write("\n");
}

// One key, compared after upper-casing; empty when the answer is not one character.
std::string SingleKey(std::string_view answer) {
    // pos reaches the answer's end only when one decoded character took all of it: "t" gives "T",
    // and "today" gives an empty key.
    if (answer.empty()) return {};
    std::size_t pos = 0;
    base::DecodeUtf8(answer, pos);
    return pos == answer.size() ? base::ToUpperInvariant(answer) : std::string();
}

}  // namespace

void ConsoleUI::PrepareConsole() {
    Terminal& terminal = Terminal::Current();
    // UTF-8 is set unless both streams are redirected; if setting it fails, the console keeps its
    // own encoding.
    if (!terminal.IsOutputRedirected() || !terminal.IsInputRedirected()) {
        try {
            terminal.SetUtf8Encoding();
        } catch (...) {
        }
    }
    // The glyph choice is cached for the whole run, so a probe run before SetUtf8Encoding would
    // test the old encoding.
    ConsoleSymbols::Filled();  // runs the glyph probe now, after the encodings are set
    try {
        terminal.SetTitle(core::kDisplayName);
    } catch (...) {
    }
}

void ConsoleUI::PrintSoftwareInfo(bool clear) {
    Terminal& terminal = Terminal::Current();
    if (clear) terminal.Clear();
    terminal.Write(std::string(core::kDisplayName) + " [Version " +
                   std::string(core::kProgramVersion) + "]\n" + core::AppInfo::NoticeLine() +
                   "\n\n");
}

// The columns match RenderDownloadStatus: four spaces, the ten-character date, four spaces, the
// ten-cell bar, then the [done/total] field and the status word.
void ConsoleUI::PrintStatusHeader() {
    Write(
        "    Date          Progress    Pages        Status     Detail\n"
        "    ----------    ----------  ---------    -------    ----------------\n");
}

void ConsoleUI::SignUserAgreementUI() {
    Terminal& terminal = Terminal::Current();
    terminal.Clear();
    std::ostringstream agreement;
    engine::UserAgreementService::WriteAgreement(agreement);
    terminal.Write(agreement.str());

    terminal.Write(kAgreementPrompt);
    const auto answer = terminal.ReadLine();
    terminal.Write("\n");
    // The answer is trimmed and compared case-insensitively, so " YES " signs. End of input or any
    // other answer throws, which ends start-up.
    if (!answer || !base::AsciiEqualsIgnoreCase(base::Trim(*answer), "yes")) {
        throw core::AuthAgreementNotSigned();
    }

    // A failed save only warns: the user has accepted, so the run goes on.
    if (engine::UserAgreementService::SaveUserAgreement(std::string("Yes"))) {
        ConsoleMessage::EventLogger("done", kAgreement, "Agreement accepted.");
    } else {
        ConsoleMessage::EventLogger("warn", kAgreement, "Agreement Save failed. Starting...");
    }
    terminal.Write("Press any key to Continue...");
    terminal.ReadKey();
    PrintSoftwareInfo(true);
}

std::optional<std::string> ConsoleUI::PromptProdCode(const DownloadContext::CodeSet& codes) {
    Terminal& terminal = Terminal::Current();
    for (;;) {
        terminal.Write("Newspaper code (for example, RMRB):");
        const auto line = terminal.ReadLine();
        // No more input: nothing more can be chosen, so quit.
        if (!line) {
            CurrentMenuItem = core::MenuItem::Quit;
            return std::nullopt;
        }
        const std::string_view answer = base::Trim(*line);
        if (!answer.empty()) {
            // Q and U are tested before the code list, so a code made of either letter can never
            // be chosen.
            if (answer == "q" || answer == "Q") {
                CurrentMenuItem = core::MenuItem::Quit;
                return std::nullopt;
            }
            if (answer == "u" || answer == "U") {
                CurrentMenuItem = core::MenuItem::UpdateConfiguration;
                return std::nullopt;
            }
            if (codes.contains(answer)) {
                terminal.Write("\n");
                // The trimmed answer is returned upper-cased, so "rmrb" becomes "RMRB" when the
                // code set accepts it.
                return base::ToUpperInvariant(answer);
            }
        }
        InputError("Invalid code. Enter a listed code.");
    }
}

void ConsoleUI::PromptStatusDate(DownloadContext& context, bool showMenu) {
    Terminal& terminal = Terminal::Current();
    const base::CalendarDate today = base::Today();
    const std::string todayText = base::FormatIsoDate(today);
    if (showMenu) {
        const std::string arrow(ConsoleSymbols::Arrow());
        terminal.Write(
            arrow + arrow + "  Select a date for [ " + context.ProductCode + " ]\n" +
            "    Range: " + (context.MinDate ? base::FormatIsoDate(*context.MinDate) : "") +
            " to " + todayText + "\n" + "    Today: " + todayText + "\n\n" +
            "    t  today\n"
            "    p  previous day\n"
            "    n  next day\n"
            "    b  back to newspaper selection\n"
            "    q  quit\n\n");
    }
    for (;;) {
        terminal.Write("Enter(t/p/n/q) or date(e.g. 2025-01-01 or 20250101):");
        const auto line = terminal.ReadLine();
        const std::string_view answer = line ? base::Trim(*line) : std::string_view();
        // Keys are single characters only, so "back" is not read as B and goes on to date parsing.
        const std::string key = line ? SingleKey(answer) : "Q";  // no more input: quit
        // U is accepted here even though the menu does not list it.
        if (key == "B" || key == "U" || key == "Q") {
            CurrentMenuItem = key == "B"   ? core::MenuItem::BackToProductSelection
                              : key == "U" ? core::MenuItem::UpdateConfiguration
                                           : core::MenuItem::Quit;
            terminal.Write("\n");
            return;
        }
        std::optional<base::CalendarDate> candidate;
        if (answer.empty()) {
            InputError("Invalid value. Please enter an option or a valid date.");
            continue;
        }
        if (key == "T") {
            candidate = today;
        } else if (key == "P") {
            // p and n step one day from the date last chosen, not from today. n on today's date
            // gives tomorrow, which the check below refuses.
            candidate = base::AddDays(context.StatusDate, -1);
        } else if (key == "N") {
            candidate = base::AddDays(context.StatusDate, 1);
        } else {
            candidate = base::ParseTypedDate(answer);
        }
        // Both bounds are inclusive: today and MinDate themselves are accepted.
        if (!candidate) {
            InputError("Invalid date format. Please enter a valid date (yyyy-MM-dd).");
        } else if (*candidate > today) {
            InputError("You cannot enter a date later than today. Please check and try again.");
        } else if (context.MinDate && *candidate < *context.MinDate) {
            InputError("You cannot enter a date earlier than " +
                       base::FormatIsoDate(*context.MinDate) + ". Please check and try again.");
        } else {
            terminal.Write("\n");
            context.StatusDate = *candidate;
            CurrentMenuItem = core::MenuItem::Continue;
            return;
        }
    }
}

void ConsoleUI::Pause() {
    Terminal& terminal = Terminal::Current();
    terminal.Write("Press any key to exit...");
    terminal.ReadKey();
}

void ConsoleUI::ExitUI(const std::optional<std::string>& message, int exitCode) {
    // A missing or blank message skips the red line, but the key press still comes.
    if (!base::IsBlank(message)) {
        Terminal& terminal = Terminal::Current();
        terminal.SetForegroundColor(ConsoleColor::Red);
        terminal.Write(*message + "\n");
        terminal.ResetColor();
    }
    Pause();
    // std::exit does not unwind the stack, so the callers' locals are not destroyed, though static
    // objects are.
    std::exit(exitCode);
}

}  // namespace qv::cli
