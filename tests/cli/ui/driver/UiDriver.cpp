// Runs one front-end operation that needs the program's own folders (the
// Config folder beside the program). Tests copy this program into a scratch
// folder and run it there with piped input and output.
//
//   UiDriver date <status yyyyMMdd> <min yyyyMMdd or -> <menu 0|1>
//   UiDriver agreement
//   UiDriver context [file to put in place of config.enc, then load again]

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/CalendarDate.h"
#include "cli/ui/ConsoleUI.h"
#include "cli/ui/CurrentMenuItem.h"
#include "cli/ui/DownloadContext.h"
#include "cli/ui/Terminal.h"
#include "core/AppConfig.h"
#include "core/AppException.h"

namespace {

using namespace qv;

void Say(const std::string& text) {
    cli::Terminal::Current().Write(text);
}

std::string Menu() {
    return std::to_string(static_cast<int>(cli::CurrentMenuItem));
}

int Date(const std::string& status, const std::string& min, const std::string& menu) {
    cli::DownloadContext context("MP");
    context.StatusDate = *base::ParseYyyyMmDd(status);
    if (min != "-") context.MinDate = base::ParseYyyyMmDd(min);
    cli::ConsoleUI::PromptStatusDate(context, menu == "1");
    Say("=> menu=" + Menu() + " status=" + base::FormatIsoDate(context.StatusDate) + "\n");
    return 0;
}

int Agreement() {
    try {
        cli::ConsoleUI::SignUserAgreementUI();
        Say("=> accepted\n");
        return 0;
    } catch (const core::AuthAgreementNotSigned& e) {
        Say(std::string("=> ") + e.what() + "\n");
        return e.ErrorCode();
    }
}

void SayCodes() {
    try {
        std::vector<std::string> codes(cli::DownloadContext::KnownCodes().begin(),
                                       cli::DownloadContext::KnownCodes().end());
        std::sort(codes.begin(), codes.end());
        std::string line = "codes:";
        for (const auto& code : codes) line += " " + code;
        Say(line + "\njson: " + cli::DownloadContext::ConfigJson() + "\n");
    } catch (const core::ConfigCorruptException& e) {
        Say(std::string("ConfigCorruptException: ") + e.what() + "\n");
    }
}

void SaySession() {
    try {
        cli::DownloadContext context("MP");
        const bool fresh = context.Today == base::Today() && context.StatusDate == context.Today &&
                           !context.MinDate && !context.LastResult;
        Say("session: " + context.ProductCode + " " + context.Config.Newspaper().name.value_or("") +
            (fresh ? " fresh" : " not fresh") + "\n");
    } catch (const std::exception& e) {
        Say(std::string("session failed: ") + e.what() + "\n");
    }
}

int Context(const std::vector<std::string>& args) {
    SayCodes();
    if (!args.empty()) {
        // Removed first: mingw's copy_file reports "File exists" for
        // overwrite_existing.
        std::filesystem::remove(core::AppConfig::ConfigEncPath());
        std::filesystem::copy_file(args[0], core::AppConfig::ConfigEncPath());
        SayCodes();
    }
    SaySession();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "date") return Date(args[1], args[2], args[3]);
    if (args.size() == 1 && args[0] == "agreement") return Agreement();
    if (!args.empty() && args[0] == "context") return Context({args.begin() + 1, args.end()});
    return 2;
}
