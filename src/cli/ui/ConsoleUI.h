#pragma once

#include <optional>
#include <string>

#include "cli/ui/DownloadContext.h"

namespace qv::cli {

// Console set-up, banner, the status table's header, pauses and the three
// prompts. Prompts read whole lines; pauses one key without echo.
class ConsoleUI {
  public:
    ConsoleUI() = delete;

    static void PrepareConsole();
    static void PrintSoftwareInfo(bool clear);
    static void PrintStatusHeader();
    // Throws core::AuthAgreementNotSigned unless the answer is yes.
    static void SignUserAgreementUI();
    // The chosen code upper-cased, or absent after q or u (CurrentMenuItem says which).
    static std::optional<std::string> PromptProdCode(const DownloadContext::CodeSet& codes);
    // Sets CurrentMenuItem and, for an accepted date, the context's StatusDate.
    static void PromptStatusDate(DownloadContext& context, bool showMenu);
    static void Pause();
    [[noreturn]] static void ExitUI(const std::optional<std::string>& message, int exitCode);
};

}  // namespace qv::cli
