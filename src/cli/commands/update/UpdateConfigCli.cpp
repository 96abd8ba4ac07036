/*
 * Runs the configuration update service and prints its result as one message line tagged with the
 * Update module, followed by an empty line; the status code chooses the line's level word.
 */
#include "cli/commands/update/UpdateConfigCli.h"

#include "base/ArgumentError.h"
#include "cli/ui/ConsoleMessage.h"
#include "cli/ui/Terminal.h"
#include "core/ModuleName.h"
#include "engine/config/UpdateConfigService.h"

namespace qv::cli {

namespace {

using engine::UpdateConfigStatus;

std::string_view LevelWord(std::int32_t status) {
    // Only AlreadyLatest and Updated count as success. Every other status, listed or not, prints
    // as FAIL in red.
    switch (static_cast<UpdateConfigStatus>(status)) {
        case UpdateConfigStatus::AlreadyLatest:
            return "info";
        case UpdateConfigStatus::Updated:
            return "done";
        default:
            return "FAIL";
    }
}

}  // namespace

core::UpdateConfigResult UpdateConfigCli::Run() {
    core::UpdateConfigResult result = engine::UpdateConfigService::TryUpdateConfig();
    ConfigUpdateLog(&result);
    Terminal::Current().Write("\n");
    return result;
}

void UpdateConfigCli::ConfigUpdateLog(const core::UpdateConfigResult* result) {
    if (result == nullptr) throw base::ArgumentError::Required("result");
    ConsoleMessage::EventLogger(LevelWord(result->Status()),
                                core::ToUpperName(core::ModuleName::Update), result->Message());
}

}  // namespace qv::cli
