#include "platform/net/WgetClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <sstream>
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

// Letters from a-p that no coding shrinks more than about twice, the same
// for the same offset.
char LetterAt(std::uint64_t offset) {
    return static_cast<char>('a' + ((offset * 2654435761u) >> 7) % 16);
}

// Codings in a path: "gzip.gzip" for the header value "gzip, gzip", "none"
// for none.
std::string CodingOf(std::string path) {
    if (path == "none") return "";
    for (std::size_t dot; (dot = path.find('.')) != std::string::npos;) path.replace(dot, 1, ", ");
    return path;
}

// Bodies over the limit and bodies that drip, against a loopback server.
// "/zeros/<codings>/<decoded size>" serves zero bytes in those codings,
// "/letters/<codings>/<decoded size>" letters (LetterAt); "/drip" a body of
// one byte every 100 ms that never ends.
class WgetClientLimits : public qv::test::HttpTest {
  protected:
    WgetClientLimits() {
        server.Server().Get(
            R"(/zeros/([\w.]+)/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
                qv::test::SetZeroBody(res, CodingOf(req.matches[1]), std::stoull(req.matches[2]));
            });
        server.Server().Get(
            R"(/letters/([\w.]+)/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
                qv::test::SetZeroBody(res, CodingOf(req.matches[1]), std::stoull(req.matches[2]),
                                      [](std::uint64_t offset, std::string& piece) {
                                          for (char& c : piece) c = LetterAt(offset++);
                                      });
            });
        server.Server().Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
            qv::test::SetDrippingBody(res, server, std::chrono::milliseconds(100));
        });
        server.Start();
    }

    std::string Zeros(const std::string& coding, std::uint64_t size) const {
        return server.Url("/zeros/" + coding + "/" + std::to_string(size));
    }

    // A client's defaults against a body of one kind ("zeros" or "letters")
    // in codings, in memory or file mode, with two attempts allowed; refusal
    // null: taken whole.
    struct BoundCase {
        const char* bound;
        bool fileMode;
        const char* kind;
        const char* codings;
        std::uint64_t size;
        const char* refusal;
    };
    void CheckBounds(const std::vector<BoundCase>& cases);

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
              "Unexpected error: The response body is larger than 32 MiB. (attempt 1/3).");
    EXPECT_EQ(result.Refusal(), "The response body is larger than 32 MiB.");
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
            EXPECT_EQ(result.Refusal(), c.error);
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

// What a body holds, told without a second copy of it: its size and the
// first offset where it differs from the kind's bytes.
std::string Content(std::string_view kind, std::istream& in) {
    std::uint64_t size = 0;
    std::string piece(1 << 20, '\0');
    std::string expected(piece.size(), '\0');
    std::optional<std::uint64_t> differs;
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
        const auto got = static_cast<std::size_t>(in.gcount());
        if (kind != "zeros") {
            for (std::size_t i = 0; i < got; ++i) expected[i] = LetterAt(size + i);
        }
        if (!differs && std::memcmp(piece.data(), expected.data(), got) != 0) {
            std::size_t i = 0;
            while (piece[i] == expected[i]) ++i;
            differs = size + i;
        }
        size += got;
    }
    return std::to_string(size) + " bytes of " + std::string(kind) +
           (differs ? ", but not at " + std::to_string(*differs) : "");
}

void WgetClientLimits::CheckBounds(const std::vector<BoundCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bound) + ": " + c.kind + " in " + c.codings +
                     (c.fileMode ? ", file " : ", memory ") + std::to_string(c.size));
        auto target = OldTarget("ABC_20240105001.pdf");
        WgetClient client;
        client.SetRetries(2);
        const std::size_t requestsBefore = server.Requests().size();
        auto result = client.Run(
            server.Url("/" + std::string(c.kind) + "/" + c.codings + "/" + std::to_string(c.size)),
            std::nullopt, std::nullopt, c.fileMode ? std::optional(target.string()) : std::nullopt);
        EXPECT_EQ(result.StatusCode(), 200);
        EXPECT_EQ(server.Requests().size() - requestsBefore, 1u);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(result.IsSuccess()) << result.ErrorMessage().value_or("");
            EXPECT_FALSE(result.Refusal());
            std::ifstream file(target, std::ios::binary);
            std::istringstream memory(result.BodyText().value_or(""));
            EXPECT_EQ(Content(c.kind, c.fileMode ? static_cast<std::istream&>(file) : memory),
                      std::to_string(c.size) + " bytes of " + c.kind);
        } else {
            EXPECT_EQ(result.ErrorMessage(),
                      "Unexpected error: " + std::string(c.refusal) + " (attempt 1/2).");
            EXPECT_EQ(result.Refusal(), c.refusal);
            EXPECT_FALSE(result.OutputPath());
            EXPECT_FALSE(result.BodyText());
            EXPECT_EQ(ReadFile(target), kOldPage);
        }
        EXPECT_FALSE(fs::exists(Temp(target)));
    }
}

// The bound of each mode holds to the byte: a body at it is taken whole, one
// byte more is refused at once, not fetched again, and leaves the page saved
// before in place.
TEST_F(WgetClientLimits, BodyBoundsHoldExactly) {
    const auto memory = WgetClient::kMaxMemoryBodyBytes;
    const auto file = WgetClient::kMaxFileBodyBytes;
    CheckBounds({
        {"kMaxMemoryBodyBytes", false, "zeros", "gzip", memory, nullptr},
        {"kMaxMemoryBodyBytes", false, "zeros", "gzip", memory + 1,
         "The response body is larger than 32 MiB."},
        {"kMaxFileBodyBytes", true, "zeros", "none", file, nullptr},
        {"kMaxFileBodyBytes", true, "zeros", "none", file + 1,
         "The response body is larger than 1 GiB."},
    });
}

// Stacked codings turn a few hundred bytes into gigabytes: past
// kMaxMemoryBodyBytes a body may be at most kMaxDecodedBytesPerWireByte
// times the bytes received. Up to it any coding passes, in either mode;
// bodies that codings shrink as real ones do pass at any size.
TEST_F(WgetClientLimits, CodingsMayNotGrowABodyFarPastItsBytes) {
    static_assert(WgetClient::kMaxDecodedBytesPerWireByte == 100);
    const auto free = WgetClient::kMaxMemoryBodyBytes;
    const char* stacked =
        "The response body grows more than 100-fold when decoded (Content-Encoding: gzip, gzip, "
        "gzip).";
    CheckBounds({
        {"kMaxDecodedBytesPerWireByte", true, "zeros", "gzip.gzip.gzip", free, nullptr},
        {"kMaxDecodedBytesPerWireByte", false, "zeros", "gzip.gzip.gzip", free, nullptr},
        {"kMaxDecodedBytesPerWireByte", true, "zeros", "gzip.gzip.gzip", free + 1, stacked},
        {"kMaxDecodedBytesPerWireByte", true, "zeros", "gzip.gzip.gzip",
         WgetClient::kMaxFileBodyBytes, stacked},
        {"kMaxDecodedBytesPerWireByte", true, "zeros", "gzip", WgetClient::kMaxFileBodyBytes,
         "The response body grows more than 100-fold when decoded (Content-Encoding: gzip)."},
        {"kMaxDecodedBytesPerWireByte", true, "letters", "gzip", free + kMiB, nullptr},
    });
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
        EXPECT_EQ(result->Refusal(),
                  "The response body arrived too slowly: less than 1 KiB in 1 second.");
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
