#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "support/HttpsLoopbackServer.h"

namespace qv::cli::test {

// What the console receives from calls made on a console of their own, and
// the calls' result. On Linux they run in a forked child on a
// pseudo-terminal, so colours arrive as escape sequences; on Windows they
// run here with the console on pipes, which carry no colours.
std::pair<std::string, int> OnTestConsole(const std::function<int()>& calls);

// The escape sequence as the test console receives it: itself on Linux,
// nothing on Windows.
std::string Shown(std::string_view escape);

// The update endpoint: handlers on server answering the update document
// and the published file. On Linux it serves from a process of its own, as
// the console's child is forked from this one and a fork taken while server
// threads run here can leave the child waiting for a lock one of them held
// (the sanitizer's allocator among them).
class UpdateEndpoint {
  public:
    UpdateEndpoint(qv::test::HttpsLoopbackServer& server, const std::string& published);
    ~UpdateEndpoint();
    UpdateEndpoint(const UpdateEndpoint&) = delete;
    UpdateEndpoint& operator=(const UpdateEndpoint&) = delete;

    int Port() const noexcept { return port_; }

  private:
    int pid_ = -1;
    int port_ = 0;
};

// Registers the endpoint's two answers on server.
void ServeUpdate(qv::test::HttpsLoopbackServer& server, const std::string& published);

}  // namespace qv::cli::test
