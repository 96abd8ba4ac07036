#include "platform/pdf/PdfRepair.h"

#include <sys/stat.h>
#include <unistd.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/Text.h"
#include "platform/pdf/FileNameParts.h"
#include "platform/pdf/PdfOutputFile.h"
#include "platform/pdf/PdfPageCopy.h"
#include "platform/pdf/QpdfOutput.h"
#include "platform/pdf/RandomId.h"
#include "platform/pdf/TimedChild.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// qpdf's recovering reader never returns on some damaged files. Finite
// rebuilds take seconds (under 10 for the slowest damaged file known), so
// this only cuts off such a hang, and a hung page file costs no more.
constexpr auto kRebuildTimeLimit = std::chrono::seconds(30);
std::atomic<std::chrono::milliseconds::rep> rebuildLimitMs{
    std::chrono::milliseconds(kRebuildTimeLimit).count()};

// Puts replacement in destination's place in one step (rename), keeping
// destination's old content under backup first. Permissions are carried over
// where possible.
bool ReplaceKeepingBackup(const fs::path& replacement, const fs::path& destination,
                          const fs::path& backup) noexcept {
    std::error_code ec;
    fs::remove(backup, ec);
    if (::link(destination.c_str(), backup.c_str()) != 0) {
        // No hard links on this file system: a copy keeps the content as well.
        if (!fs::copy_file(destination, backup, fs::copy_options::overwrite_existing, ec) || ec)
            return false;
    }
    struct stat info {};
    if (::stat(destination.c_str(), &info) == 0) ::chmod(replacement.c_str(), info.st_mode & 07777);
    return ::rename(replacement.c_str(), destination.c_str()) == 0;
}

void WriteRebuilt(QPDF& source, const fs::path& rebuiltPath) {
    QPDF rebuilt;
    rebuilt.setSuppressWarnings(true);
    rebuilt.emptyPDF();
    PdfPageCopy::AppendAll(source, rebuilt, PdfPageCopy::Warnings::Accept);
    PdfOutputFile file(rebuiltPath);
    QPDFWriter writer(rebuilt, rebuiltPath.c_str(), file.Stream(), false);
    writer.setMinimumPDFVersion(source.getVersionAsPDFVersion());
    writer.write();
    file.Commit();
}

// Runs in the child: reads the damaged file with recovery and writes its
// pages to rebuiltPath. False when there is no page to keep.
bool Rebuild(const fs::path& damaged, const fs::path& rebuiltPath) {
    QPDF source;  // the recovering reader: rebuilds a broken xref table
    source.setSuppressWarnings(true);
    source.processFile(damaged.c_str());
    if (source.getAllPages().empty()) return false;
    WriteRebuilt(source, rebuiltPath);
    return true;
}

}  // namespace

bool PdfRepair::TryRepairInPlace(const std::string& path) noexcept {
    try {
        std::error_code ec;
        if (base::IsBlank(path) || !fs::is_regular_file(path, ec)) return false;
        SilenceQpdfOutput();
        auto damaged = fs::absolute(path, ec);
        if (ec) return false;
        if (!base::EqualsIgnoreCase(FileExtension(damaged.native()), ".pdf")) return false;

        auto folder = damaged.parent_path();
        if (folder.empty()) folder = fs::temp_directory_path();
        auto name = std::string(FileNameWithoutExtension(damaged.native())) + "_rebuild_" +
                    NewGuidHex() + ".pdf";
        auto rebuilt = folder / name;
        auto backup = fs::path(rebuilt.native() + ".bak");
        TimedChild child([&] { return Rebuild(damaged, rebuilt); });
        if (child.Wait(std::chrono::milliseconds(rebuildLimitMs.load())) !=
            TimedChild::Outcome::Succeeded) {
            TryDeleteQuiet(rebuilt.native());  // a child killed mid-write leaves it
            return false;
        }

        bool ok = ReplaceKeepingBackup(rebuilt, damaged, backup);
        TryDeleteQuiet(backup.native());
        if (!ok) {
            fs::copy_file(rebuilt, damaged, fs::copy_options::overwrite_existing, ec);
            ok = !ec;
        }
        TryDeleteQuiet(rebuilt.native());
        return ok;
    } catch (...) {
        return false;
    }
}

void PdfRepair::TryDeleteQuiet(const std::string& path) noexcept {
    try {
        std::error_code ec;
        if (path.empty()) return;
        auto status = fs::symlink_status(path, ec);
        if (ec || !fs::exists(status) || fs::is_directory(status)) return;
        fs::remove(path, ec);
    } catch (...) {
    }
}

std::chrono::milliseconds PdfRepair::SetTimeLimitForTests(
    std::chrono::milliseconds limit) noexcept {
    return std::chrono::milliseconds(rebuildLimitMs.exchange(limit.count()));
}

}  // namespace qv::platform
