/*
 * Serves the prepared files over HTTP on a loopback port that the kernel picks, since the port is
 * left at zero and read back with getsockname. The constructor binds and listens, then starts one
 * thread running Serve. Serve polls the listener every 50 ms so it sees stopping_, takes one
 * connection at a time and hands it to Answer. Answer reads the request head, looks up the target
 * of the request line in files_, and sends a head built from that File's fields followed by the
 * file in 64 KiB reads.
 */
#include "LoopbackPublisher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace qv::bench {

namespace {

constexpr std::size_t kMaxRequestBytes = 64 * 1024;
constexpr std::size_t kChunkBytes = 64 * 1024;

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a vanished client into a
// failed send rather than SIGPIPE, and any failure or zero return gives false.
bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

LoopbackPublisher::LoopbackPublisher(std::map<std::string, File> files) : files_(std::move(files)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener_);
        throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

LoopbackPublisher::~LoopbackPublisher() {
    // The flag is set first and then the thread joined: Serve sees the flag within one 50 ms poll,
    // and the listener closes only once the thread is done with it.
    stopping_ = true;
    thread_.join();
    close(listener_);
}

std::string LoopbackPublisher::Base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void LoopbackPublisher::Serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 50) <= 0) continue;
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) continue;
        const int on = 1;
        setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Answer(connection);
        close(connection);
    }
}

void LoopbackPublisher::Answer(int connection) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        // A head past 64 KiB with no blank line yet, or a closed connection, gets no answer.
        if (request.size() > kMaxRequestBytes) return;
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    // "GET /path HTTP/1.1"
    const std::size_t from = request.find(' ');
    // The target lies between the first two spaces; a line without two spaces gives the empty
    // target.
    const std::size_t to = request.find(' ', from + 1);
    const std::string target = from == std::string::npos || to == std::string::npos
                                   ? ""
                                   : request.substr(from + 1, to - from - 1);

    const auto file = files_.find(target);
    std::ifstream in;
    if (file != files_.end()) in.open(file->second.path, std::ios::binary | std::ios::ate);
    if (!in.is_open() || !in) {
        const std::string_view notFound =
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
            "Connection: close\r\n\r\nnot here\n";
        SendAll(connection, notFound.data(), notFound.size());
        return;
    }
    // The file was opened at its end, so tellg gives the size for Content-Length.
    const auto size = static_cast<std::uint64_t>(in.tellg());
    in.seekg(0);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + file->second.contentType +
                       "\r\nContent-Length: " + std::to_string(size) + "\r\n";
    if (file->second.gzip) head += "Content-Encoding: gzip\r\n";
    // The callback gets this response's number before it is counted, so the first found file sees
    // 0.
    if (file->second.headers) head += file->second.headers(responses_);
    ++responses_;
    head += "Connection: close\r\n\r\n";
    if (!SendAll(connection, head.data(), head.size())) return;
    std::vector<char> chunk(kChunkBytes);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        // A client that stops reading (a body over its limit) ends the answer.
        if (got == 0 || !SendAll(connection, chunk.data(), got)) return;
    }
}

}  // namespace qv::bench
