/*
 * Program start and last-resort error handling. Main turns the raw arguments into options, stores
 * the launch code, then runs start-up and the download command once. A configuration error gets
 * one automatic update and, if that update installed a configuration, one more run. Every other
 * error, or a failed recovery, prints one line and ends the process through ConsoleUI::ExitUI with
 * an exit code.
 */
#include "cli/startup/Program.h"

#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

#include "base/JsonReadError.h"
#include "cli/commands/download/DownloadCli.h"
#include "cli/commands/update/UpdateConfigCli.h"
#include "cli/startup/StartupFlow.h"
#include "cli/ui/ConsoleMessage.h"
#include "cli/ui/ConsoleUI.h"
#include "core/AppConfig.h"
#include "core/AppException.h"
#include "core/CommandLineOptions.h"
#include "core/ModuleName.h"
#include "engine/config/ConfigLoadError.h"
#include "engine/config/ConfigPasswordMissingException.h"

namespace qv::cli {

namespace {

// The update status that RecoverFromConfigError accepts as a newly installed configuration; any
// other status ends the program.
constexpr std::int32_t kUpdateStatusUpdated = 6;
constexpr std::string_view kAutoUpdateNotice = "Trying to auto-update configuration...";

// ExitUI waits for a key and then calls std::exit, so this never returns to its caller.
[[noreturn]] void FailAndExit(std::string_view module, std::string_view message, int exitCode) {
    ConsoleMessage::Error(module, message);
    ConsoleUI::ExitUI(std::nullopt, exitCode);
}

[[noreturn]] void FailAndExit(const core::AppException& error) {
    FailAndExit(core::ToUpperName(error.ModuleName()), error.what(), error.ErrorCode());
}

void RunOnce() {
    StartupFlow::Run();
    DownloadCli::Run(core::AppConfig::LaunchCode());
}

// A configuration error ends the first run: one automatic update, and one
// more run when it installed a configuration.
void RecoverFromConfigError(const core::ConfigException& error) {
    const auto module = core::ToUpperName(error.ModuleName());
    ConsoleMessage::Error(module, error.what());
    ConsoleMessage::EventLogger("info", module, kAutoUpdateNotice);
    const core::UpdateConfigResult result = UpdateConfigCli::Run();
    // Exits with the original configuration error's code, not the update's.
    if (result.Status() != kUpdateStatusUpdated) ConsoleUI::ExitUI(std::nullopt, error.ErrorCode());
    try {
        RunOnce();
    } catch (const core::AppException& second) {
        // Errors outside the AppException family from the second run pass up to the handlers in
        // Main.
        FailAndExit(second);
    }
}

void Run(const core::CommandLineOptions& options) {
    core::AppConfig::SetLaunchCode(options.Code);
    // The first matching handler wins, so the password case is settled before the general
    // ConfigException handler can start an update.
    try {
        RunOnce();
    } catch (const engine::ConfigPasswordMissingException& error) {
        // No update can supply a password.
        FailAndExit(error);
    } catch (const core::ConfigException& error) {
        RecoverFromConfigError(error);
    } catch (const core::AppException& error) {
        FailAndExit(error);
    }
}

// Errors outside the application family: which area to name on the line.
std::string_view ModuleOf(const std::exception& error) {
    if (dynamic_cast<const engine::ConfigLoadError*>(&error) != nullptr ||
        dynamic_cast<const base::JsonReadError*>(&error) != nullptr)
        return core::ToUpperName(core::ModuleName::Config);
    return core::ToUpperName(core::ModuleName::IO);
}

}  // namespace

void Program::Main(std::span<const std::optional<std::string>> args) {
    try {
        Run(core::CommandLineOptions::Parse(args));
    } catch (const core::AppException& error) {
        // Raised by the automatic update itself (a missing password, say).
        FailAndExit(error);
    } catch (const std::exception& error) {
        // A non-application error takes its area from its type and the fixed exit code 1.
        FailAndExit(ModuleOf(error), error.what(), ExitCodeUnexpected);
    } catch (...) {
        FailAndExit(core::ToUpperName(core::ModuleName::IO), "Unexpected error.",
                    ExitCodeUnexpected);
    }
}

void Program::Main(int argc, const char* const* argv) {
    std::vector<std::optional<std::string>> args;
    // argv[0], the program path, is skipped, and a null entry becomes an absent argument.
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i] != nullptr ? std::optional<std::string>(argv[i]) : std::nullopt);
    Main(args);
}

}  // namespace qv::cli
