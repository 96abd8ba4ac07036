/*
 * Chooses the newspaper for one pass, either from a trimmed, upper-case launch code that names a
 * known newspaper or from the prompt, and wraps it in a new DownloadContext.
 */
#include "cli/commands/download/DownloadSelectProductStep.h"

#include "base/Text.h"
#include "cli/ui/ConsoleUI.h"
#include "cli/ui/CurrentMenuItem.h"

namespace qv::cli {

std::unique_ptr<DownloadContext> DownloadSelectProductStep::Run(
    const std::optional<std::string>& launchCode) {
    auto code = ResolveProductCode(launchCode);
    // A menu choice made at the prompt ends the pass with no context.
    if (CurrentMenuItem != core::MenuItem::Continue || !code) return nullptr;
    return std::make_unique<DownloadContext>(std::move(*code));
}

std::optional<std::string> DownloadSelectProductStep::ResolveProductCode(
    const std::optional<std::string>& launchCode) {
    const auto& known = DownloadContext::KnownCodes();
    if (!base::IsBlank(launchCode)) {
        auto code = base::ToUpperInvariant(base::Trim(*launchCode));
        if (known.contains(code)) return code;
    }
    return ConsoleUI::PromptProdCode(known);
}

}  // namespace qv::cli
