#include "support/LoopbackServer.h"

#include <stdexcept>

namespace qv::test {

LoopbackServer::LoopbackServer() : LoopbackServer(std::make_unique<httplib::Server>(), false) {}

LoopbackServer::LoopbackServer(std::unique_ptr<httplib::Server> server, bool tls)
    : tls_(tls), server_(std::move(server)) {
    if (!server_->is_valid()) throw std::runtime_error("the test server could not start");
    // httplib gives a client 5 s to send its request (and, with TLS, its side
    // of the handshake): a program under test on a loaded machine can take
    // longer, and the test would fail on the server's clock instead of the
    // program's.
    server_->set_read_timeout(kReadTimeoutSeconds, 0);
    Record();
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void LoopbackServer::Record() {
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(mutex_);
        requests_.push_back({req.method, req.path, req.headers});
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

void LoopbackServer::Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the test server could not bind to loopback");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the loop runs would be lost, so wait for it.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LoopbackServer::BaseUrl() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string LoopbackServer::Url(std::string_view path) const {
    return BaseUrl() + std::string(path);
}

bool LoopbackServer::WaitForStop(std::chrono::milliseconds max) {
    std::unique_lock lock(mutex_);
    return stopping_.wait_for(lock, max, [this] { return stopped_; });
}

std::vector<LoopbackServer::Request> LoopbackServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t LoopbackServer::RequestCount(std::string_view path) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& r : requests_) n += r.path == path ? 1 : 0;
    return n;
}

}  // namespace qv::test
