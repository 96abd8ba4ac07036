/*
 * Sets up the scratch program: the driver goes into its own bin folder with a tmp folder beside
 * it, and configuration documents are encrypted with kPassword.
 */
#include "cli/ui/ScratchProgram.h"

#include "platform/security/AesGcmFileCrypto.h"

namespace qv::cli::test {

namespace fs = std::filesystem;

ScratchProgram::ScratchProgram()
    : bin_(dir_.Path() / "bin"),
      exe_(bin_ / ("UiDriver" + fs::path(QV_UI_DRIVER).extension().string())) {
    fs::create_directories(bin_);
    fs::create_directories(dir_.Path() / "tmp");
    std::error_code ec;
    // Uses a hard link where the file system allows one, and a copy otherwise.
    fs::create_hard_link(QV_UI_DRIVER, exe_, ec);
    if (ec) fs::copy_file(QV_UI_DRIVER, exe_);
}

fs::path ScratchProgram::EncryptToFile(const std::string& json, const std::string& name) const {
    const auto plain = dir_.Write(name + ".plain", json);
    const auto encrypted = dir_.Path() / name;
    platform::AesGcmFileCrypto::EncryptFile(plain.string(), encrypted.string(), kPassword);
    // Only the encrypted file is left behind.
    fs::remove(plain);
    return encrypted;
}

void ScratchProgram::WriteConfig(const std::string& json) const {
    fs::create_directories(ConfigDir());
    fs::copy_file(EncryptToFile(json, "config.enc"), ConfigDir() / "config.enc",
                  fs::copy_options::overwrite_existing);
}

}  // namespace qv::cli::test
