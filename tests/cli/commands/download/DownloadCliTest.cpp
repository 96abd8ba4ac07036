/*
 * Runs DownloadCli::Run, with a launch code or without one, against a console fed scripted
 * answers, and counts what the screen shows: code prompts, date menus for TD and failed update
 * lines. Every case must end with CurrentMenuItem at Quit and no input failure. Where an update is
 * asked for, its failure line must come before the last menu or prompt that follows it.
 */
#include "cli/commands/download/DownloadCli.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/commands/download/PipeConsole.h"
#include "cli/commands/download/StepScreen.h"
#include "cli/commands/download/TestConfig.h"
#include "cli/commands/download/TestPublisher.h"
#include "cli/ui/CurrentMenuItem.h"
#include "support/ScopedEnv.h"

// Settings are written with designated initializers; the members left out
// keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qv::cli {
namespace {

using core::MenuItem;
using test::CountOf;

constexpr std::string_view kCodePrompt = "Newspaper code (for example, RMRB):";
constexpr std::string_view kMenuTitle = "Select a date for [ TD ]";
constexpr std::string_view kUpdateLine = "[FAIL] [UPDATE] ";

TEST(DownloadCli, NewspaperFromTheLaunchCodeOrThePrompt) {
    test::TestPublisher publisher({});
    test::InstallConfig({.listingTemplate = publisher.ListingTemplate()});
    // An update endpoint that refuses connections: every update fails at once.
    qv::test::ScopedEnv updateHost("QV_UPDATE_HOST", "127.0.0.1:1");

    struct Case {
        const char* name;
        std::optional<std::string> launchCode;
        std::string input;
        std::size_t codePrompts;
        std::size_t sessions;  // date menus shown
        std::size_t updates;
    };
    const Case cases[] = {
        {"known code, b starts a new session of it", "td", "b\nq\n", 0, 2, 0},
        {"known code with blanks", "  Td ", "q\n", 0, 1, 0},
        {"known code, u updates and takes it again", "TD", "u\nq\n", 0, 2, 1},
        {"unknown code: the prompt, without a message", "ZZ", "td\nq\n", 1, 1, 0},
        {"no code: the prompt, q quits", std::nullopt, "q\n", 1, 0, 0},
        {"no code: u updates, then the prompt again", std::nullopt, "u\nTD\nq\n", 2, 1, 1},
        {"no code: b at the date prompt goes back to the prompt", std::nullopt, "td\nb\nq\n", 2, 1,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each run leaves CurrentMenuItem at Quit, so every case resets it to None before
        // starting.
        CurrentMenuItem = MenuItem::None;
        test::PipeConsole console(c.input);
        DownloadCli::Run(c.launchCode);
        // The text Finish returns is what every count below is taken in.
        const auto screen = console.Finish();

        EXPECT_EQ(CountOf(screen, kCodePrompt), c.codePrompts) << screen;
        EXPECT_EQ(CountOf(screen, kMenuTitle), c.sessions) << screen;
        EXPECT_EQ(CountOf(screen, kUpdateLine), c.updates) << screen;
        EXPECT_EQ(CountOf(screen, "[FAIL] [INPUT]"), 0u) << screen;
        EXPECT_EQ(CurrentMenuItem, MenuItem::Quit);
        if (c.updates > 0) {
            // The update runs before the next selection.
            const auto update = screen.find(kUpdateLine);
            // With a launch code the update is followed by a new date menu, and without one by a
            // new code prompt, so the last of those is the one to compare with.
            const auto next = c.launchCode ? screen.rfind(kMenuTitle) : screen.rfind(kCodePrompt);
            EXPECT_LT(update, next) << screen;
        }
    }
}

}  // namespace
}  // namespace qv::cli
