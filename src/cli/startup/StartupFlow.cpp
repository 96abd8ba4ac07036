#include "cli/startup/StartupFlow.h"

#include "base/FileSystem.h"
#include "cli/ui/ConsoleUI.h"
#include "core/AppConfig.h"
#include "core/AppException.h"
#include "engine/config/AesGcmService.h"
#include "engine/initializer/PrepareDirsService.h"
#include "engine/initializer/UserAgreementService.h"

namespace qv::cli {

void StartupFlow::Run() {
    ConsoleUI::PrepareConsole();
    ConsoleUI::PrintSoftwareInfo(true);
    engine::PrepareDirsService::PrepareAppEnvironment();
    if (core::AppConfig::EnableJsonMinifyAndEncrypt())
        engine::AesGcmService::MinifyAndEncryptJsonFile();
    // Only that the file is there: reading it waits for the first newspaper choice.
    if (!base::FileExists(core::AppConfig::ConfigEncPath())) throw core::ConfigMissingException();
    if (!engine::UserAgreementService::EnsureUserAgreement()) ConsoleUI::SignUserAgreementUI();
}

}  // namespace qv::cli
