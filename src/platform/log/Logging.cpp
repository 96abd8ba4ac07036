/*
 * Appends and counts lines of the download log. AppendDownloadLog normalises status and code,
 * stamps local time through FormatLogLine and passes the line to AppendLineWithProcessLock. That
 * function serialises this process's writers with a mutex and other processes with LockedFile's
 * exclusive lock, retrying some I/O errors. CountLog opens the file under a shared lock, reads it
 * with LineReader, splits each line on tabs and counts lines whose status, code and date prefix
 * match. Each public entry catches all exceptions.
 */
#include "platform/log/Logging.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/PlatformText.h"
#include "base/Text.h"
#include "platform/log/LockedFile.h"

namespace qv::platform {

namespace {

constexpr std::string_view kUnknown = "UNKNOWN";
// LineReader's buffer size; a line longer than this still reads whole, since it is built up across
// chunks.
constexpr std::size_t kReadChunk = 64 * 1024;

std::mutex& SyncRoot() {
    static std::mutex syncRoot;
    return syncRoot;
}

std::string NormaliseField(std::string_view text) {
    // A blank field becomes "UNKNOWN"; every field is trimmed and upper-cased, so " ok " becomes
    // "OK".
    return base::ToUpperInvariant(base::Trim(base::IsBlank(text) ? kUnknown : text));
}

// localtime_r fills a broken-down local time, and its fields are rebuilt into a local_seconds
// value for FormatLogLine.
std::chrono::local_seconds LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    using namespace std::chrono;
    const year_month_day date{year{t.tm_year + 1900}, month{static_cast<unsigned>(t.tm_mon + 1)},
                              day{static_cast<unsigned>(t.tm_mday)}};
    return local_days{date} + hours{t.tm_hour} + minutes{t.tm_min} + seconds{t.tm_sec};
}

// Another process holding the file, a full disk, a device error: worth
// another attempt. Access rights and bad paths are not.
bool IsRetriedIoError(const std::error_code& ec) {
    // Only errno-style categories are matched, because the switch compares raw values that mean
    // something else in other categories.
    if (ec.category() != std::generic_category() && ec.category() != std::system_category()) {
        return false;
    }
    switch (ec.value()) {
        case EAGAIN:
        case EBUSY:
        case ETXTBSY:
        case EIO:
        case ENOSPC:
        case EDQUOT:
        case ENOLCK:
        case EINTR:
            return true;
        default:
            return false;
    }
}

// One attempt. The size is read after the exclusive lock is held, so a failed write cuts the file
// back to exactly where it stood before this line.
std::error_code TryAppend(const std::string& path, std::string_view bytes) {
    std::error_code ec;
    auto file = LockedFile::Open(path, LockedFile::Mode::Append, ec);
    if (ec) return ec;
    auto size = file.Size(ec);
    if (ec) return ec;
    file.WriteDurably(bytes, size, ec);
    return ec;
}

// The line breaks of a text reader: LF, CR LF and a lone CR.
class LineReader {
  public:
    // pos_ and end_ mark the unread part of buffer_; both start at 0, so the first Next call reads
    // a chunk.
    explicit LineReader(LockedFile& file) : file_(file), buffer_(kReadChunk) {}

    // False at the end of the file; a read error is left in ec.
    bool Next(std::string& line, std::error_code& ec) {
        // pendingLine_ lets a last line without a break still be returned once at end of file. For
        // example, "a\nb" gives "a", then "b", then false, while "a\n" gives "a" and then false,
        // with no empty extra line.
        line.clear();
        for (;;) {
            if (pos_ == end_) {
                if (eof_) return std::exchange(pendingLine_, false);
                end_ = file_.Read(buffer_.data(), buffer_.size(), ec);
                pos_ = 0;
                if (ec) return false;
                if (end_ == 0) {
                    eof_ = true;
                    continue;
                }
                // The byte-order mark is looked for only at the start of the first chunk read.
                if (first_) {
                    first_ = false;
                    std::string_view head(buffer_.data(), end_);
                    if (head.starts_with("\xEF\xBB\xBF")) {
                        pos_ = 3;
                        continue;  // the mark may be all the chunk holds
                    }
                }
            }
            char c = buffer_[pos_++];
            // The flag outlives a chunk boundary, so a CR ending one read and an LF starting the
            // next still count as one break.
            if (skipLf_) {
                skipLf_ = false;
                if (c == '\n') continue;
            }
            if (c == '\n' || c == '\r') {
                skipLf_ = c == '\r';
                pendingLine_ = false;
                return true;
            }
            line.push_back(c);
            pendingLine_ = true;
        }
    }

  private:
    LockedFile& file_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool first_ = true;
    bool skipLf_ = false;
    bool pendingLine_ = false;
};

// Every tab ends a field, so "a\t\tb" gives "a", "", "b", and a line with no tab gives one field.
// The views point into line and last only as long as it does.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

}  // namespace

// floor<days> splits the timestamp into its day and time of day. The fields are joined by tabs in
// the order time, status, code, edition date, which CountLog reads back as fields 0 to 3.
std::string Logging::FormatLogLine(std::chrono::local_seconds timestamp, std::string_view status,
                                   std::string_view prodCodeUpper, base::CalendarDate publishDate) {
    using namespace std::chrono;
    auto day = floor<days>(timestamp);
    hh_mm_ss time{timestamp - day};
    std::string line = base::FormatIsoDate(year_month_day{day});
    line += ' ';
    line += base::FormatInteger(time.hours().count(), 2) + ":" +
            base::FormatInteger(time.minutes().count(), 2) + ":" +
            base::FormatInteger(time.seconds().count(), 2);
    line += '\t';
    line += status;
    line += '\t';
    line += prodCodeUpper;
    line += '\t';
    line += base::FormatIsoDate(publishDate);
    return line;
}

void Logging::AppendDownloadLog(std::string_view prodCodeUpper, std::string_view status,
                                base::CalendarDate publishDate, std::string_view logPath) noexcept {
    if (base::IsBlank(logPath)) return;
    try {
        // Both fields are normalised here because FormatLogLine writes them as given.
        auto line = FormatLogLine(LocalNow(), NormaliseField(status), NormaliseField(prodCodeUpper),
                                  publishDate);
        AppendLineWithProcessLock(logPath, line);
    } catch (...) {
        // The log is best effort: a line that cannot be made is dropped.
    }
}

void Logging::AppendLineWithProcessLock(std::string_view path, std::string_view line) noexcept {
    try {
        // An invalid path: a NUL would cut it short onto another folder.
        if (path.find('\0') != std::string_view::npos) return;
        const std::string filePath(path);
        std::error_code ec;
        auto folder = std::filesystem::path(filePath).parent_path();
        // A failure to create the folder is ignored; the open that follows reports it.
        if (!folder.empty()) std::filesystem::create_directories(folder, ec);

        std::string bytes = base::ToValidUtf8(line);
        bytes += base::PlatformText::LineBreak();

        // The mutex is held across every attempt and sleep. On POSIX the file lock also excludes
        // other descriptors of this process, so without the mutex a second thread would fail as
        // busy instead of waiting.
        std::lock_guard lock(SyncRoot());
        for (int attempt = 1; attempt <= MaxWriteAttempts; ++attempt) {
            ec = TryAppend(filePath, bytes);
            // The loop stops on success, on an error that is not retried, or on the last attempt,
            // so with 3 attempts there are at most two 50 ms sleeps.
            if (!ec || !IsRetriedIoError(ec) || attempt == MaxWriteAttempts) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(RetryDelayMilliseconds));
        }
    } catch (...) {
        // Giving up leaves no trace.
    }
}

int Logging::CountLog(std::string_view prodCodeUpper, base::CalendarDate logDate,
                      std::string_view status, std::string_view logPath) noexcept {
    try {
        if (base::IsBlank(prodCodeUpper) || base::IsBlank(logPath)) return 0;
        const std::string filePath(logPath);
        std::error_code ec;
        // A missing log counts 0 and is not created.
        if (!std::filesystem::is_regular_file(filePath, ec)) return 0;

        const auto code = base::ToUpperInvariant(base::Trim(prodCodeUpper));
        const auto day = base::FormatIsoDate(logDate);
        const bool filterStatus = !base::IsBlank(status);
        const auto wantedStatus = filterStatus ? base::ToUpperInvariant(base::Trim(status)) : "";

        // A shared lock: a writer busy with a line makes the count fail
        // rather than see half of it.
        auto file = LockedFile::Open(filePath, LockedFile::Mode::Read, ec);
        if (ec) return 0;
        LineReader reader(file);
        std::string line;
        int count = 0;
        while (reader.Next(line, ec)) {
            if (base::IsBlank(line)) continue;
            auto fields = SplitTabs(line);
            // Lines with fewer than four fields are skipped; extra fields are allowed.
            if (fields.size() < 4) continue;
            if (filterStatus && base::ToUpperInvariant(base::Trim(fields[1])) != wantedStatus) {
                continue;
            }
            if (!base::EqualsIgnoreCase(base::ToUpperInvariant(base::Trim(fields[2])), code)) {
                continue;
            }
            auto written = base::Trim(fields[0]);
            // At most the first ten characters of the time field are compared with the formatted
            // logDate, which is the date part of the stamp FormatLogLine writes.
            if (written.substr(0, std::min<std::size_t>(written.size(), 10)) != day) continue;
            ++count;
        }
        // A read error part way through gives 0 rather than a partial count.
        return ec ? 0 : count;
    } catch (...) {
        return 0;
    }
}

}  // namespace qv::platform
