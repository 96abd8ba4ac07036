#pragma once

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/LoopbackServer.h"
#include "support/StreamingEncoder.h"

namespace qv::test {

// Response bodies of a publisher that misbehaves, for loopback servers.

// decodedSize bytes made by fill (zeros without one) in the content coding
// ("" for none; a list such as "gzip, gzip" stacks codings, the first
// applied first), encoded as they are sent: a few megabytes on the wire may
// decode to gigabytes. Sent as an opaque type, so the server does not
// compress again; sending stops when the client goes away. fill(offset, out)
// writes out.size() bytes of the body from offset on.
inline void SetZeroBody(httplib::Response& res, const std::string& coding,
                        std::uint64_t decodedSize,
                        std::function<void(std::uint64_t, std::string&)> fill = {}) {
    static constexpr std::uint64_t kPiece = 1 << 20;
    auto encoders = std::make_shared<std::vector<std::unique_ptr<StreamingEncoder>>>();
    for (std::size_t start = 0; start < coding.size();) {
        std::size_t comma = std::min(coding.find(',', start), coding.size());
        std::string one = coding.substr(start, comma - start);
        one.erase(0, one.find_first_not_of(' '));
        encoders->push_back(std::make_unique<StreamingEncoder>(one));
        start = comma + 1;
    }
    auto sent = std::make_shared<std::uint64_t>(0);
    if (!coding.empty()) res.set_header("Content-Encoding", coding);
    res.set_chunked_content_provider(
        "application/octet-stream",
        [encoders, sent, decodedSize, fill](std::size_t, httplib::DataSink& sink) {
            std::string piece(std::min(decodedSize - *sent, kPiece), '\0');
            if (fill) fill(*sent, piece);
            *sent += piece.size();
            const bool last = *sent == decodedSize;
            for (auto& encoder : *encoders) piece = encoder->Encode(piece, last);
            if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
            if (last) sink.done();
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
