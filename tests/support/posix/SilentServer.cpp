/*
 * Listens on a kernel-chosen loopback port; a background thread accepts connections and keeps them
 * without reading or writing. The destructor writes to a self-pipe to wake the thread's poll,
 * joins it, then closes every descriptor. connections is touched only by the thread until the
 * join.
 */
#include "support/SilentServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace qv::test {

struct SilentServer::Sockets {
    int listener = -1;
    int wake[2] = {-1, -1};
    std::vector<int> connections;
    std::thread thread;

    void Serve() {
        for (;;) {
            pollfd fds[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
            // An infinite timeout; a poll error such as an interrupted call just retries.
            if (::poll(fds, 2, -1) < 0) continue;
            // The wake pipe is checked first, so shutdown wins even while a connection is pending.
            if (fds[1].revents != 0) return;
            if (fds[0].revents & POLLIN) {
                int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) connections.push_back(fd);
            }
        }
    }
};

SilentServer::SilentServer() : sockets_(std::make_unique<Sockets>()) {
    Sockets& s = *sockets_;
    s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.listener < 0 || ::pipe(s.wake) != 0) throw std::runtime_error("silent server: socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The zeroed port asks the kernel for a free one, which getsockname reads back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(s.listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(s.listener, 64) != 0 ||
        ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("silent server: bind");
    }
    port_ = ntohs(addr.sin_port);
    // The lambda holds a reference to the heap Sockets, whose address stays fixed while the
    // unique_ptr owns it.
    s.thread = std::thread([&s] { s.Serve(); });
}

SilentServer::~SilentServer() {
    Sockets& s = *sockets_;
    char byte = 0;
    (void)!::write(s.wake[1], &byte, 1);
    s.thread.join();
    // Accepted connections are closed only after the join, when the thread no longer changes the
    // vector.
    for (int fd : s.connections) ::close(fd);
    ::close(s.listener);
    ::close(s.wake[0]);
    ::close(s.wake[1]);
}

}  // namespace qv::test
