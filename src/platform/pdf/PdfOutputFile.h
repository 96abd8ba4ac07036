#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "platform/storage/FileWriterLock.h"

namespace qv::platform {

// A file created new (never over an existing one) for a PDF writer to fill.
// It is removed again unless Commit succeeds, so a failed or interrupted
// write leaves nothing behind under a name anyone reads. While it is being
// written it carries a writer's lock, which tells it from the leftover of a
// writer that was killed.
class PdfOutputFile {
  public:
    // Throws std::system_error when the file exists or cannot be created.
    explicit PdfOutputFile(std::filesystem::path path);
    // A new file with a random name in the folder of target, for writing
    // target's content before it is moved into place.
    static PdfOutputFile CreateBeside(const std::filesystem::path& target);
    // Removes the files CreateBeside made for target that no live writer
    // holds: what a killed or crashed program left behind. Never throws.
    static void RemoveLeftoversOf(const std::filesystem::path& target) noexcept;

    ~PdfOutputFile();
    PdfOutputFile(PdfOutputFile&& other) noexcept;
    PdfOutputFile(const PdfOutputFile&) = delete;
    PdfOutputFile& operator=(const PdfOutputFile&) = delete;
    PdfOutputFile& operator=(PdfOutputFile&&) = delete;

    FILE* Stream() const noexcept { return file_; }
    const std::filesystem::path& Path() const noexcept { return path_; }

    // Cuts the file to size bytes (what a writer left past its end);
    // throws std::system_error when that fails.
    void Truncate(std::uint64_t size);
    // Flushes, syncs to disk and closes; throws std::system_error when any
    // of it fails (a full disk shows here at the latest). The file stays.
    void Commit();
    // Commits, then renames the file over target in one step.
    void CommitAs(const std::filesystem::path& target);

  private:
    std::filesystem::path path_;
    FILE* file_ = nullptr;
    FileWriterLock lock_;  // released last, once the file is in place or removed
    bool keep_ = false;
};

}  // namespace qv::platform
