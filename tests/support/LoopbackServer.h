#pragma once

#include <httplib.h>
// On Windows httplib brings <windows.h>, whose EncryptFile and DecryptFile
// macros would rename the file cipher's operations in the tests.
#undef EncryptFile
#undef DecryptFile

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qv::test {

// An HTTP or HTTPS server on 127.0.0.1 and a free port, for tests. Register
// handlers on Server() before Start(); the destructor stops it, releasing
// handlers that wait in WaitForStop first.
class LoopbackServer {
  public:
    struct Request {
        std::string method;
        std::string path;
        httplib::Headers headers;
    };

    // How long the server waits for a request before it gives up on the
    // connection: far longer than any test's client takes.
    static constexpr int kReadTimeoutSeconds = 60;

    LoopbackServer();
    // Serves through server, an httplib::SSLServer when tls (HTTPS servers
    // are made by HttpsLoopbackServer).
    LoopbackServer(std::unique_ptr<httplib::Server> server, bool tls);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& Server() noexcept { return *server_; }
    void Start();

    int Port() const noexcept { return port_; }
    // "http://127.0.0.1:<port>" (or https).
    std::string BaseUrl() const;
    // BaseUrl() followed by path, which starts with "/".
    std::string Url(std::string_view path) const;

    // For handlers that must hang: blocks until the server stops or max has
    // passed; true when the server is stopping.
    bool WaitForStop(std::chrono::milliseconds max);

    // Requests received so far (method, path, headers), in arrival order.
    std::vector<Request> Requests() const;
    std::size_t RequestCount(std::string_view path) const;

  private:
    void Record();

    bool tls_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::vector<Request> requests_;
};

}  // namespace qv::test
