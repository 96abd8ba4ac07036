#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/ui/DownloadContext.h"

namespace qv::cli {

// The newspaper choice of one pass of the download command: the launch code
// when it names a known newspaper, else the newspaper prompt.
class DownloadSelectProductStep {
  public:
    DownloadSelectProductStep() = delete;

    // A new session for the chosen newspaper, or none after q or u at the
    // prompt. The first call loads the configuration document.
    static std::unique_ptr<DownloadContext> Run(const std::optional<std::string>& launchCode);

    // The chosen code, upper case; absent after q or u at the prompt. An
    // unknown launch code leads to the prompt without a message.
    static std::optional<std::string> ResolveProductCode(
        const std::optional<std::string>& launchCode);
};

}  // namespace qv::cli
