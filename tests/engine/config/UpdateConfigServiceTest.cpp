/*
 * Tests UpdateConfigService against an HTTPS server on loopback. The fixture serves an update
 * document and an encrypted published configuration, and points the service at them through
 * environment variables. TryUpdateConfig fetches the document and compares its configVersion with
 * the installed file's, then checks minSoftwareVersion. It then downloads the file into the cache
 * folder, checks its MD5 and whether it decrypts and parses, and installs it. The cases map
 * statuses 0 to 6 to: already latest, software too old or invalid version, download failed,
 * integrity failed, invalid configuration, save failed and updated. Further tests cover version
 * comparison, the software-version check, file MD5, reading the local version and resolving the
 * update host.
 */
#include "engine/config/UpdateConfigService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "base/OperationCanceledError.h"
#include "base/TextFile.h"
#include "engine/config/ConfigPassword.h"
#include "engine/config/ConfigPasswordMissingException.h"
#include "engine/config/TestPassword.h"
#include "engine/config/UpdateHost.h"
#include "platform/net/WgetClient.h"
#include "platform/security/AesGcmFileCrypto.h"
#include "support/HttpsLoopbackServer.h"
#include "support/LoopbackServer.h"
#include "support/Md5Hex.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"
#include "support/UndeletableFile.h"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;
using qv::test::Md5Hex;

// The fixture serves the update document only at this path, the same path that
// UpdateHost::EndpointUrl builds at the end of this file.
constexpr const char* kEndpoint = "/update/newspaper/lastestversion.json";
constexpr const char* kInstalledBytesOfOldConfig = "the installed configuration's bytes";

// The messages are compared exactly; kSaveFailed ends in "Detail: " because the system's error
// text follows it.
const std::string kAlreadyLatest =
    "You\xE2\x80\x99re already using the latest configuration. No update is required.";
const std::string kDownloadFailed =
    "The configuration update couldn't be downloaded. Check your network connection and try "
    "again.";
const std::string kIntegrityFailed =
    "The downloaded configuration didn't pass the integrity check and has been discarded. Your "
    "current configuration is still in use.";
const std::string kInvalidConfig =
    "The downloaded configuration couldn't be loaded safely, so it was discarded. Your existing "
    "configuration remains active.";
const std::string kSaveFailed =
    "The new configuration passed checks but couldn't be saved. Please check disk permissions "
    "and free space. Detail: ";

// The version is written into a JSON string without escaping, so the caller can pass escapes such
// as \\t through as JSON escapes.
std::string ConfigJson(const std::string& version,
                       const std::string& newspapers = R"([{"code":"MP"}])") {
    return R"({"configVersion":")" + version + R"(","global":{},"newspapers":)" + newspapers + "}";
}

// An HTTPS update endpoint on loopback with a certificate from an authority
// made here, a published configuration file, and the installed
// configuration and cache folder in a temporary folder.
class UpdateConfig : public ::testing::Test {
  protected:
    // The handlers run on the server's threads while the test body changes document_ and
    // published_, so both sides take mutex_; with no document announced, the endpoint answers 404.
    UpdateConfig() {
        password_ = test::UseTestPassword();
        server_.Server().Get(kEndpoint, [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            if (!document_) {
                res.status = 404;
                return;
            }
            res.set_content(*document_, "application/json");
        });
        server_.Server().Get("/files/config.enc",
                             [this](const httplib::Request&, httplib::Response& res) {
                                 std::lock_guard lock(mutex_);
                                 res.set_content(published_, "application/octet-stream");
                             });
        server_.Server().Get("/moved/config.enc",
                             [](const httplib::Request&, httplib::Response& res) {
                                 // The redirect lets a case check that the download follows it to
                                 // the real file.
                                 res.set_redirect("/files/config.enc");
                             });
        server_.Start();
        // Both ScopedEnv objects are created only after Start, once the port is known, and restore
        // the variables when the fixture is destroyed.
        caFile_.emplace("QV_CA_FILE", server_.WriteAuthority(dir_ / "ca.pem").string());
        host_.emplace(UpdateHost::EnvironmentVariable,
                      "127.0.0.1:" + std::to_string(server_.Port()));
    }

    // Encrypts through two temporary files, because EncryptFile works on paths, and removes both
    // before returning the bytes.
    std::string Encrypt(const std::string& plain, const std::string& password) {
        auto in = dir_.Write("plain.json", plain);
        auto out = dir_ / "encrypted.enc";
        platform::AesGcmFileCrypto::EncryptFile(in.string(), out.string(), password);
        std::string bytes = base::ReadAllBytes(out);
        fs::remove(in);
        fs::remove(out);
        return bytes;
    }

    void Publish(const std::string& bytes) {
        std::lock_guard lock(mutex_);
        published_ = bytes;
    }
    void Announce(std::optional<std::string> document) {
        std::lock_guard lock(mutex_);
        document_ = std::move(document);
    }
    std::string FileUrl() const { return server_.Url("/files/config.enc"); }

    // The update document for the published file, with its MD5.
    std::string Document(const std::string& version, const std::string& minSoftware = "2.0") {
        // The MD5 is taken from published_ at the moment of the call, so Publish must come before
        // Document.
        return R"({"configVersion":")" + version + R"(","minSoftwareVersion":")" + minSoftware +
               R"(","configUrl":")" + FileUrl() + R"(","configMd5":")" + Md5Hex(published_) +
               R"(","releaseNotes":"notes"})";
    }

    void Install(const std::string& bytes) {
        fs::create_directories(fs::path(installed_).parent_path());
        base::WriteAllText(installed_, bytes);
    }
    std::string InstalledBytes() const {
        return fs::exists(installed_) ? base::ReadAllBytes(installed_) : "<none>";
    }

    // Every run, whatever its outcome, must leave no config.enc in the cache folder.
    core::UpdateConfigResult Run() {
        auto result = UpdateConfigService::TryUpdateConfig(installed_, cache_);
        EXPECT_FALSE(fs::exists(fs::path(cache_) / "config.enc")) << "cache file left behind";
        return result;
    }

    qv::test::TempDir dir_;
    qv::test::HttpsLoopbackServer server_;
    std::optional<qv::test::ScopedEnv> caFile_, host_;
    std::string password_;
    // The installed file sits in its own Config folder, so a test can count that folder's entries
    // or remove it whole.
    std::string installed_ = (dir_ / "Config" / "config.enc").string();
    std::string cache_ = (dir_ / "Cache").string();

    std::mutex mutex_;
    std::optional<std::string> document_;
    std::string published_;
};

// In the table, installed holds plain JSON that is encrypted here; an empty string installs raw
// unencrypted bytes, and absent leaves no file. latest tells whether the result carries the update
// document's data, which is false only when the document could not be read.
TEST_F(UpdateConfig, EveryOutcomeWithItsMessageAndTheInstalledFile) {
    const std::string installedJson = ConfigJson("20250101");
    const std::string newJson = ConfigJson("20250201");
    struct Case {
        const char* name;
        std::optional<std::string> installed;  // plain JSON, encrypted here; absent: no file
        std::string published;                 // bytes of the published file
        // The update document; {url} and {md5} are the published file's.
        std::optional<std::string> document;
        std::int32_t status;
        std::string message;
        bool installs;
        bool latest = true;
        const char* publishedWith = nullptr;  // another password than the program's
    };
    // v and tail are fragments for building documents; tail.substr(1) drops tail's leading comma
    // for a document with no version.
    const std::string v = R"("configVersion":)";
    const std::string tail = R"(,"configUrl":"{url}","configMd5":"{md5}")";
    const Case cases[] = {
        {"same date", installedJson, newJson, "{" + v + R"("20250101")" + tail + "}", 0,
         kAlreadyLatest, false},
        {"older version", ConfigJson("1.10"), newJson, "{" + v + R"("1.9")" + tail + "}", 0,
         kAlreadyLatest, false},
        {"no configVersion", installedJson, newJson, "{" + tail.substr(1) + "}", 0, kAlreadyLatest,
         false},
        {"program too old", installedJson, newJson,
         "{" + v + R"("20250201","minSoftwareVersion":"2.2")" + tail + "}", 1,
         "Current software version (2.1.0.2512) is lower than required minSoftwareVersion (2.2).",
         false},
        {"minimum not a version", installedJson, newJson,
         "{" + v + R"("20250201","minSoftwareVersion":"abc")" + tail + "}", 1,
         "Invalid version format. minSoftwareVersion=abc, current=2.1.0.2512", false},
        {"no update document", installedJson, newJson, std::nullopt, 2, kDownloadFailed, false,
         false},
        {"document not JSON", installedJson, newJson, "<html>maintenance</html>", 2,
         kDownloadFailed, false, false},
        {"version as a number", installedJson, newJson, R"({"configVersion":20250201})", 2,
         kDownloadFailed, false, false},
        {"blank document", installedJson, newJson, " \n", 2, kDownloadFailed, false, false},
        {"document null", installedJson, newJson, "null", 2, kDownloadFailed, false, false},
        {"configUrl 404", installedJson, newJson,
         "{" + v + R"("20250201","configUrl":"{base}/files/missing.enc"})", 2, kDownloadFailed,
         false},
        {"no configUrl", installedJson, newJson, "{" + v + R"("20250201"})", 2, kDownloadFailed,
         false},
        {"digest differs", installedJson, newJson,
         "{" + v +
             R"("20250201","configUrl":"{url}","configMd5":"0123456789abcdef0123456789abcdef"})",
         3, kIntegrityFailed, false},
        {"digest with a blank before it", installedJson, newJson,
         "{" + v + R"("20250201","configUrl":"{url}","configMd5":" {md5}"})", 3, kIntegrityFailed,
         false},
        {"no newspapers", installedJson, ConfigJson("20250201", "[]"),
         "{" + v + R"("20250201")" + tail + "}", 4, kInvalidConfig, false},
        {"not a configuration", installedJson, "[1,2,3]", "{" + v + R"("20250201")" + tail + "}", 4,
         kInvalidConfig, false},
        {"another password", installedJson, newJson, "{" + v + R"("20250201")" + tail + "}", 4,
         kInvalidConfig, false, true, "not the program's password"},
        {"updated", installedJson, newJson, "{" + v + R"("20250201")" + tail + "}", 6,
         "The configuration was updated successfully to version 20250201.", true},
        {"upper-case digest", installedJson, newJson,
         "{" + v + R"("20250201","configUrl":"{url}","configMd5":"{MD5}"})", 6,
         "The configuration was updated successfully to version 20250201.", true},
        {"empty digest skips the check", installedJson, newJson,
         "{" + v + R"("20250201","configUrl":"{url}","configMd5":""})", 6,
         "The configuration was updated successfully to version 20250201.", true},
        {"version with blanks, named as received", installedJson, newJson,
         "{" + v + R"(" 20250201 ")" + tail + "}", 6,
         "The configuration was updated successfully to version  20250201 .", true},
        {"comments and a trailing comma", installedJson, newJson,
         "// published today\n{" + v + R"("20250201" /* new */)" + tail + ",}", 6,
         "The configuration was updated successfully to version 20250201.", true},
        {"redirected download", installedJson, newJson,
         "{" + v + R"("20250201","configUrl":"{base}/moved/config.enc"})", 6,
         "The configuration was updated successfully to version 20250201.", true},
        {"nothing installed", std::nullopt, newJson, "{" + v + R"("0.1")" + tail + "}", 6,
         "The configuration was updated successfully to version 0.1.", true},
        {"installed file unreadable", "", newJson, "{" + v + R"("0.1")" + tail + "}", 6,
         "The configuration was updated successfully to version 0.1.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the whole Config folder makes each case start from only what it installs.
        fs::remove_all(fs::path(installed_).parent_path());
        std::string before = "<none>";
        if (c.installed) {
            // The empty marker stands for an installed file that cannot be decrypted; such a file
            // must not block the update.
            before = c.installed->empty() ? kInstalledBytesOfOldConfig
                                          : Encrypt(*c.installed, password_);
            Install(before);
        }
        const std::string published =
            Encrypt(c.published, c.publishedWith ? c.publishedWith : password_);
        Publish(published);
        std::optional<std::string> document = c.document;
        if (document) {
            // The search resumes after the inserted text, so a replacement is never scanned again.
            auto replace = [&](const std::string& from, const std::string& to) {
                for (auto at = document->find(from); at != std::string::npos;
                     at = document->find(from, at + to.size())) {
                    document->replace(at, from.size(), to);
                }
            };
            // The upper-case digest serves the case showing that digests are compared ignoring
            // letter case, while " {md5}" shows that a leading blank is not trimmed.
            std::string md5 = Md5Hex(published), upper = md5;
            for (auto& ch : upper)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            replace("{url}", FileUrl());
            replace("{base}", server_.BaseUrl());
            replace("{md5}", md5);
            replace("{MD5}", upper);
        }
        Announce(document);

        auto result = Run();
        EXPECT_EQ(result.Status(), c.status);
        EXPECT_EQ(result.Message(), c.message);
        EXPECT_EQ(result.Latest().has_value(), c.latest);
        // On success the installed bytes must equal the published bytes; on every other outcome
        // they must stay as they were before the run.
        EXPECT_EQ(InstalledBytes(), c.installs ? published : before);
        if (c.installs) {
            // Every installing case publishes newJson, so the installed file must now report
            // 20250201.
            EXPECT_EQ(UpdateConfigService::GetLocalConfigVersion(installed_), "20250201");
            // One entry in the folder means no temporary file was left beside the installed one.
            EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(installed_).parent_path()),
                                    fs::directory_iterator()),
                      1)
                << "a temporary file beside the installed one";
        }
    }
}

// A configuration of thousands of newspapers, larger than any index page
// or JSON document the program reads in memory, still updates.
// The update document exactly at the bound of a body read into memory, and
// the configuration file exactly at its own bound, are each taken whole; one
// byte more of either is refused (UpdateConfigLimits).
TEST_F(UpdateConfig, DocumentAndFileAtTheirBoundsUpdate) {
    // Each case is run at exactly its bound and must give Updated.
    struct Case {
        const char* bound;
        bool largeDocument;  // else a large configuration file
    };
    for (const Case& c : {Case{"WgetClient::kMaxMemoryBodyBytes", true},
                          Case{"UpdateConfigService::kMaxConfigFileBytes", false}}) {
        SCOPED_TRACE(c.bound);
        Install(Encrypt(ConfigJson("20250101"), password_));
        std::string published = Encrypt(ConfigJson("20250201"), password_);
        if (!c.largeDocument) {
            // The name grows the encrypted file byte for byte.
            auto withName = [&](std::size_t size) {
                return Encrypt(ConfigJson("20250201", R"([{"code":"MP","name":")" +
                                                          std::string(size, 'n') + R"("}])"),
                               password_);
            };
            published = withName(UpdateConfigService::kMaxConfigFileBytes - withName(0).size());
            ASSERT_EQ(published.size(), UpdateConfigService::kMaxConfigFileBytes);
        }
        Publish(published);
        std::string document = Document("20250201");
        if (c.largeDocument) {
            // The spaces go right after '{', where JSON allows blanks, making the document exactly
            // kMaxMemoryBodyBytes long without changing its meaning.
            document.insert(1, platform::WgetClient::kMaxMemoryBodyBytes - document.size(), ' ');
        }
        Announce(document);
        const auto result = Run();
        EXPECT_EQ(result.Status(), static_cast<std::int32_t>(UpdateConfigStatus::Updated))
            << result.Message();
        // Equal digests show that the whole large file was installed, not a truncated one.
        EXPECT_EQ(Md5Hex(InstalledBytes()), Md5Hex(published));
    }
}

// UndeletableFile holds the installed file so that replacing it fails; the run must end with
// status 5 and the system's refusal text, and must keep the old bytes.
TEST_F(UpdateConfig, InstallFailureKeepsTheInstalledFile) {
    const std::string old = Encrypt(ConfigJson("20250101"), password_);
    Install(old);
    Publish(Encrypt(ConfigJson("20250201"), password_));
    Announce(Document("20250201"));

    const fs::path config = fs::path(installed_).parent_path();
    qv::test::UndeletableFile held(installed_);
    if (!held.Active()) GTEST_SKIP() << "cannot make a file undeletable here";
    auto result = Run();
    EXPECT_EQ(result.Status(), 5);
    EXPECT_EQ(result.Message(), kSaveFailed + held.Refusal().message());
    EXPECT_TRUE(result.Latest());
    EXPECT_EQ(InstalledBytes(), old);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(config))
        names.push_back(entry.path().filename().string());
    // The folder must hold only the installed file, so a failed install cleans up its temporary
    // file.
    EXPECT_EQ(names, std::vector<std::string>{"config.enc"}) << "a temporary file was left";
}

// "blocker" is a regular file, so neither it nor a path beneath it can become the cache folder;
// the run gives status 2 with the not_a_directory detail. Latest is set because the document was
// read, and the configuration file is never requested.
TEST_F(UpdateConfig, CacheFolderThatCannotBeMadeIsADownloadFailure) {
    const std::string old = Encrypt(ConfigJson("20250101"), password_);
    Install(old);
    Publish(Encrypt(ConfigJson("20250201"), password_));
    Announce(Document("20250201"));
    dir_.Write("blocker", "a file where a folder should be");
    // Nothing was fetched: the message must not say the file passed checks.
    for (const char* cache : {"blocker", "blocker/Cache"}) {
        SCOPED_TRACE(cache);
        cache_ = (dir_ / cache).string();
        auto result = Run();
        EXPECT_EQ(result.Status(), 2);
        EXPECT_EQ(result.Message(), kDownloadFailed + " Detail: " +
                                        std::make_error_code(std::errc::not_a_directory).message());
        EXPECT_TRUE(result.Latest());
        EXPECT_EQ(InstalledBytes(), old);
        EXPECT_EQ(base::ReadAllBytes(dir_ / "blocker"), "a file where a folder should be");
    }
    EXPECT_EQ(server_.RequestCount("/files/config.enc"), 0u);
}

// The Config folder and its parent do not exist, and a successful update must create them.
TEST_F(UpdateConfig, MissingFolderOfTheInstalledFileIsCreated) {
    installed_ = (dir_ / "new" / "Config" / "config.enc").string();
    const std::string published = Encrypt(ConfigJson("20250201"), password_);
    Publish(published);
    Announce(Document("20250201"));
    auto result = Run();
    EXPECT_EQ(result.Status(), 6);
    EXPECT_EQ(InstalledBytes(), published);
}

// Each host is rejected: unset, empty, blank, with a path, or with user information. The run must
// then fail before any request, with no Latest data. The test is skipped when the build's default
// host would replace an unset variable.
TEST_F(UpdateConfig, WithoutAUsableHostNothingIsRequested) {
    if (!UpdateHost::BuildDefault().empty()) GTEST_SKIP() << "built with a default update host";
    Install(kInstalledBytesOfOldConfig);
    Publish(Encrypt(ConfigJson("20250201"), password_));
    Announce(Document("20250201"));
    const std::optional<std::string> hosts[] = {
        std::nullopt, "", "  ", "127.0.0.1:" + std::to_string(server_.Port()) + "/other",
        "user@127.0.0.1:" + std::to_string(server_.Port())};
    for (const auto& host : hosts) {
        SCOPED_TRACE(host.value_or("<unset>"));
        // A ScopedEnv given nullopt unsets the variable for the duration of one iteration.
        qv::test::ScopedEnv env(UpdateHost::EnvironmentVariable, host);
        auto result = Run();
        EXPECT_EQ(result.Status(), 2);
        EXPECT_EQ(result.Message(), kDownloadFailed);
        EXPECT_FALSE(result.Latest());
        EXPECT_EQ(InstalledBytes(), kInstalledBytesOfOldConfig);
    }
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(UpdateConfig, CertificateFromAnUnknownAuthorityIsADownloadFailure) {
    if (qv::test::TestPlatform::UnderWine()) {
        GTEST_SKIP() << "wine's Schannel accepts a certificate from an unknown authority";
    }
    Publish(Encrypt(ConfigJson("20250201"), password_));
    Announce(Document("20250201"));
    // Without QV_CA_FILE, the authority that signed the loopback certificate is not trusted.
    qv::test::ScopedEnv noExtraAuthority("QV_CA_FILE", std::nullopt);
    auto result = Run();
    EXPECT_EQ(result.Status(), 2);
    EXPECT_EQ(InstalledBytes(), "<none>");
}

// The handshake fails against an authority that did not sign the certificate, so no request
// reaches a handler.
TEST_F(UpdateConfig, CertificateFromAnotherAuthorityIsADownloadFailure) {
    Publish(Encrypt(ConfigJson("20250201"), password_));
    Announce(Document("20250201"));
    qv::test::ScopedEnv otherAuthority(
        "QV_CA_FILE", server_.WriteUnrelatedAuthority(dir_ / "other.pem").string());
    auto result = Run();
    EXPECT_EQ(result.Status(), 2);
    EXPECT_EQ(result.Message(), kDownloadFailed);
    EXPECT_EQ(InstalledBytes(), "<none>");
    EXPECT_TRUE(server_.Requests().empty());
}

// The stop is requested before the call, so TryUpdateConfig throws OperationCanceledError without
// contacting the server.
TEST_F(UpdateConfig, CancelledBeforeTheFirstRequest) {
    Announce(Document("20250201"));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(UpdateConfigService::TryUpdateConfig(installed_, cache_, stop.get_token()),
                 base::OperationCanceledError);
    EXPECT_TRUE(server_.Requests().empty());
}

// In a fresh process (the password is fixed on first use): without a
// password the update stops before any request, instead of calling a good
// published file broken.
TEST(UpdateConfigDeathTest, MissingPasswordComesFirst) {
    if (!ConfigPassword::BuildDefault().empty()) GTEST_SKIP() << "built with a default password";
    // The threadsafe style runs the child in a freshly started test binary, where no earlier test
    // has fixed the password.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qv::test::TestPlatform::SetEnv("QV_CONFIG_PASSWORD", std::nullopt);
            qv::test::TempDir dir;
            qv::test::LoopbackServer server;
            server.Start();
            qv::test::TestPlatform::SetEnv(UpdateHost::EnvironmentVariable,
                                           "127.0.0.1:" + std::to_string(server.Port()));
            int code = 1;
            try {
                UpdateConfigService::TryUpdateConfig((dir / "config.enc").string(),
                                                     (dir / "Cache").string());
            } catch (const ConfigPasswordMissingException&) {
                // The exit code is 0 only if the missing password is reported with no request made
                // and no cache folder created, 2 if it is reported after such effects, and stays 1
                // if nothing was thrown.
                code = server.Requests().empty() && !fs::exists(dir / "Cache") ? 0 : 2;
            }
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

// Up to four dot-separated components compare as numbers when both sides parse, after trimming
// blanks and a '+'. Otherwise the texts compare ordinally ignoring case, in UTF-16 order. For
// example, "1.2147483648" exceeds the int range, so it is compared as text and '2' < '9' makes it
// not newer. A blank remote is never newer, while any non-blank remote is newer than a blank or
// absent local version.
TEST(UpdateConfigVersions, IsNewerConfigVersion) {
    using Opt = std::optional<std::string>;
    struct Case {
        Opt remote, local;
        bool newer;
    };
    const Case cases[] = {
        {"1.10", "1.9", true},  // numbers, not text
        {"1.9", "1.10", false},
        {"20250102", "20250101", true},  // one component: text
        {"20250101", "20250101", false},
        {"20250101", "2025.01.05", true},  // "0" after "." at the fifth character
        {"1.2.0", "1.2", true},            // an absent component ranks lowest
        {"1.2", "1.2.0", false},
        {"1.2.0.0", "1.2.0", true},
        {"1.2.3.4", "1.2.3.4", false},
        {" 1.3 ", "1.2", true},
        {"1. +3", "1.2", true},  // blanks and "+" inside a component
        {"1.2147483647", "1.999", true},
        {"1.2147483648", "1.999", false},  // too large: text, "2" < "9"
        {"1.-3", "1.2", false},            // text: "-" < "2"
        {"1.2.3.4.5", "1.2.3.4.4", true},  // five components: text
        {"1.10", "1.9a", false},           // local not a version: text
        {"1..2", "1.1", false},            // empty component: text, "." < "1"
        {"abc", "ABC", false},             // ordinal ignoring case
        {"abd", "ABC", true},
        {"\xC3\xA9", "\xC3\x89", false},  // é and É
        // UTF-16 order: a surrogate pair sorts below U+E000..U+FFFF.
        {"\xF0\x9D\x90\x80", "\xEE\x80\x80", false},
        {"\xEE\x80\x80", "\xF0\x9D\x90\x80", true},
        {"2.0", "", true},  // nothing installed
        {"abc", std::nullopt, true},
        {"", "1.0", false},
        {" \t", "", false},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateConfigService::IsNewerConfigVersion(c.remote, c.local), c.newer)
            << c.remote.value_or("<absent>") << " vs " << c.local.value_or("<absent>");
    }
}

// The output message must end as nullopt when supported, which is why it starts as "left over". A
// blank or absent minimum is always supported. A minimum with a single component is invalid, and
// the minimum and current values appear trimmed in the texts.
TEST(UpdateConfigVersions, IsSoftwareVersionSupported) {
    using Opt = std::optional<std::string>;
    struct Case {
        Opt minimum, current;
        Opt message;  // absent: supported
    };
    const Case cases[] = {
        {"2.1.0.2512", "2.1.0.2512", std::nullopt},
        {"2.1", "2.1.0.2512", std::nullopt},
        {" +2 . 1 ", "2.1.0.2512", std::nullopt},
        {"", "2.1.0.2512", std::nullopt},
        {std::nullopt, "2.1.0.2512", std::nullopt},
        {"2.1.0.2513", "2.1.0.2512",
         "Current software version (2.1.0.2512) is lower than required minSoftwareVersion "
         "(2.1.0.2513)."},
        {" 2.2 ", "2.1.0.2512",
         "Current software version (2.1.0.2512) is lower than required minSoftwareVersion (2.2)."},
        {"abc", "2.1.0.2512", "Invalid version format. minSoftwareVersion=abc, current=2.1.0.2512"},
        {"2", "2.1.0.2512", "Invalid version format. minSoftwareVersion=2, current=2.1.0.2512"},
        {"1.0", std::nullopt, "Invalid version format. minSoftwareVersion=1.0, current="},
        {"1.0", " x ", "Invalid version format. minSoftwareVersion=1.0, current=x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minimum.value_or("<absent>"));
        std::optional<std::string> message = "left over";
        bool supported =
            UpdateConfigService::IsSoftwareVersionSupported(c.minimum, c.current, message);
        EXPECT_EQ(supported, !c.message);
        EXPECT_EQ(message, c.message);
    }
}

// A missing path and a folder both throw std::system_error instead of yielding a digest.
TEST(UpdateConfigFiles, ComputeFileMd5ReadsTheWholeFile) {
    qv::test::TempDir dir;
    struct Case {
        std::size_t size;
        const char* md5;
    };
    // Sizes around the 4096-byte reads; byte i is i % 251.
    const Case cases[] = {
        {0, "d41d8cd98f00b204e9800998ecf8427e"},     {4095, "93e25733058beb5eb38c4f6db613da70"},
        {4096, "a0c16616c91907bd14e999986cf822d5"},  {4097, "e4df5b23488e51a7998f218196a6ef6d"},
        {10000, "bbf1c77538f97ceeb1e03126edaa3594"},
    };
    for (const auto& c : cases) {
        std::string bytes(c.size, '\0');
        for (std::size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i % 251);
        auto path = dir.Write("file", bytes);
        EXPECT_EQ(UpdateConfigService::ComputeFileMd5(path.string()), c.md5) << c.size;
    }
    EXPECT_THROW(UpdateConfigService::ComputeFileMd5((dir / "missing").string()),
                 std::system_error);
    fs::create_directory(dir / "folder");
    EXPECT_THROW(UpdateConfigService::ComputeFileMd5((dir / "folder").string()), std::system_error);
}

// GetLocalConfigVersion returns the trimmed configVersion, with a number as its digits, or "" on
// any failure. In these cases TryParseConfigFile is true when some newspaper has a code field,
// even an empty one, and false for a file without one, an empty list, non-JSON, unencrypted,
// missing or folder paths.
TEST(UpdateConfigFiles, LocalVersionAndParseCheckNeverFail) {
    const std::string password = test::UseTestPassword();
    qv::test::TempDir dir;
    auto encrypt = [&](const std::string& name, const std::string& json) {
        auto plain = dir.Write(name + ".json", json);
        auto enc = (dir / name).string();
        platform::AesGcmFileCrypto::EncryptFile(plain.string(), enc, password);
        return enc;
    };
    struct Case {
        const char* name;
        std::string path;
        std::string version;
        bool parses;
    };
    fs::create_directory(dir / "folder");
    const Case cases[] = {
        {"dated", encrypt("a", ConfigJson("20250101")), "20250101", true},
        {"trimmed", encrypt("b", ConfigJson(" \\t1.2 ")), "1.2", true},
        {"number", encrypt("c", R"({"configVersion":20250101,"newspapers":[{"code":""}]})"),
         "20250101", true},
        {"no version", encrypt("d", R"({"newspapers":[{"code":"MP"}]})"), "", true},
        {"no codes", encrypt("e", R"({"configVersion":"3.0","newspapers":[{"name":"X"}]})"), "3.0",
         false},
        {"empty list", encrypt("f", ConfigJson("3.0", "[]")), "3.0", false},
        {"not JSON", encrypt("g", "configVersion=1"), "", false},
        {"not encrypted", dir.Write("h", ConfigJson("1.0")).string(), "", false},
        {"missing", (dir / "missing").string(), "", false},
        {"folder", (dir / "folder").string(), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UpdateConfigService::GetLocalConfigVersion(c.path), c.version);
        EXPECT_EQ(UpdateConfigService::TryParseConfigFile(c.path), c.parses);
    }
}

// Resolve takes the trimmed environment value over the build default and falls back to that
// default when the value is blank. It accepts only a host with an optional port from 1 to 65535,
// or a bracketed IPv6 address. It returns nullopt for schemes, paths, user information, queries,
// blanks inside and unbalanced or misused brackets.
TEST(UpdateHost, HostWithAnOptionalPortFromTheEnvironmentOrTheBuild) {
    using Opt = std::optional<std::string>;
    struct Case {
        const char* environment;
        const char* buildDefault;
        Opt host;
    };
    const Case cases[] = {
        {"updates.example.org", "", "updates.example.org"},
        {" updates.example.org:8443 ", "", "updates.example.org:8443"},
        {"127.0.0.1:1", "built.example", "127.0.0.1:1"},
        {"[::1]:443", "", "[::1]:443"},
        {"[::1]", "", "[::1]"},
        {nullptr, "built.example", "built.example"},
        {"  ", "built.example", "built.example"},
        {nullptr, "", std::nullopt},
        {"", " ", std::nullopt},
        {"example.org/evil", "", std::nullopt},
        {"https://example.org", "", std::nullopt},
        {"user@example.org", "", std::nullopt},
        {"example.org?x", "", std::nullopt},
        {"example.org:0", "", std::nullopt},
        {"example.org:65536", "", std::nullopt},
        {"example.org:", "", std::nullopt},
        {"exa mple.org", "", std::nullopt},
        {"[::1", "", std::nullopt},
        {"[example.org]", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateHost::Resolve(c.environment, c.buildDefault), c.host)
            << (c.environment ? c.environment : "<unset>") << " / " << c.buildDefault;
    }
    // EndpointUrl reads the variable at call time and builds an https URL from the host and port
    // and the fixed endpoint path.
    qv::test::ScopedEnv env(UpdateHost::EnvironmentVariable, "u.example:8443");
    EXPECT_EQ(UpdateHost::EndpointUrl(),
              "https://u.example:8443/update/newspaper/lastestversion.json");
}

}  // namespace
}  // namespace qv::engine
