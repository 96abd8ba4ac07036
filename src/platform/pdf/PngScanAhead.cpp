/*
 * Runs PngDataScan::Scan for upcoming page files on worker threads and hands each result, or the
 * PageFileRefusal it threw, to the merge when it asks for that page. All state sits in entries_
 * under one mutex, and every change is announced on changed_. An entry goes from Waiting to
 * Running to Done, and becomes Taken once the merge takes it, passes it, or claims it before a
 * worker starts. Reach moves reached_ forward, and workers start entries only within ahead_ of it.
 * Scan waits for a Running entry and otherwise scans directly.
 */
#include "platform/pdf/PngScanAhead.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/pdf/PageFileReader.h"
#include "platform/pdf/PageFileRefusal.h"
#include "platform/pdf/PngImageReader.h"

namespace qv::platform {

PngScanAhead::PngScanAhead(std::vector<std::filesystem::path> files) {
    entries_.reserve(files.size());
    std::size_t pngs = 0;
    for (auto& file : files) {
        if (!file.empty()) ++pngs;
        entries_.emplace_back().file = std::move(file);
    }
    // One page or none leaves nothing to do meanwhile.
    if (pngs < 2) return;
    // hardware_concurrency returns 0 when it cannot tell; the max keeps at least one thread.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min({kMaxThreads, cores, pngs});
    // The window is set to the threads asked for, even if fewer start below.
    ahead_ = threads;
    for (std::size_t i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;  // fewer threads; the merge checks the rest itself
        }
    }
}

PngScanAhead::~PngScanAhead() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void PngScanAhead::Reach(std::size_t index) {
    {
        std::lock_guard lock(mutex_);
        // What was checked of the pages passed is not needed any more.
        for (std::size_t i = reached_; i < std::min(index, entries_.size()); ++i) {
            // Waiting and Running entries below index are left as they are: Work never starts one
            // below reached_, and drops a Running one's result when it finishes.
            if (entries_[i].state != State::Done) continue;
            entries_[i].result.reset();
            entries_[i].refusal = nullptr;
            entries_[i].state = State::Taken;
        }
        reached_ = std::max(reached_, index);
    }
    changed_.notify_all();
}

PngDataScan::Result PngScanAhead::Scan(PageFileStream& file, std::uint64_t rawBytes,
                                       std::uint64_t stride) {
    std::unique_lock lock(mutex_);
    // Only the entry at reached_ is served, matched by path; a call for any other file scans
    // directly.
    if (reached_ < entries_.size() && entries_[reached_].file == file.Path()) {
        auto& entry = entries_[reached_];
        // Claiming a Waiting entry keeps any worker from starting it; the wait then returns at
        // once and the scan is made here.
        if (entry.state == State::Waiting) entry.state = State::Taken;
        changed_.wait(lock, [&] { return entry.state != State::Running; });
        if (entry.state == State::Done) {
            entry.state = State::Taken;
            // A check made with other arguments is thrown away, so the answer is what a scan made
            // now would give.
            if (entry.result && entry.rawBytes == rawBytes && entry.stride == stride) {
                auto result = std::move(*entry.result);
                entry.result.reset();
                return result;
            }
            if (entry.refusal && entry.rawBytes == rawBytes && entry.stride == stride)
                std::rethrow_exception(std::exchange(entry.refusal, nullptr));
            entry.result.reset();
            entry.refusal = nullptr;
        }
    }
    lock.unlock();
    // Made outside the lock, so workers and Reach are not held up.
    return PngDataScan::Scan(file, rawBytes, stride);
}

// Blocks until every running check has finished; while paused_ is nonzero, HasWork stays false and
// none starts.
PngScanAhead::Pause::Pause(PngScanAhead& ahead) : ahead_(ahead) {
    std::unique_lock lock(ahead_.mutex_);
    ++ahead_.paused_;
    ahead_.changed_.wait(lock, [&] { return ahead_.running_ == 0; });
}

PngScanAhead::Pause::~Pause() {
    {
        std::lock_guard lock(ahead_.mutex_);
        --ahead_.paused_;
    }
    ahead_.changed_.notify_all();
}

bool PngScanAhead::HasWork() const noexcept {
    // Example: with reached_ 3 and ahead_ 4, workers may start entries up to index 7.
    return paused_ == 0 && next_ < entries_.size() && next_ <= reached_ + ahead_;
}

void PngScanAhead::Work() {
    // The data are read once, in order: a small window serves as well.
    auto reader = std::make_shared<PageFileReader>(kWindowBytes);
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] { return stopping_ || HasWork(); });
        if (stopping_) return;
        // Entries that Reach passed before any worker looked at them are skipped.
        const std::size_t index = std::max(next_, reached_);
        next_ = index + 1;
        auto& entry = entries_[index];
        if (entry.state != State::Waiting || entry.file.empty()) continue;
        entry.state = State::Running;
        ++running_;
        // Unlocked while checking, so Scan, Reach and the other workers go on meanwhile.
        lock.unlock();
        std::optional<PngDataScan::Result> result;
        std::exception_ptr refusal;
        std::uint64_t rawBytes = 0, stride = 0;
        try {
            std::error_code ec;
            const auto size = std::filesystem::file_size(entry.file, ec);
            if (!ec) {
                PageFileStream stream(entry.file, size, reader);
                if (auto plan = PngImageReader::PlanScan(stream)) {
                    rawBytes = plan->rawBytes;
                    stride = plan->stride;
                    try {
                        result = PngDataScan::Scan(stream, rawBytes, stride);
                    } catch (const PageFileRefusal&) {
                        refusal = std::current_exception();
                    }
                }
            }
        } catch (...) {
            // Not checked ahead: the merge checks it itself and sees why.
            result.reset();
            refusal = nullptr;
        }
        // The reader is closed after each page, before the thread waits again.
        reader->Close();
        lock.lock();
        entry.result = std::move(result);
        entry.refusal = refusal;
        entry.rawBytes = rawBytes;
        entry.stride = stride;
        entry.state = State::Done;
        // A page passed while it was checked.
        if (index < reached_) {
            entry.result.reset();
            entry.refusal = nullptr;
            entry.state = State::Taken;
        }
        --running_;
        changed_.notify_all();
    }
}

}  // namespace qv::platform
