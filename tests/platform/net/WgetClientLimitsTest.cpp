#include "platform/net/WgetClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "HttpTestServer.h"
#include "platform/sys/SystemInfo.h"
#include "support/Deadline.h"
#include "support/HostileBodies.h"
#include "support/Md5Hex.h"
#include "support/PeakMemory.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr const char* kOldPage = "the page saved before";

using qv::test::PeakResidentBytes;

// Bytes as their size and digest: a regression that keeps a body of
// gigabytes shows in one line.
std::string Summary(std::string_view bytes) {
    return std::to_string(bytes.size()) + " bytes, MD5 " + qv::test::Md5Hex(bytes);
}
std::string FileSummary(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return "no file";
    return std::to_string(size) + " bytes, MD5 " + qv::test::Md5HexOfFile(file);
}

// A body in a content coding against a client's own lower limit, in memory
// or file mode; error null: saved whole.
struct LimitCase {
    const char* coding;
    bool fileMode;
    std::uint64_t limit;
    std::uint64_t size;
    const char* error;
};

// Bodies over the limit and bodies that drip, against a loopback server.
// "/zeros/<coding>/<decoded size>" serves zero bytes in that coding ("none"
// for none); "/drip" a body of one byte every 100 ms that never ends.
class WgetClientLimits : public qv::test::HttpTest {
  protected:
    WgetClientLimits() {
        server.Server().Get(R"(/zeros/(\w+)/(\d+))", [](const httplib::Request& req,
                                                        httplib::Response& res) {
            std::string coding = req.matches[1];
            qv::test::SetZeroBody(res, coding == "none" ? "" : coding, std::stoull(req.matches[2]));
        });
        server.Server().Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
            qv::test::SetDrippingBody(res, server, std::chrono::milliseconds(100));
        });
        server.Start();
    }

    std::string Zeros(const std::string& coding, std::uint64_t size) const {
        return server.Url("/zeros/" + coding + "/" + std::to_string(size));
    }

    // A target that holds an earlier page, which a failed fetch must keep.
    fs::path OldTarget(const std::string& name) const { return dir.Write(name, kOldPage); }
    static fs::path Temp(const fs::path& target) { return target.string() + ".temp"; }

    void CheckLimits(const std::vector<LimitCase>& cases);
};

// An index page or JSON document that decodes to gigabytes: the transfer
// stops at the limit and memory stays far below the body.
TEST_F(WgetClientLimits, MemoryBodyOverTheLimitStopsTheTransfer) {
    const std::uint64_t peakBefore = PeakResidentBytes();
    ASSERT_GT(peakBefore, 0u) << "no reading of the peak memory here";
    WgetClient client;
    client.SetRetries(3);
    auto result = client.Run(Zeros("gzip", std::uint64_t{4} << 30));
    const std::uint64_t growth = PeakResidentBytes() - peakBefore;
    EXPECT_EQ(result.ErrorMessage(),
              "Unexpected error: The response body is larger than 16 MiB. (attempt 1/3).");
    EXPECT_EQ(result.StatusCode(), 200);
    EXPECT_EQ(result.AttemptCount(), 1);
    EXPECT_FALSE(result.BodyBytes());
    EXPECT_FALSE(result.BodyText());
    EXPECT_EQ(server.Requests().size(), 1u) << "a body over the limit is not fetched again";
    // The limit and the string's growth, whatever the sanitizers keep; the
    // whole body would take 4 GiB.
    EXPECT_LT(growth, 5 * WgetClient::kMaxMemoryBodyBytes);
}

void WgetClientLimits::CheckLimits(const std::vector<LimitCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.coding) + (c.fileMode ? ", file " : ", memory ") +
                     std::to_string(c.size));
        WgetClient client;
        client.SetMaxBodyBytes(c.limit);
        auto target = OldTarget("page.pdf");
        auto result = client.Run(Zeros(c.coding, c.size), std::nullopt, std::nullopt,
                                 c.fileMode ? std::optional(target.string()) : std::nullopt);
        std::string body =
            c.fileMode ? FileSummary(target) : Summary(result.BodyText().value_or(""));
        if (c.error == nullptr) {
            EXPECT_TRUE(result.IsSuccess()) << result.ErrorMessage().value_or("");
            EXPECT_EQ(body, Summary(std::string(c.size, '\0')));
        } else {
            EXPECT_EQ(result.ErrorMessage(),
                      "Unexpected error: " + std::string(c.error) + " (attempt 1/1).");
            EXPECT_EQ(body, Summary(c.fileMode ? kOldPage : ""));
        }
        EXPECT_FALSE(fs::exists(Temp(target)));
    }
}

// The limit counts decoded bytes in every coding and holds exactly; a
// client's own lower limit applies to both modes.
TEST_F(WgetClientLimits, DecodedBytesCountAgainstTheLimit) {
    CheckLimits({
        {"none", false, kMiB, kMiB + 1, "The response body is larger than 1 MiB."},
        {"gzip", false, kMiB, kMiB + 1, "The response body is larger than 1 MiB."},
        {"deflate", false, kMiB, kMiB + 1, "The response body is larger than 1 MiB."},
        {"gzip", false, kMiB, kMiB, nullptr},
        {"gzip", true, kMiB, kMiB, nullptr},
        {"gzip", true, kMiB, kMiB + 1, "The response body is larger than 1 MiB."},
        {"none", true, 1000, 1001, "The response body is larger than 1000 bytes."},
    });
}

TEST_F(WgetClientLimits, BrotliBytesCountAgainstTheLimit) {
    if (SystemInfo::IsWin) GTEST_SKIP() << "the Windows curl is built without brotli";
    CheckLimits({
        {"br", false, kMiB, kMiB + 1, "The response body is larger than 1 MiB."},
        {"br", true, kMiB, WgetClient::kMaxMemoryBodyBytes,
         "The response body is larger than 1 MiB."},
    });
}

TEST_F(WgetClientLimits, LowerLimitNeverRaisesTheBound) {
    WgetClient client;
    EXPECT_EQ(client.MaxBodyBytes(), WgetClient::kMaxFileBodyBytes);
    client.SetMaxBodyBytes(WgetClient::kMaxFileBodyBytes * 4);
    EXPECT_EQ(client.MaxBodyBytes(), WgetClient::kMaxFileBodyBytes);
    client.SetMaxBodyBytes(kMiB);
    EXPECT_EQ(client.MaxBodyBytes(), kMiB);
}

// A page file that decodes past 1 GiB: the temporary file goes, the page
// saved before stays, and no further attempt fetches it again.
TEST_F(WgetClientLimits, PageFileOverTheLimitIsNotSaved) {
    auto target = OldTarget("ABC_20240105001.pdf");
    WgetClient client;
    client.SetRetries(2);
    auto result = client.Run(Zeros("gzip", WgetClient::kMaxFileBodyBytes + 1), std::nullopt,
                             std::nullopt, target.string());
    EXPECT_EQ(result.ErrorMessage(),
              "Unexpected error: The response body is larger than 1 GiB. (attempt 1/2).");
    EXPECT_EQ(result.StatusCode(), 200);
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_FALSE(result.OutputPath());
    EXPECT_EQ(FileSummary(target), Summary(kOldPage));
    EXPECT_FALSE(fs::exists(Temp(target)));
    EXPECT_EQ(server.Requests().size(), 1u);
}

// One byte every 100 ms under a 1 s limit never ends by itself; each attempt
// fails after a span of the limit, and the retries apply as for a time-out.
TEST_F(WgetClientLimits, DrippingBodyFailsLikeATimeOut) {
    for (bool fileMode : {false, true}) {
        SCOPED_TRACE(fileMode ? "file mode" : "memory mode");
        auto target = OldTarget("drip.pdf");
        WgetClient client(1);
        client.SetRetries(2);
        const std::size_t requestsBefore = server.Requests().size();
        // Only turns a body that never ends into a failure.
        std::optional<WgetResult> result;
        qv::test::RunWithDeadline(std::chrono::seconds(30), [&] {
            result = client.Run(server.Url("/drip"), std::nullopt, std::nullopt,
                                fileMode ? std::optional(target.string()) : std::nullopt);
        });
        EXPECT_EQ(result->ErrorMessage(),
                  "The response body arrived too slowly: less than 1 KiB in 1 second (attempt "
                  "2/2).");
        EXPECT_EQ(result->StatusCode(), 200);
        EXPECT_EQ(result->AttemptCount(), 2);
        EXPECT_EQ(server.Requests().size() - requestsBefore, 2u);
        EXPECT_FALSE(result->BodyBytes());
        EXPECT_EQ(ReadFile(target), kOldPage);
        EXPECT_FALSE(fs::exists(Temp(target)));
    }
}

}  // namespace
}  // namespace qv::platform
