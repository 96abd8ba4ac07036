/*
 * Tests WgetClient in file mode. Fetch runs one download to a target path and keeps the result, so
 * Last() can only be read after a Fetch. The tests check that a body spanning several buffers
 * lands whole in the target, and that each failure leaves the old target and no ".temp" file
 * behind. They also check skipping an existing target, and that a parent that cannot be made
 * throws before any request.
 */
#include "platform/net/WgetClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "HttpTestServer.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

class WgetClientFileMode : public qv::test::HttpTest {
  protected:
    // Returns the result's error message, or "" on success, so a test can assert success in one
    // line.
    std::string Fetch(WgetClient& client, const std::string& path, const fs::path& target) {
        last_.emplace(client.Run(server.Url(path), std::nullopt, std::nullopt, target.string()));
        return last_->ErrorMessage().value_or("");
    }
    const WgetResult& Last() const { return *last_; }

    // The client writes into this sibling name first, and no case may leave it behind.
    static fs::path Temp(const fs::path& target) { return target.string() + ".temp"; }

  private:
    std::optional<WgetResult> last_;
};

TEST_F(WgetClientFileMode, StreamsTheBodyIntoTheTarget) {
    // Several buffer lengths and a ragged end.
    std::string body(2 * WgetClient::BufferSize + 12345, '\0');
    // A length of two whole buffers plus 12345 bytes ends in a partial buffer. The fill includes
    // zero bytes (byte 0 is 0), so any text handling or misplaced chunk changes the file.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131 + i / 977);
    server.Server().Get("/page.pdf", [&body](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/pdf");
    });
    server.Start();

    auto target = dir / "deep" / "er" / "ABC_20240105001.pdf";
    fs::create_directories(target.parent_path());
    // A stale temp file from an earlier run must be overwritten, not appended to, and then
    // removed.
    dir.Write("deep/er/ABC_20240105001.pdf.temp", "leftover of a crash");
    WgetClient client;
    ASSERT_EQ(Fetch(client, "/page.pdf", target), "");
    EXPECT_TRUE(Last().IsSuccess());
    EXPECT_EQ(Last().OutputPath(), target.string());
    EXPECT_EQ(Last().StatusCode(), 200);
    // In file mode the result holds no body, only the path.
    EXPECT_FALSE(Last().BodyBytes());
    EXPECT_FALSE(Last().BodyText());
    EXPECT_EQ(ReadFile(target), body);
    EXPECT_FALSE(fs::exists(Temp(target)));

    // Missing folders are made; a trailing blank belongs to the name.
    auto fresh = dir / "new" / "folder" / "page.pdf ";
    ASSERT_EQ(Fetch(client, "/page.pdf", fresh), "");
    EXPECT_EQ(ReadFile(fresh), body);
    EXPECT_EQ(Last().OutputPath(), fresh.string());
}

// With three retries, 404 is tried once, 503 three times and a cut body once. Each case leaves the
// target's old text and no temp file.
TEST_F(WgetClientFileMode, FailuresLeaveTheTargetAlone) {
    ServeStatuses("/missing", {404});
    ServeStatuses("/busy", {503});
    ServeCutBody("/cut", 256 * 1024);
    server.Start();

    struct Case {
        const char* path;
        int attempts;
        const char* messageStart;
    };
    const Case cases[] = {
        {"/missing", 1, "HTTP status 404 (NotFound)"},
        {"/busy", 3, "HTTP status 503 (ServiceUnavailable)"},
        // A connection lost mid-body in file mode is not retried.
        {"/cut", 1, "Unexpected error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The target is rewritten for each case, so one case cannot hide another's damage.
        auto target = dir.Write("existing.pdf", "the user's old file");
        WgetClient client;
        client.SetRetries(3);
        auto message = Fetch(client, c.path, target);
        EXPECT_THAT(message, StartsWith(c.messageStart));
        EXPECT_EQ(Last().AttemptCount(), c.attempts);
        EXPECT_EQ(server.RequestCount(c.path), static_cast<std::size_t>(c.attempts));
        EXPECT_FALSE(Last().IsSuccess());
        EXPECT_FALSE(Last().OutputPath());
        EXPECT_FALSE(Last().BodyBytes());
        EXPECT_EQ(ReadFile(target), "the user's old file");
        EXPECT_FALSE(fs::exists(Temp(target)));
    }
}

// The transfer succeeds with a 200, but the final move fails because a non-empty folder holds the
// target's name. The result is a failure with no output path, it is not retried, and the folder
// stays as it was.
TEST_F(WgetClientFileMode, TargetThatCannotBeReplaced) {
    ServeStatuses("/ok", {200});
    server.Start();
    // A folder in the target's place cannot be replaced by a file.
    auto target = dir / "locked.pdf";
    fs::create_directories(target / "inside");
    WgetClient client;
    client.SetRetries(3);
    EXPECT_THAT(Fetch(client, "/ok", target), StartsWith("Failed to move temp file to final: "));
    EXPECT_EQ(Last().StatusCode(), 200);
    EXPECT_TRUE(Last().IsHttpSuccess());
    EXPECT_FALSE(Last().IsSuccess());
    EXPECT_FALSE(Last().OutputPath());
    EXPECT_EQ(Last().AttemptCount(), 1);
    EXPECT_FALSE(fs::exists(Temp(target)));
    EXPECT_TRUE(fs::is_directory(target / "inside"));
}

TEST_F(WgetClientFileMode, TemporaryFileThatCannotBeWritten) {
    ServeStatuses("/ok", {200});
    server.Start();
    auto target = dir.Write("page.pdf", "old");
    // A folder with something in it holds the temp file's name, so the temp file cannot be
    // written. This is reported as an unexpected error after one attempt.
    fs::create_directories(Temp(target) / "blocker");
    WgetClient client;
    client.SetRetries(3);
    EXPECT_THAT(Fetch(client, "/ok", target), StartsWith("Unexpected error: "));
    EXPECT_EQ(Last().AttemptCount(), 1);
    EXPECT_EQ(ReadFile(target), "old");
}

// With skipping on, an existing target means no request is sent and there is no status. There are
// zero attempts, yet the result is a success that points at the target.
TEST_F(WgetClientFileMode, SkipsAnExistingTarget) {
    ServeStatuses("/ok", {200});
    server.Start();
    auto target = dir.Write("have.pdf", "kept");
    WgetClient client;
    client.SetSkipIfExists(true);
    client.SetRetries(3);
    ASSERT_EQ(Fetch(client, "/ok", target), "");
    EXPECT_TRUE(Last().IsSuccess());
    EXPECT_TRUE(Last().SkippedBecauseFileExists());
    EXPECT_EQ(Last().OutputPath(), target.string());
    EXPECT_EQ(Last().AttemptCount(), 0);
    EXPECT_FALSE(Last().StatusCode());
    EXPECT_EQ(server.RequestCount("/ok"), 0u);
    EXPECT_EQ(ReadFile(target), "kept");

    // Without the switch the file is fetched again.
    client.SetSkipIfExists(false);
    ASSERT_EQ(Fetch(client, "/ok", target), "");
    EXPECT_FALSE(Last().SkippedBecauseFileExists());
    // The served body "status 200" replaces the earlier contents.
    EXPECT_EQ(ReadFile(target), "status 200");
}

// The parent path is a regular file, so making the folder throws filesystem_error out of Run
// instead of returning a message, and no request is sent.
TEST_F(WgetClientFileMode, FolderThatCannotBeMadeIsAnError) {
    ServeStatuses("/ok", {200});
    server.Start();
    auto blocker = dir.Write("file-not-folder", "");
    WgetClient client;
    EXPECT_THROW(Fetch(client, "/ok", blocker / "page.pdf"), fs::filesystem_error);
    EXPECT_EQ(server.RequestCount("/ok"), 0u);
}

}  // namespace
}  // namespace qv::platform
