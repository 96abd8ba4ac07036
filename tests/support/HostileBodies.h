#pragma once

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "support/LoopbackServer.h"
#include "support/StreamingEncoder.h"

namespace qv::test {

// Response bodies of a publisher that misbehaves, for loopback servers.

// decodedSize zero bytes in the content coding ("" for none), encoded as
// they are sent: a few megabytes on the wire may decode to gigabytes. Sent
// as an opaque type, so the server does not compress again; sending stops
// when the client goes away.
inline void SetZeroBody(httplib::Response& res, const std::string& coding,
                        std::uint64_t decodedSize) {
    static constexpr std::uint64_t kPiece = 1 << 20;
    auto encoder = std::make_shared<StreamingEncoder>(coding);
    auto left = std::make_shared<std::uint64_t>(decodedSize);
    if (!coding.empty()) res.set_header("Content-Encoding", coding);
    res.set_chunked_content_provider(
        "application/octet-stream", [encoder, left](std::size_t, httplib::DataSink& sink) {
            static const std::string zeros(kPiece, '\0');
            std::uint64_t take = std::min(*left, kPiece);
            *left -= take;
            std::string encoded =
                encoder->Encode(std::string_view(zeros).substr(0, take), *left == 0);
            if (!encoded.empty() && !sink.write(encoded.data(), encoded.size())) return false;
            if (*left == 0) sink.done();
            return true;
        });
}

// A body that never ends: one byte each interval, until the client goes away
// or the server stops. Server is a LoopbackServer or an HttpsLoopbackServer.
template <class Server>
void SetDrippingBody(httplib::Response& res, Server& server, std::chrono::milliseconds interval) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [&server, interval](std::size_t, httplib::DataSink& sink) {
                                         if (server.WaitForStop(interval)) return false;
                                         return sink.write(" ", 1);
                                     });
}

}  // namespace qv::test
