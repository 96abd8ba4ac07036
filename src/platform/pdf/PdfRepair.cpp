#include "platform/pdf/PdfRepair.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/PathText.h"
#include "base/Text.h"
#include "platform/pdf/FileNameParts.h"
#include "platform/pdf/PdfOutputFile.h"
#include "platform/pdf/PdfPageCopy.h"
#include "platform/pdf/PdfPageTree.h"
#include "platform/pdf/QpdfOutput.h"
#include "platform/pdf/RandomId.h"
#include "platform/pdf/TimedChild.h"
#include "platform/storage/FileRename.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// qpdf's recovering reader never returns on some damaged files. Finite
// rebuilds take seconds (under 10 for the slowest damaged file known), so
// this only cuts off such a hang, and a hung page file costs no more.
constexpr auto kRebuildTimeLimit = std::chrono::seconds(30);
// What the rebuild may take in memory: a damaged file's recovery reads it
// whole into objects, and a hostile one would cost more than the page is
// worth. Past it the repair fails and the page is missing.
constexpr std::uint64_t kMaxRebuildMemoryBytes = std::uint64_t{384} << 20;

std::atomic<std::chrono::milliseconds::rep> rebuildLimitMs{
    std::chrono::milliseconds(kRebuildTimeLimit).count()};

void WriteRebuilt(QPDF& source, const fs::path& rebuiltPath) {
    QPDF rebuilt;
    rebuilt.setSuppressWarnings(true);
    rebuilt.emptyPDF();
    PdfPageCopy::AppendAll(source, rebuilt, PdfPageCopy::Warnings::Accept);
    PdfOutputFile file(rebuiltPath);
    // QPDFWriter keeps the name for its messages: it must outlive the writer.
    const std::string name = base::PathText::Of(rebuiltPath);
    QPDFWriter writer(rebuilt, name.c_str(), file.Stream(), false);
    writer.setMinimumPDFVersion(source.getVersionAsPDFVersion());
    writer.write();
    file.Commit();
}

// Runs in the child: reads the damaged file with recovery and writes its
// pages to rebuiltPath. False when there is no page to keep.
bool Rebuild(const fs::path& damaged, const fs::path& rebuiltPath) {
    QPDF source;  // the recovering reader: rebuilds a broken xref table
    source.setSuppressWarnings(true);
    source.processFile(base::PathText::Of(damaged).c_str());
    // qpdf lists and copies the pages by recursion on the page tree: its
    // depth is measured first (this throws past PdfPageTree's bound).
    if (PdfPageTree::Count(source) == 0 || source.getAllPages().empty()) return false;
    WriteRebuilt(source, rebuiltPath);
    return true;
}

// The child is handed the damaged and the rebuilt path.
// Overwrites target in place with the bytes of source. Not fs::copy_file:
// mingw's takes any two files of one drive for the same file and refuses.
bool CopyBytesOver(const fs::path& source, const fs::path& target) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return false;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << in.rdbuf();
    out.close();
    return !out.fail() && !in.bad();
}

bool RebuildTask(const std::vector<std::string>& paths) {
    if (paths.size() != 2) return false;
    SilenceQpdfOutput();  // a child started afresh has not done it yet
    return Rebuild(base::PathText::From(paths[0]), base::PathText::From(paths[1]));
}
const ChildTask kRebuildTask("pdf-rebuild", RebuildTask);

}  // namespace

bool PdfRepair::TryRepairInPlace(const std::string& path) noexcept {
    try {
        std::error_code ec;
        if (base::IsBlank(path) || !fs::is_regular_file(base::PathText::From(path), ec))
            return false;
        SilenceQpdfOutput();
        auto damaged = fs::absolute(base::PathText::From(path), ec);
        if (ec) return false;
        if (!base::EqualsIgnoreCase(FileExtension(base::PathText::Of(damaged)), ".pdf"))
            return false;

        auto folder = damaged.parent_path();
        if (folder.empty()) folder = fs::temp_directory_path();
        auto name = std::string(FileNameWithoutExtension(base::PathText::Of(damaged))) +
                    "_rebuild_" + NewGuidHex() + ".pdf";
        auto rebuilt = folder / base::PathText::From(name);
        auto backup = base::PathText::From(base::PathText::Of(rebuilt) + ".bak");
        TimedChild child(kRebuildTask, {base::PathText::Of(damaged), base::PathText::Of(rebuilt)},
                         kMaxRebuildMemoryBytes);
        if (child.Wait(std::chrono::milliseconds(rebuildLimitMs.load())) !=
            TimedChild::Outcome::Succeeded) {
            TryDeleteQuiet(base::PathText::Of(rebuilt));  // a child killed mid-write leaves it
            return false;
        }

        bool ok = FileRename::ReplaceKeepingBackup(rebuilt, damaged, backup);
        TryDeleteQuiet(base::PathText::Of(backup));
        if (!ok) ok = CopyBytesOver(rebuilt, damaged);
        TryDeleteQuiet(base::PathText::Of(rebuilt));
        return ok;
    } catch (...) {
        return false;
    }
}

void PdfRepair::TryDeleteQuiet(const std::string& path) noexcept {
    try {
        std::error_code ec;
        if (path.empty()) return;
        auto file = base::PathText::From(path);
        auto status = fs::symlink_status(file, ec);
        if (ec || !fs::exists(status) || fs::is_directory(status)) return;
        fs::remove(file, ec);
    } catch (...) {
    }
}

std::chrono::milliseconds PdfRepair::SetTimeLimitForTests(
    std::chrono::milliseconds limit) noexcept {
    return std::chrono::milliseconds(rebuildLimitMs.exchange(limit.count()));
}

}  // namespace qv::platform
