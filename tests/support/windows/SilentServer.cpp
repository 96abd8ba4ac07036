/*
 * Runs a loopback TCP listener on a system-chosen port, whose thread accepts connections and keeps
 * them open without reading or writing. The destructor closes the listener, which ends the blocked
 * accept, then joins the thread before closing the accepted sockets. Until that join, only the
 * thread touches the connection list.
 */
#include "support/SilentServer.h"

#include <winsock2.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace qv::test {

struct SilentServer::Sockets {
    SOCKET listener = INVALID_SOCKET;
    std::vector<SOCKET> connections;
    std::thread thread;

    // Closing the listener ends the blocked accept.
    void Serve() {
        for (;;) {
            SOCKET s = ::accept(listener, nullptr, nullptr);
            if (s == INVALID_SOCKET) return;
            connections.push_back(s);
        }
    }
};

SilentServer::SilentServer() : sockets_(std::make_unique<Sockets>()) {
    WSADATA data;
    // Each instance starts Winsock here and stops it again in its destructor.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("silent server: Winsock");
    Sockets& s = *sockets_;
    s.listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address asks for port 0, so the system picks one, which getsockname reads back.
    int len = sizeof addr;
    if (s.listener == INVALID_SOCKET ||
        ::bind(s.listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(s.listener, 64) != 0 ||
        ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("silent server: bind");
    }
    port_ = ntohs(addr.sin_port);
    s.thread = std::thread([&s] { s.Serve(); });
}

SilentServer::~SilentServer() {
    Sockets& s = *sockets_;
    ::closesocket(s.listener);
    s.thread.join();
    for (SOCKET c : s.connections) ::closesocket(c);
    WSACleanup();
}

}  // namespace qv::test
