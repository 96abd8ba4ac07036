#include "cli/commands/download/DownloadCli.h"

#include "cli/commands/download/DownloadExecuteStep.h"
#include "cli/commands/download/DownloadSelectProductStep.h"
#include "cli/commands/update/UpdateConfigCli.h"
#include "cli/ui/CurrentMenuItem.h"

namespace qv::cli {

void DownloadCli::Run(const std::optional<std::string>& launchCode) {
    for (;;) {
        if (CurrentMenuItem == core::MenuItem::Quit) return;
        if (CurrentMenuItem == core::MenuItem::UpdateConfiguration) UpdateConfigCli::Run();
        CurrentMenuItem = core::MenuItem::Continue;
        // The same launch code on every pass: b or u with a known code
        // starts a fresh session of that newspaper without the prompt.
        if (auto context = DownloadSelectProductStep::Run(launchCode)) {
            DownloadExecuteStep::Run(context.get());
        }
    }
}

}  // namespace qv::cli
