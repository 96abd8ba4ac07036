#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/pdf/PageFileStream.h"
#include "platform/pdf/PngDataScan.h"

namespace qv::platform {

// Checks the compressed data of the PNG page files coming up next on other
// threads while the merge writes the current one: inflating a page's data
// to prove it whole is most of what a PNG page costs, and it needs nothing
// from the pages before. Each check is the one the page's reader would make
// itself, with the same arguments, so the merge's result does not depend on
// whether it was made ahead. A few pages ahead at most, each costing a few
// buffers while checked.
class PngScanAhead {
  public:
    // Threads that check pages: more find no free core on most machines,
    // and the merge writes as fast as about four of them check.
    static constexpr std::size_t kMaxThreads = 4;
    // What each thread reads its page file through.
    static constexpr std::size_t kWindowBytes = std::size_t{8} << 10;

    // files: the page files in the order they are merged; an empty path
    // is one that is not checked ahead.
    explicit PngScanAhead(std::vector<std::filesystem::path> files);
    ~PngScanAhead();
    PngScanAhead(const PngScanAhead&) = delete;
    PngScanAhead& operator=(const PngScanAhead&) = delete;

    // The merge has come to files[index]; the pages before it are done with.
    void Reach(std::size_t index);
    // What PngDataScan::Scan(file, rawBytes, stride) gives for the page
    // reached: the check made ahead when it was made of this file with
    // these arguments, else one made now.
    PngDataScan::Result Scan(PageFileStream& file, std::uint64_t rawBytes, std::uint64_t stride);

    // No check runs while a Pause lives: a process is forked meanwhile,
    // and a thread in the middle of an allocation would leave its locks
    // held in the child.
    class Pause {
      public:
        explicit Pause(PngScanAhead& ahead);
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

      private:
        PngScanAhead& ahead_;
    };

  private:
    enum class State { Waiting, Running, Done, Taken };
    struct Entry {
        std::filesystem::path file;
        State state = State::Waiting;
        std::uint64_t rawBytes = 0;
        std::uint64_t stride = 0;
        std::optional<PngDataScan::Result> result;
        std::exception_ptr refusal;
    };

    void Work();
    bool HasWork() const noexcept;

    std::vector<Entry> entries_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t reached_ = 0;
    std::size_t next_ = 0;  // the first entry no thread has looked at
    std::size_t running_ = 0;
    std::size_t ahead_ = 0;  // how many pages past the one reached may be checked
    int paused_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace qv::platform
