#pragma once

namespace qv::cli {

// Start-up before the download command: console, banner, folders, the plain
// configuration turned into the encrypted one, the check that a configuration
// exists, and the usage agreement.
class StartupFlow {
  public:
    StartupFlow() = delete;

    // Throws core::ConfigMissingException when there is no config.enc and
    // core::AuthAgreementNotSigned when the agreement is refused; what its
    // steps throw passes on.
    static void Run();
};

}  // namespace qv::cli
