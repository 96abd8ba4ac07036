/*
 * Serves reads of the one open file through a window that starts where it was last refilled. Reads
 * inside it are copied from memory, and a read starting outside refills it from there. A remainder
 * of at least a window's size goes straight to the file. Asking for another path closes the open
 * file and opens the new one.
 */
#include "platform/pdf/PageFileReader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/PathText.h"

namespace qv::platform {

std::size_t PageFileReader::Read(const std::filesystem::path& path, std::uint64_t offset, char* out,
                                 std::size_t length) {
    // Compared as text: comparing paths goes through their parts.
    if (!file_.is_open() || path.native() != path_.native()) Open(path);
    std::size_t done = 0;
    while (done < length) {
        const std::uint64_t at = offset + done;
        // With a 1 MiB window, 100 bytes at 5,000 refill the window at 5,000. A later read at
        // 5,050 then comes from memory, while 2 MiB at 0 goes straight to the file.
        if (at < windowStart_ || at >= windowStart_ + windowSize_) {
            // A long read bypasses the window; a short one refills it.
            if (length - done >= windowBytes_) {
                auto got = ReadFile(at, out + done, length - done);
                done += got;
                break;
            }
            window_.resize(windowBytes_);
            windowStart_ = at;
            windowSize_ = ReadFile(at, window_.data(), window_.size());
            if (windowSize_ == 0) break;  // the file's end
        }
        const auto from = static_cast<std::size_t>(at - windowStart_);
        // A read crossing the window's end copies what the window holds, then loops to refill it
        // at the next offset.
        const auto n = std::min(length - done, windowSize_ - from);
        std::memcpy(out + done, window_.data() + from, n);
        done += n;
    }
    return done;
}

void PageFileReader::Close() noexcept {
    file_.close();
    file_.clear();
    path_.clear();
    // An empty window means the next file's reads cannot hit bytes left from this one.
    windowSize_ = 0;
}

void PageFileReader::Open(const std::filesystem::path& path) {
    Close();
    file_.open(path, std::ios::binary);
    if (!file_) throw std::runtime_error("cannot open " + base::PathText::Of(path));
    path_ = path;
}

std::size_t PageFileReader::ReadFile(std::uint64_t offset, char* out, std::size_t length) {
    // Clearing undoes the fail and eof state a short read leaves, without which seekg would fail.
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(offset));
    if (!file_) throw std::runtime_error("cannot seek in " + base::PathText::Of(path_));
    file_.read(out, static_cast<std::streamsize>(length));
    // A short read at the end sets failbit, not badbit, so only badbit is an error; gcount gives
    // what arrived.
    if (file_.bad()) throw std::runtime_error("cannot read " + base::PathText::Of(path_));
    return static_cast<std::size_t>(file_.gcount());
}

}  // namespace qv::platform
