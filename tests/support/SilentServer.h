#pragma once

#include <string>
#include <thread>
#include <vector>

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
    std::string Url(const std::string& path = "/") const;

  private:
    void Serve();

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::vector<int> connections_;
    std::thread thread_;
};

}  // namespace qv::test
