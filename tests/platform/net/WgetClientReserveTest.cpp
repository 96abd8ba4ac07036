/*
 * Tests how WgetClient sets disk room aside when it saves a body of declared length to a file
 * under a byte limit. The fixture's handler streams as many bytes as the URL names, in 64 KiB
 * pieces, and partway through it records in probed_ the allocated size of the temp file named by
 * temp_. The test sets temp_ and resets probed_ before each run, because the handler reads and
 * writes them while Run is still going. It then checks the measure, the final file, the refusal
 * and that the temp file is gone.
 */
#include "platform/net/WgetClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "HttpTestServer.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 4 << 20 is 4 MiB, the size named in the refusal message.
constexpr std::uint64_t kLimit = std::uint64_t{4} << 20;
constexpr std::size_t kPiece = 64 * 1024;
constexpr const char* kOldPage = "the page saved before";

// Bytes the file system holds for path; -1 when it cannot be read.
std::int64_t AllocatedBytes(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    // On Linux st_blocks counts 512-byte units, whatever the file system's block size.
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

// Waits until the temporary file holds at least bytes; false after 10 s.
bool WaitForSize(const fs::path& path, std::uint64_t bytes) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    // Polls every 5 ms; an error, such as the file not existing yet, just means another try.
    for (std::error_code ec; Clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
        const auto size = fs::file_size(path, ec);
        if (!ec && size >= bytes) return true;
    }
    return false;
}

// A page file whose declared length the client's limit allows sets its room
// on disk aside before it is written; one whose declared length passes the
// limit gets none (it will be refused), so a hostile length never takes disk
// space the body may not fill. The probe looks at the temporary file once
// the first buffer of the body is on disk.
class WgetClientReserve : public qv::test::HttpTest {
  protected:
    void SetUp() override {
        const fs::path probe = dir / "probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        // FALLOC_FL_KEEP_SIZE reserves blocks without changing the file's length; errno is saved
        // first because close may overwrite it.
        const bool reserves = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0;
        const int error = errno;
        ::close(fd);
        fs::remove(probe);
        if (!reserves) {
            GTEST_SKIP() << "the temp folder's file system sets no room aside: "
                         << std::strerror(error);
        }
        server.Server().Get(
            R"(/declared/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
                // The digits in the path become the Content-Length the client sees.
                const std::uint64_t length = std::stoull(req.matches[1]);
                res.set_content_provider(
                    length, "application/pdf",
                    [this, length](std::size_t, std::size_t, httplib::DataSink& sink) {
                        const std::string piece(kPiece, 'x');
                        std::uint64_t sent = 0;
                        while (sent < length) {
                            const auto take = static_cast<std::size_t>(
                                std::min<std::uint64_t>(piece.size(), length - sent));
                            if (!sink.write(piece.data(), take)) return false;
                            sent += take;
                            // The probe runs once, after a full client buffer plus one more piece
                            // has been sent, so the client should have written its first buffer to
                            // the temp file.
                            if (sent == WgetClient::BufferSize + kPiece) {
                                probed_ = WaitForSize(temp_, WgetClient::BufferSize)
                                              ? AllocatedBytes(temp_)
                                              : -1;
                            }
                        }
                        return true;
                    });
            });
        server.Start();
    }

    fs::path temp_;
    // -2 means the probe never ran; -1 means it ran but the temp file did not grow within 10 s or
    // stat failed.
    std::int64_t probed_ = -2;
};

TEST_F(WgetClientReserve, RoomForADeclaredLengthOnlyWithinTheLimit) {
    struct Case {
        const char* name;
        std::uint64_t declared;
        bool reserved;
        const char* refusal;
    };
    const Case cases[] = {
        {"declared length at the client's limit", kLimit, true, nullptr},
        {"one byte past the limit", kLimit + 1, false, "The response body is larger than 4 MiB."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir.Write("ABC_20240105001.pdf", kOldPage);
        temp_ = target.string() + ".temp";
        probed_ = -2;
        WgetClient client;
        client.SetMaxBodyBytes(kLimit);
        auto result = client.Run(server.Url("/declared/" + std::to_string(c.declared)),
                                 std::nullopt, std::nullopt, target.string());
        ASSERT_GE(probed_, 0) << "the first buffer of the body never reached the disk";
        if (c.reserved) {
            EXPECT_GE(probed_, static_cast<std::int64_t>(c.declared))
                << "no room set aside for a length within the limit";
            EXPECT_TRUE(result.IsSuccess()) << result.ErrorMessage().value_or("");
            EXPECT_EQ(ReadFile(target), std::string(c.declared, 'x'));
            // Comparing whole 4096-byte blocks, 4 MiB is 1024 blocks, so the saved file may keep
            // no reservation past its body.
            EXPECT_EQ(AllocatedBytes(target) / 4096, static_cast<std::int64_t>(c.declared) / 4096)
                << "room left over past the body";
        } else {
            // Less than 2 MiB allocated means the probe saw only what had been written, not room
            // for the 4 MiB plus one declared.
            EXPECT_LT(probed_, static_cast<std::int64_t>(kLimit / 2))
                << "room set aside for a length past the limit";
            EXPECT_EQ(result.Refusal(), c.refusal);
            // On refusal the page saved before stays in place.
            EXPECT_EQ(ReadFile(target), kOldPage);
        }
        EXPECT_FALSE(fs::exists(temp_));
    }
}

}  // namespace
}  // namespace qv::platform
