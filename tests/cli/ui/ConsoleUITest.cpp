/*
 * Drives ConsoleUI's prompts and screens with scripted standard input in child processes. The code
 * prompt is called directly under RunWithPipes, and CurrentMenuItem carries its quit or update
 * answers back. The date prompt and the agreement screen run through ScratchProgram, which gets a
 * command, arguments and a config document and ends with a "=>" result line that the expectations
 * include. Console preparation, the banner and the exit screen are checked both on pipes and on a
 * ChildTerminal. Outputs are compared whole, including each prompt repeated after an error
 * message.
 */
#include "cli/ui/ConsoleUI.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/CalendarDate.h"
#include "cli/ui/ChildConsole.h"
#include "cli/ui/ConsoleSymbols.h"
#include "cli/ui/CurrentMenuItem.h"
#include "cli/ui/ScratchProgram.h"
#include "cli/ui/Terminal.h"
#include "core/AppInfo.h"
#include "engine/initializer/UserAgreementService.h"

namespace qv::cli {
namespace {

using test::ChildTerminal;
using test::RunWithPipes;
using test::ScratchProgram;

constexpr const char* kDocument = R"({"global":{},"newspapers":[
    {"name":"Morning Post","code":"MP","maxPreviousDays":7}]})";

const std::string kCodePrompt = "Newspaper code (for example, RMRB):";
const std::string kDatePrompt = "Enter(t/p/n/q) or date(e.g. 2025-01-01 or 20250101):";
const std::string kBadCode = "[FAIL] [INPUT] Invalid code. Enter a listed code.\n\n";
const std::string kBadValue =
    "[FAIL] [INPUT] Invalid value. Please enter an option or a valid date.\n\n";
const std::string kBadFormat =
    "[FAIL] [INPUT] Invalid date format. Please enter a valid date (yyyy-MM-dd).\n\n";
const std::string kTooLate =
    "[FAIL] [INPUT] You cannot enter a date later than today. Please check and try again.\n\n";

// Builds the too-early error for a given minimum date in yyyy-MM-dd form.
std::string TooEarly(const std::string& min) {
    return "[FAIL] [INPUT] You cannot enter a date earlier than " + min +
           ". Please check and try again.\n\n";
}

// The expected banner: name and version line, then the notice line from AppInfo, then one blank
// line.
std::string Banner() {
    return "Quirvane [Version 2.1.0.2512]\n" + core::AppInfo::NoticeLine() + "\n\n";
}

// Takes the agreement text from WriteAgreement itself, so the expectation follows the text the
// screen prints.
std::string AgreementText() {
    std::ostringstream text;
    engine::UserAgreementService::WriteAgreement(text);
    return text.str();
}

std::string Iso(base::CalendarDate date) {
    return base::FormatIsoDate(date);
}

int MenuCode(core::MenuItem item) {
    return static_cast<int>(item);
}

// Answers are trimmed, matched against the listed codes ignoring case and returned upper-cased, so
// "rmrb" matches "RmRb". An accepted code prints a newline, while q and u end without one and set
// CurrentMenuItem. q quits even when "Q" is listed, and "qq" is a code only when listed. A wrong
// answer prints kBadCode and asks again, and end of input quits.
TEST(ConsoleUI, NewspaperPrompt) {
    struct Case {
        const char* name;
        DownloadContext::CodeSet codes;
        std::string input;
        std::string expectedOutput;
        std::string expectedCode;  // "" for none
        core::MenuItem expectedMenu;
    };
    const DownloadContext::CodeSet listed{"RmRb", "MP"};
    const auto P = kCodePrompt;
    const Case cases[] = {
        {"any letter case, returned upper-cased", listed, "rmrb\n", P + "\n", "RMRB",
         core::MenuItem::Continue},
        {"trimmed", listed, "  mp \t\n", P + "\n", "MP", core::MenuItem::Continue},
        {"Q quits without an empty line", listed, "Q\n", P, "", core::MenuItem::Quit},
        {"q with blanks quits", listed, " q \n", P, "", core::MenuItem::Quit},
        {"u asks for an update", listed, "u\n", P, "", core::MenuItem::UpdateConfiguration},
        {"U asks for an update", listed, "U\n", P, "", core::MenuItem::UpdateConfiguration},
        {"qq is no code", listed, "qq\nq\n", P + kBadCode + P, "", core::MenuItem::Quit},
        {"qq when listed", {"QQ"}, "qq\n", P + "\n", "QQ", core::MenuItem::Continue},
        {"q quits even when listed", {"Q"}, "q\n", P, "", core::MenuItem::Quit},
        {"blank and unknown answers", listed, "\n   \nxx\nmp\n",
         P + kBadCode + P + kBadCode + P + kBadCode + P + "\n", "MP", core::MenuItem::Continue},
        {"end of input quits", listed, "", P, "", core::MenuItem::Quit},
        {"end of input after an error", listed, "xx", P + kBadCode + P, "", core::MenuItem::Quit},
        {"an empty set takes no code", {}, "mp\nq\n", P + kBadCode + P, "", core::MenuItem::Quit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = RunWithPipes(c.input, [&] {
            // Reset in the child so the value written afterwards shows only what this prompt set.
            CurrentMenuItem = core::MenuItem::Continue;
            auto code = ConsoleUI::PromptProdCode(c.codes);
            // Writing the code and menu item after the prompt's output lets one string check both.
            Terminal::Current().Write("|" + code.value_or("") + "|" +
                                      std::to_string(MenuCode(CurrentMenuItem)));
            return 0;
        });
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, c.expectedOutput + "|" + c.expectedCode + "|" +
                                     std::to_string(MenuCode(c.expectedMenu)));
    }
}

// Writes the config document before each test. Run passes the status date and the minimum as
// yyyymmdd ("-" when there is none) and "1" or "0" for showing the menu.
class DatePrompt : public ::testing::Test {
  protected:
    void SetUp() override { program_.WriteConfig(kDocument); }

    test::ChildResult Run(base::CalendarDate status, std::optional<base::CalendarDate> min,
                          bool menu, const std::string& input) {
        return program_.Run({"date", base::FormatYyyyMmDd(status),
                             min ? base::FormatYyyyMmDd(*min) : "-", menu ? "1" : "0"},
                            input);
    }

    static std::string Outcome(core::MenuItem menu, base::CalendarDate status) {
        return "=> menu=" + std::to_string(MenuCode(menu)) + " status=" + Iso(status) + "\n";
    }

    ScratchProgram program_;
    const base::CalendarDate today_ = base::Today();
};

// Accepted forms are yyyy-MM-dd, yyyymmdd and yyyy/MM/dd, after trimming. Single-digit fields,
// dots, mixed separators and impossible days such as 2025-02-30 are a bad format. t, p and n work
// from today or the status date, so p from Mar 1 gives Feb 28. After an error the input has ended,
// so the expected item is Quit with the status unchanged.
TEST_F(DatePrompt, Answers) {
    using base::AddDays;
    const base::CalendarDate jan1{std::chrono::year(2025), std::chrono::month(1),
                                  std::chrono::day(1)};
    const base::CalendarDate mar1{std::chrono::year(2025), std::chrono::month(3),
                                  std::chrono::day(1)};
    const base::CalendarDate feb28{std::chrono::year(2025), std::chrono::month(2),
                                   std::chrono::day(28)};
    const auto P = kDatePrompt;
    const auto yesterday = AddDays(today_, -1);
    struct Case {
        std::string input;
        base::CalendarDate status;
        std::optional<base::CalendarDate> min;
        std::string expectedOutput;
        core::MenuItem expectedMenu;
        base::CalendarDate expectedStatus;
    };
    const auto C = core::MenuItem::Continue;
    const auto Q = core::MenuItem::Quit;
    const Case cases[] = {
        {" 2025-01-01 \n", yesterday, {}, P + "\n", C, jan1},
        {"20250101\n", yesterday, {}, P + "\n", C, jan1},
        {"2025/01/01\n", yesterday, {}, P + "\n", C, jan1},
        {"2025-1-1\n", yesterday, {}, P + kBadFormat + P + "\n", Q, yesterday},
        {"2025.01.01\n", yesterday, {}, P + kBadFormat + P + "\n", Q, yesterday},
        {"01-01-2025\n", yesterday, {}, P + kBadFormat + P + "\n", Q, yesterday},
        {"2025-02-30\n", yesterday, {}, P + kBadFormat + P + "\n", Q, yesterday},
        {"2025/01-01\n", yesterday, {}, P + kBadFormat + P + "\n", Q, yesterday},
        {"x\n", yesterday, {}, P + kBadFormat + P + "\n", Q, yesterday},
        {"tt\n", yesterday, {}, P + kBadFormat + P + "\n", Q, yesterday},
        {"t\n", yesterday, {}, P + "\n", C, today_},
        {"T\n", yesterday, {}, P + "\n", C, today_},
        {"  t  \n", yesterday, {}, P + "\n", C, today_},
        {"p\n", mar1, {}, P + "\n", C, feb28},
        {"N\n", feb28, {}, P + "\n", C, mar1},
        {"n\n", today_, {}, P + kTooLate + P + "\n", Q, today_},
        {Iso(AddDays(today_, 1)) + "\n", yesterday, {}, P + kTooLate + P + "\n", Q, yesterday},
        {"p\n", jan1, jan1, P + TooEarly("2025-01-01") + P + "\n", Q, jan1},
        {"20241231\n", mar1, jan1, P + TooEarly("2025-01-01") + P + "\n", Q, mar1},
        {"2025-01-01\n", mar1, jan1, P + "\n", C, jan1},
        {"\n  \n", yesterday, {}, P + kBadValue + P + kBadValue + P + "\n", Q, yesterday},
        {"b\n", yesterday, {}, P + "\n", core::MenuItem::BackToProductSelection, yesterday},
        {"U\n", yesterday, {}, P + "\n", core::MenuItem::UpdateConfiguration, yesterday},
        {" q\n", yesterday, {}, P + "\n", Q, yesterday},
        {"", yesterday, {}, P + "\n", Q, yesterday},
        {"x\n2025-01-01\n", yesterday, {}, P + kBadFormat + P + "\n", C, jan1},
    };
    // Each case is a separate run; on Continue the printed status is the date the answer chose.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto result = Run(c.status, c.min, false, c.input);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, c.expectedOutput + Outcome(c.expectedMenu, c.expectedStatus));
    }
}

// The header shows the code, the range from the minimum to today and today's date. With no minimum
// the range start is left empty, and the menu appears only once even when the prompt repeats.
TEST_F(DatePrompt, MenuIsShownOnceWhenAskedFor) {
    const std::string items =
        "    t  today\n    p  previous day\n    n  next day\n"
        "    b  back to newspaper selection\n    q  quit\n\n";
    const base::CalendarDate jan1{std::chrono::year(2025), std::chrono::month(1),
                                  std::chrono::day(1)};
    auto withMin = Run(today_, jan1, true, "x\nq\n");
    EXPECT_EQ(withMin.output, ">>  Select a date for [ MP ]\n    Range: 2025-01-01 to " +
                                  Iso(today_) + "\n    Today: " + Iso(today_) + "\n\n" + items +
                                  kDatePrompt + kBadFormat + kDatePrompt + "\n" +
                                  Outcome(core::MenuItem::Quit, today_));
    auto withoutMin = Run(today_, std::nullopt, true, "q\n");
    EXPECT_EQ(withoutMin.output, ">>  Select a date for [ MP ]\n    Range:  to " + Iso(today_) +
                                     "\n    Today: " + Iso(today_) + "\n\n" + items + kDatePrompt +
                                     "\n" + Outcome(core::MenuItem::Quit, today_));
}

class AgreementScreen : public ::testing::Test {
  protected:
    // The file where an accepted agreement is stored, inside the program's config folder.
    std::filesystem::path Record() const { return program_.ConfigDir() / "UserAgreement.txt"; }
    ScratchProgram program_;
};

// Yes is accepted in any letter case, trimmed, even without a final newline. Acceptance prints
// DONE and the pause text, then the banner. The stored record passes EnsureUserAgreement, and the
// last of its first 29 lines is the confirmation.
TEST_F(AgreementScreen, YesInAnyCaseIsAcceptedAndStored) {
    const std::string prompt =
        "\u8981\u63A5\u53D7\u5E76\u7EE7\u7EED\uFF0C\u8BF7\u8F93\u5165 \"Yes\"\uFF1B"
        "\u8F93\u5165\u5176\u4ED6\u5185\u5BB9\u5C06\u9000\u51FA\uFF1A";
    for (const char* answer : {"YES\n", "Yes\n", "  yes \t\n", "yEs"}) {
        SCOPED_TRACE(answer);
        // The folder is created and any record removed, so each answer starts without one.
        std::filesystem::create_directories(program_.ConfigDir());
        std::filesystem::remove(Record());
        auto result = program_.Run({"agreement"}, answer);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, AgreementText() + prompt + "\n" +
                                     "[DONE] [AGREEMENT] Agreement accepted.\n" +
                                     "Press any key to Continue..." + Banner() + "=> accepted\n");
        EXPECT_TRUE(engine::UserAgreementService::EnsureUserAgreement(Record()));
        EXPECT_EQ(engine::UserAgreementService::ReadFirstNLines(Record(), 29).back(),
                  "User has confirmed agreement: Yes");
    }
}

// Every refusal exits with 21, prints the refusal line right after the prompt and writes no
// record.
TEST_F(AgreementScreen, AnythingElseIsARefusalAndStoresNothing) {
    std::filesystem::create_directories(program_.ConfigDir());
    for (const char* answer : {"y\n", "yes.\n", "\n", "", "no\n", "ye s\n"}) {
        SCOPED_TRACE(answer);
        auto result = program_.Run({"agreement"}, answer);
        EXPECT_EQ(result.exitCode, 21);
        EXPECT_TRUE(result.output.ends_with("\uFF1A\n=> Agreement not confirmed. Exiting...\n"))
            << result.output;
        EXPECT_FALSE(std::filesystem::exists(Record()));
    }
}

// Acceptance still continues with exit code 0 when the record can't be written; a WARN line
// appears in place of DONE.
TEST_F(AgreementScreen, AcceptanceThatCannotBeStoredGoesOn) {
    // No Config folder: the record cannot be written.
    auto result = program_.Run({"agreement"}, "yes\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(
        result.output.ends_with("\uFF1A\n[WARN] [AGREEMENT] Agreement Save failed. "
                                "Starting...\nPress any key to Continue..." +
                                Banner() + "=> accepted\n"))
        << result.output;
    EXPECT_FALSE(std::filesystem::exists(Record()));
}

// On pipes the console gets no probe, title or clearing sequences. The pause prints its text and
// returns because standard input is already at its end.
TEST(ConsoleUI, BannerHeaderAndPauseAsPlainText) {
    auto result = RunWithPipes("", [] {
        ConsoleUI::PrepareConsole();
        ConsoleUI::PrintSoftwareInfo(true);
        ConsoleUI::PrintStatusHeader();
        ConsoleUI::Pause();
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output,
              Banner() +
                  "    Date          Progress    Pages        Status     Detail\n"
                  "    ----------    ----------  ---------    -------    ----------------\n"
                  "Press any key to exit...");
}

// On a terminal the probe runs first with the cursor at 1;1. Then come the window-title sequence,
// the clear of the screen and scrollback, and finally the banner.
TEST(ConsoleUI, PrepareConsoleProbesBeforeTheTitleAndClearComesFirst) {
    ChildTerminal child([] {
        ConsoleUI::PrepareConsole();
        ConsoleUI::PrintSoftwareInfo(true);
        return ConsoleSymbols::Filled() == "\u25A0" ? 0 : 1;
    });
    auto result = child.Finish();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "\x1b[6n\u25A0\x1b[6n\x1b[1;1H \x1b[1;1H\x1b]0;Quirvane\a" +
                                 std::string("\x1b[H\x1b[2J\x1b[3J") + Banner());
}

// The message is printed in red and the colour reset before the pause text. ExitUI ends the child
// with the code it is given, 11 here.
TEST(ConsoleUI, ExitShowsTheMessageInRedWaitsForAKeyAndEnds) {
    ChildTerminal child([] {
        ConsoleUI::ExitUI("Config file \"config.enc\" is Broken!", 11);
        return 0;
    });
    ASSERT_TRUE(child.WaitFor("Press any key to exit..."));
    // Waiting for ICANON to clear means the pause has switched to reading single keys, so one
    // typed key without Enter ends it.
    ASSERT_TRUE(child.WaitForMode([](const termios& m) { return (m.c_lflag & ICANON) == 0; }));
    child.Type("k");
    auto result = child.Finish();
    EXPECT_EQ(result.exitCode, 11);
    EXPECT_EQ(result.output,
              "\x1b[91mConfig file \"config.enc\" is Broken!\n\x1b[0mPress any key to exit...");
}

// An empty or blank message, or none at all, skips straight to the pause. The exit code comes from
// ExitUI, not from the body, which is why the body returning 1 still gives 0.
TEST(ConsoleUI, ExitWithoutAMessageGoesStraightToThePause) {
    for (const char* message : {"", "  \n"}) {
        auto result = RunWithPipes("", [&] {
            ConsoleUI::ExitUI(std::string(message), 21);
            return 0;
        });
        EXPECT_EQ(result.exitCode, 21);
        EXPECT_EQ(result.output, "Press any key to exit...");
    }
    auto absent = RunWithPipes("", [] {
        ConsoleUI::ExitUI(std::nullopt, 0);
        return 1;
    });
    EXPECT_EQ(absent.exitCode, 0);
    EXPECT_EQ(absent.output, "Press any key to exit...");
}

}  // namespace
}  // namespace qv::cli
