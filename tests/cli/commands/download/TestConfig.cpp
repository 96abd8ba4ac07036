/*
 * Sets up the configuration that download-step tests read. UseTestPassword sets
 * QV_CONFIG_PASSWORD, which tests set before anything reads the config. InstallConfig builds a
 * one-newspaper JSON document from a TestNewspaper, encrypts it into the program's config.enc and
 * resets the download context so the next session reads it.
 */
#include "cli/commands/download/TestConfig.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli/ui/DownloadContext.h"
#include "core/AppConfig.h"
#include "engine/config/AesGcmService.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"

namespace qv::cli::test {

namespace {

const char* OnOff(bool on) {
    return on ? "on" : "off";
}

}  // namespace

void UseTestPassword() {
    qv::test::TestPlatform::SetEnv("QV_CONFIG_PASSWORD", "download step test password");
}

void InstallConfig(const TestNewspaper& n) {
    // The document's autoOpen key drives AutoCreateShortcut and its
    // autoCreateShortcut key drives AutoOpen.
    std::string json = R"({"configVersion":"20250101","minSoftwareVersion":"2.1.0.0",)"
                       R"("global":{"autoDownload":")" +
                       std::string(OnOff(n.autoDownload)) + R"(","autoOpen":")" +
                       OnOff(n.autoCreateShortcut) + R"(","autoCreateShortcut":")" +
                       OnOff(n.autoOpen) +
                       R"(","retries":1,"timeoutSeconds":10},)"
                       R"("newspapers":[{"name":"Test Daily","code":"TD",)";
    // maxPreviousDays is written only when set, leaving the key absent otherwise.
    if (n.maxPreviousDays)
        json += R"("maxPreviousDays":)" + std::to_string(*n.maxPreviousDays) + ",";
    // listingTemplate goes into the JSON unescaped, so it must hold no quote or backslash.
    json += R"("args":[{"version":")" + n.argsVersion +
            R"(","parseTasks":[{"mode":"json","returnType":"fileUrls","target":")" +
            n.listingTemplate +
            R"(","jsonPath":"$.pages[*]"}],"downloadTasks":{"fileType":"pdf"}}]}]})";

    namespace fs = std::filesystem;
    // The plain and minified files stay in a temporary folder; only the encrypted result lands at
    // the program's config path.
    qv::test::TempDir dir;
    const auto plain = dir.Write("config.json", json);
    fs::create_directories(core::AppConfig::ConfigDir());
    // Removing the old file first means the existence check below can pass only on a newly written
    // config.enc.
    fs::remove(core::AppConfig::ConfigEncPath());
    engine::AesGcmService::MinifyAndEncryptJsonFile(plain.string(), (dir / "min.json").string(),
                                                    core::AppConfig::ConfigEncPath());
    if (!fs::exists(core::AppConfig::ConfigEncPath()))
        throw std::runtime_error("config.enc not written");
    DownloadContext::ResetForTesting();
}

}  // namespace qv::cli::test
