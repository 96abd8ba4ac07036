#pragma once

#include <memory>
#include <string>

namespace qv::test {

// Accepts TCP connections on 127.0.0.1 and never answers: the server of
// time-out tests. Connections are held open until the object goes.
class SilentServer {
  public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int Port() const noexcept { return port_; }
    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    struct Sockets;  // per platform

    std::unique_ptr<Sockets> sockets_;
    int port_ = 0;
};

}  // namespace qv::test
