/*
 * Serves a body that is already brotli-encoded under "Content-Encoding: br" and fetches it once
 * into memory and once into a file. Both results must decode to the original text, and every
 * request must name br in Accept-Encoding.
 */
#include "platform/net/WgetClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "HttpTestServer.h"
#include "support/BrotliEncode.h"

namespace qv::platform {
namespace {

using ::testing::HasSubstr;

using WgetClientBrotli = qv::test::HttpTest;

TEST_F(WgetClientBrotli, IsAnnouncedAndDecodedInBothModes) {
    std::string plain;
    // The 2000 lines each end in a multi-byte UTF-8 sequence, so the decoded text must match byte
    // for byte, not only as ASCII.
    for (int i = 0; i < 2000; ++i) plain += "line " + std::to_string(i) + " \xE2\x82\xAC\n";
    const std::string encoded = qv::test::BrotliEncode(plain);
    // Sent as an opaque type so the server does not compress again.
    server.Server().Get("/br", [&encoded](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "br");
        res.set_content(encoded, "application/octet-stream");
    });
    server.Start();
    WgetClient client;
    auto memory = client.Run(server.Url("/br"));
    ASSERT_TRUE(memory.IsSuccess()) << memory.ErrorMessage().value_or("");
    EXPECT_EQ(memory.BodyText(), plain);
    auto path = dir / "br.txt";
    auto file = client.Run(server.Url("/br"), std::nullopt, std::nullopt, path.string());
    ASSERT_TRUE(file.IsSuccess()) << file.ErrorMessage().value_or("");
    EXPECT_EQ(ReadFile(path), plain);
    // This covers both recorded requests, the memory fetch and the file fetch.
    for (const auto& request : server.Requests()) {
        auto accepted = request.headers.find("Accept-Encoding");
        ASSERT_NE(accepted, request.headers.end());
        EXPECT_THAT(accepted->second, HasSubstr("br"));
    }
}

}  // namespace
}  // namespace qv::platform
