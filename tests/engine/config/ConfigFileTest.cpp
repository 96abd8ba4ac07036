// The encrypted configuration file: decryption, the plain-to-encrypted start-up
// step, and PraseConfigFile's single error kind.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/TextFile.h"
#include "core/AppException.h"
#include "engine/config/AesGcmService.h"
#include "engine/config/ConfigLoadService.h"
#include "engine/config/ConfigPassword.h"
#include "engine/config/ConfigPasswordMissingException.h"
#include "engine/config/TestPassword.h"
#include "platform/security/AesGcmFileCrypto.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;
using platform::AesGcmFileCrypto;

// A plain config.json as people write it: a byte-order mark, comments, a
// trailing comma, blanks and non-ASCII text.
const std::string kPlainJson =
    "\xEF\xBB\xBF{\n  // published 2024-05-01\n  \"configVersion\": \"20240501\",\n"
    "  \"global\": { \"autoOpen\": \"on\" },\n"
    "  \"newspapers\": [ { \"code\": \"NZZ\", \"name\": \"Z\xC3\xBCrcher "
    "\xE6\x97\xA5\xE5\xA0\xB1\" }, ],\n"
    "}\n";
// The exact bytes expected from kPlainJson. The mark, comments, blanks and trailing commas are
// gone, while member order and the non-ASCII bytes are kept.
const std::string kCompactJson =
    "{\"configVersion\":\"20240501\",\"global\":{\"autoOpen\":\"on\"},"
    "\"newspapers\":[{\"code\":\"NZZ\",\"name\":\"Z\xC3\xBCrcher \xE6\x97\xA5\xE5\xA0\xB1\"}]}";

// Fixture that gives each test a fresh temporary folder and installs the test password before the
// test body runs.
class ConfigFile : public ::testing::Test {
  protected:
    // Keeps the password so tests can encrypt their own files with the same one the services use.
    void SetUp() override { password_ = test::UseTestPassword(); }

    // Joins a file name onto the fixture's temporary folder.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // config.json -> config_minified.json -> config.enc in the test folder.
    void MinifyAndEncrypt() {
        AesGcmService::MinifyAndEncryptJsonFile(Path("config.json"), Path("config_minified.json"),
                                                Path("config.enc"));
    }

    qv::test::TempDir dir_;
    std::string password_;
};

// Round trip: the user's config.json is left as written and the compact copy is saved. The
// encrypted file decrypts to the compact text through both DecryptConfig and PraseConfigFile.
TEST_F(ConfigFile, PlainJsonBecomesCompactAndEncrypted) {
    dir_.Write("config.json", kPlainJson);
    MinifyAndEncrypt();

    EXPECT_EQ(base::ReadAllBytes(Path("config_minified.json")), kCompactJson);
    EXPECT_EQ(base::ReadAllBytes(Path("config.json")), kPlainJson) << "the user's file is kept";
    EXPECT_EQ(AesGcmService::DecryptConfig(Path("config.enc")), kCompactJson);
    EXPECT_EQ(ConfigLoadService::PraseConfigFile(Path("config.enc")), kCompactJson);
}

// Empty, truncated, non-JSON and two-value inputs leave neither output file, and so does a missing
// config.json. Both outputs are checked after every case, so no failed run may leave a partial
// file.
TEST_F(ConfigFile, UnusablePlainJsonWritesNothing) {
    const std::string cases[] = {"", "{\"global\":", "not json", "{} {}"};
    for (const auto& content : cases) {
        SCOPED_TRACE(content);
        dir_.Write("config.json", content);
        MinifyAndEncrypt();
        EXPECT_FALSE(fs::exists(Path("config_minified.json")));
        EXPECT_FALSE(fs::exists(Path("config.enc")));
    }
    fs::remove(Path("config.json"));
    MinifyAndEncrypt();
    EXPECT_FALSE(fs::exists(Path("config.enc")));
}

// A missing path, or a folder in its place, makes DecryptConfig throw ConfigMissingException.
// PraseConfigFile reports the same missing file as ConfigCorruptException.
TEST_F(ConfigFile, MissingFileIsMissingToDecryptConfigButBrokenToPraseConfigFile) {
    EXPECT_THROW(AesGcmService::DecryptConfig(Path("config.enc")),
                 qv::core::ConfigMissingException);
    EXPECT_THROW(ConfigLoadService::PraseConfigFile(Path("config.enc")),
                 qv::core::ConfigCorruptException);
    // A folder in its place is no file either.
    fs::create_directory(Path("folder.enc"));
    EXPECT_THROW(AesGcmService::DecryptConfig(Path("folder.enc")),
                 qv::core::ConfigMissingException);
}

// Four broken files: one that decrypts to non-JSON, one encrypted with another password, and
// filler files of 43 and 44 bytes. Each must surface as ConfigCorruptException with code 11. The
// message always names "config.enc", whatever the file is called.
TEST_F(ConfigFile, EveryBrokenFileIsConfigCorrupt) {
    dir_.Write("plain.txt", "this is not JSON");
    AesGcmFileCrypto::EncryptFile(Path("plain.txt"), Path("notjson.enc"), password_);
    dir_.Write("config.json", kPlainJson);
    AesGcmFileCrypto::EncryptFile(Path("config.json"), Path("otherpassword.enc"), "another one");
    dir_.Write("short.enc", std::string(43, 'x'));
    dir_.Write("headeronly.enc", std::string(44, 'x'));

    for (const char* name : {"notjson.enc", "otherpassword.enc", "short.enc", "headeronly.enc"}) {
        SCOPED_TRACE(name);
        try {
            ConfigLoadService::PraseConfigFile(Path(name));
            ADD_FAILURE() << "parsed";
        } catch (const qv::core::ConfigCorruptException& e) {
            EXPECT_STREQ(e.what(), "Config file \"config.enc\" is Broken!");
            EXPECT_EQ(e.ErrorCode(), 11);
        }
    }
}

// Resolve prefers a non-empty environment value, then a non-empty build default, and otherwise
// gives nullopt. A value of only blanks still counts as a password.
TEST(ConfigPassword, EnvironmentWinsOverTheBuildDefault) {
    struct Case {
        const char* environment;
        const char* buildDefault;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"from env", "built in", "from env"},
        {nullptr, "built in", "built in"},
        {"", "built in", "built in"},  // an empty variable counts as unset
        {" ", "", " "},                // blanks are a password
        {nullptr, "", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment ? c.environment : "<unset>");
        EXPECT_EQ(ConfigPassword::Resolve(c.environment, c.buildDefault), c.expected);
    }
}

// The missing-password error is a ConfigException with code 10 in the Config module, and its
// message names the QV_CONFIG_PASSWORD variable.
TEST(ConfigPassword, MissingPasswordIsAConfigurationErrorThatNamesTheSetting) {
    ConfigPasswordMissingException e;
    const qv::core::ConfigException& asConfigError = e;
    EXPECT_EQ(asConfigError.ErrorCode(), 10);
    EXPECT_EQ(asConfigError.ModuleName(), qv::core::ModuleName::Config);
    EXPECT_NE(std::string(e.what()).find("QV_CONFIG_PASSWORD"), std::string::npos);
}

// In a fresh process (the password is fixed on first use): with no password
// anywhere, the operations that need it raise the configuration error, and
// PraseConfigFile passes it on instead of calling the file broken.
TEST(ConfigPasswordDeathTest, MissingPasswordReachesTheCaller) {
    // With a build default present, no password can be missing, so the test has nothing to check.
    if (!ConfigPassword::BuildDefault().empty()) GTEST_SKIP() << "built with a default password";
    // The threadsafe style re-runs the test binary for the child. The child therefore starts
    // without a password fixed by earlier tests in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qv::test::TempDir dir;
    // The contents do not matter: the missing password must be reported before the file's bytes
    // are examined.
    auto enc = dir.Write("config.enc", std::string(100, 'x')).string();
    auto json = dir.Write("config.json", "{}").string();
    auto minified = (dir / "config_minified.json").string();
    auto encOut = (dir / "new.enc").string();
    // The child clears the variable, runs the three operations and sets one bit for each that
    // raised ConfigPasswordMissingException, so exit code 7 means all three did. std::_Exit skips
    // destructors and exit handlers, so only those bits decide the code.
    EXPECT_EXIT(
        {
            qv::test::TestPlatform::SetEnv("QV_CONFIG_PASSWORD", std::nullopt);
            int caught = 0;
            try {
                AesGcmService::DecryptConfig(enc);
            } catch (const ConfigPasswordMissingException&) {
                caught |= 1;
            }
            try {
                ConfigLoadService::PraseConfigFile(enc);
            } catch (const ConfigPasswordMissingException&) {
                caught |= 2;
            }
            try {
                AesGcmService::MinifyAndEncryptJsonFile(json, minified, encOut);
            } catch (const ConfigPasswordMissingException&) {
                caught |= 4;
            }
            std::_Exit(caught);
        },
        ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace qv::engine
