#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace qv::bench {

// A publisher on loopback that serves prepared files, one connection at a
// time, each response closing its connection. A file is streamed from disk
// in small pieces, so that serving it adds next to nothing to the peak
// memory of the process measured beside it. Unknown paths answer 404.
class LoopbackPublisher {
  public:
    struct File {
        std::filesystem::path path;
        std::string contentType;
        bool gzip = false;  // the file holds the body gzip-coded
        // Further header lines, each ending in CRLF, given the number of
        // the response (from 0); none when empty.
        std::function<std::string(std::uint64_t)> headers;
    };

    explicit LoopbackPublisher(std::map<std::string, File> files);
    ~LoopbackPublisher();
    LoopbackPublisher(const LoopbackPublisher&) = delete;
    LoopbackPublisher& operator=(const LoopbackPublisher&) = delete;

    // "http://127.0.0.1:port", without a final slash.
    std::string Base() const;

  private:
    void Serve();
    void Answer(int connection);

    std::map<std::string, File> files_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::uint64_t responses_ = 0;  // of files found
    std::thread thread_;
};

}  // namespace qv::bench
