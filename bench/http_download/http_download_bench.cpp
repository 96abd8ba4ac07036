// WgetClient in file mode as a whole process, and its time limit, for
// bench/http_download/run. Modes:
//   files <base-url> <count> <out-dir>   fetch <base-url>/f<i>.bin, i = 1..count, with one client
//   one <url> <out-file>                 fetch one body
//   timeout <trials>                     how late the header time limit fires against a
//                                        server that never answers; prints one line of
//                                        "key=value" pairs
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/WgetClient.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

bool Fetch(qv::platform::WgetClient& client, const std::string& url, const std::string& out) {
    auto result = client.Run(url, std::nullopt, std::nullopt, out);
    if (!result.IsSuccess()) {
        std::fprintf(stderr, "%s: %s\n", url.c_str(), result.ErrorMessage().value_or("?").c_str());
    }
    return result.IsSuccess();
}

int Files(const std::string& base, int count, const std::string& outDir) {
    qv::platform::WgetClient client;
    for (int i = 1; i <= count; ++i) {
        std::string name = "/f" + std::to_string(i) + ".bin";
        if (!Fetch(client, base + name, outDir + name)) return 1;
    }
    return 0;
}

int One(const std::string& url, const std::string& out) {
    qv::platform::WgetClient client;
    return Fetch(client, url, out) ? 0 : 1;
}

// Accepts connections and never answers.
class Silent {
  public:
    Silent() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            std::perror("listen");
            std::exit(1);
        }
        port_ = ntohs(addr.sin_port);
    }
    ~Silent() { ::close(fd_); }
    int Port() const { return port_; }

  private:
    int fd_;
    int port_;
};

int Timeout(int trials) {
    // The backlog holds the connections; nothing ever reads or answers them.
    Silent silent;
    std::string url = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/";
    double worst = 0;
    double sum = 0;
    for (int i = 0; i < trials; ++i) {
        qv::platform::WgetClient client(1);
        auto start = Clock::now();
        auto result = client.Run(url);
        double lateMs = Seconds(Clock::now() - start) * 1000.0 - 1000.0;
        if (result.ErrorMessage().value_or("").rfind("Request timeout", 0) != 0) {
            std::fprintf(stderr, "unexpected outcome: %s\n",
                         result.ErrorMessage().value_or("success").c_str());
            return 1;
        }
        worst = std::max(worst, lateMs);
        sum += lateMs;
    }
    std::printf("late_ms_mean=%.1f late_ms_max=%.1f\n", sum / trials, worst);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "files") return Files(args[1], std::stoi(args[2]), args[3]);
    if (args.size() == 3 && args[0] == "one") return One(args[1], args[2]);
    if (args.size() == 2 && args[0] == "timeout") return Timeout(std::stoi(args[1]));
    std::fprintf(stderr,
                 "usage: %s files <base-url> <count> <out-dir> | one <url> <out-file> | "
                 "timeout <trials>\n",
                 argv[0]);
    return 2;
}
