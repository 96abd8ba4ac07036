/*
 * Serves HTTPS in tests by pairing a plain local LoopbackServer, which holds the handlers, with a
 * helper process reached over a loopback TCP control connection. Start starts the handlers first,
 * reads the helper's control port from the file named by QV_HTTPS_FRONT, sends a "front" request
 * naming the handler port, and reads until the reply ends with "end\n". ReadField and ReadBlock
 * then parse that reply into the HTTPS port and two PEM blocks. The control socket belongs to Tls
 * and is closed when Tls is destroyed.
 */
#include "support/HttpsLoopbackServer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace qv::test {
namespace {

// The front's reply is two certificates and a few short lines.
constexpr std::size_t kMaxFrontReplyBytes = 64 * 1024;

// The CTest fixture names the file that holds the helper's control port.
int ControlPort() {
    const char* state = std::getenv("QV_HTTPS_FRONT");
    // With the variable unset, the stream opens an empty path and fails, so the read below throws.
    std::ifstream in(state != nullptr ? state : "", std::ios::binary);
    int port = 0;
    // A zero, negative or non-numeric port is rejected, so a file holding "0" throws.
    if (!(in >> port) || port <= 0) {
        throw std::runtime_error(
            "no HTTPS front: run this test through ctest, whose fixture starts "
            "tests/support/https_front.py and sets QV_HTTPS_FRONT");
    }
    return port;
}

// Reads "<label> <number>\n" at offset; returns the number, moving offset past the line.
std::size_t ReadField(const std::string& reply, std::size_t& offset, const std::string& label) {
    std::string prefix = label + " ";
    std::size_t end = reply.find('\n', offset);
    // The label and a space must start exactly at offset, and the line must end with a newline;
    // for example "port 4433\n".
    if (reply.compare(offset, prefix.size(), prefix) != 0 || end == std::string::npos) {
        throw std::runtime_error("HTTPS front: unexpected reply");
    }
    std::size_t value = 0;
    const char* first = reply.data() + offset + prefix.size();
    auto [ptr, ec] = std::from_chars(first, reply.data() + end, value);
    // The digits must fill the rest of the line, so "port 44x\n" or "port \n" throws.
    if (ec != std::errc() || ptr != reply.data() + end) {
        throw std::runtime_error("HTTPS front: unexpected reply");
    }
    offset = end + 1;
    return value;
}

// Reads a "<label> <length>\n" line, then exactly that many raw bytes, which may themselves
// contain newlines; "authority 5\nABCDE" yields "ABCDE" and leaves offset just after E.
std::string ReadBlock(const std::string& reply, std::size_t& offset, const std::string& label) {
    std::size_t length = ReadField(reply, offset, label);
    // ReadField leaves offset at most reply.size(), so the subtraction cannot wrap, and comparing
    // against the remaining bytes avoids computing offset + length.
    if (length > reply.size() - offset) throw std::runtime_error("HTTPS front: short reply");
    std::string block = reply.substr(offset, length);
    offset += length;
    return block;
}

}  // namespace

// The control connection to the Linux-side helper: its HTTPS port lives as
// long as this connection does.
struct HttpsLoopbackServer::Tls {
    Names names;
    SOCKET control = INVALID_SOCKET;

    ~Tls() {
        if (control != INVALID_SOCKET) closesocket(control);
    }
};

HttpsLoopbackServer::HttpsLoopbackServer(Names names)
    : tls_(std::make_unique<Tls>()), handlers_(std::make_unique<LoopbackServer>()) {
    tls_->names = names;
}

// The handler server is reset in the body, so it stops before any member, including the control
// connection, is destroyed.
HttpsLoopbackServer::~HttpsLoopbackServer() {
    handlers_.reset();
}

void HttpsLoopbackServer::Start() {
    handlers_->Start();
    // httplib has started Winsock for its own sockets.
    tls_->control = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u_short>(ControlPort()));
    // The invalid-socket test comes first, so connect is skipped when socket creation failed.
    if (tls_->control == INVALID_SOCKET ||
        ::connect(tls_->control, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        throw std::runtime_error("cannot reach the HTTPS front");
    }
    // With handlers on port 5000 and Names::Loopback, this sends "front 5000 loopback\n".
    std::string request = "front " + std::to_string(handlers_->Port()) +
                          (tls_->names == Names::Loopback ? " loopback\n" : " elsewhere\n");
    // Only one send is made, and a partial count counts as failure.
    if (::send(tls_->control, request.data(), static_cast<int>(request.size()), 0) !=
        static_cast<int>(request.size())) {
        throw std::runtime_error("HTTPS front: cannot send");
    }
    std::string reply;
    char buffer[4096];
    // Reading stops once the reply ends with "end\n" or reaches the cap, which the last recv can
    // overshoot by up to 4096 bytes; a closed connection or an error throws.
    while (reply.size() < kMaxFrontReplyBytes &&
           !(reply.size() >= 4 && reply.compare(reply.size() - 4, 4, "end\n") == 0)) {
        int n = ::recv(tls_->control, buffer, sizeof buffer, 0);
        if (n <= 0) throw std::runtime_error("HTTPS front: no reply");
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t offset = 0;
    // The fields must arrive in this order: port, authority, unrelated; whatever follows, such as
    // the end line, is not read.
    port_ = static_cast<int>(ReadField(reply, offset, "port"));
    authorityPem_ = ReadBlock(reply, offset, "authority");
    unrelatedPem_ = ReadBlock(reply, offset, "unrelated");
}

}  // namespace qv::test
