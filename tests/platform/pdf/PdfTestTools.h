#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pdf/PdfRepair.h"
#include "support/ExternalTool.h"
#include "support/TempDir.h"

// Real tools (qpdf, pdfinfo, pdftoppm) judge the PDFs the tests produce. They
// are Linux programs: a Windows test program under wine runs them as
// processes of the Linux machine that runs wine.
namespace qv::test {

struct CommandResult {
    int exitCode = -1;   // -1 when the command did not exit normally
    std::string output;  // standard output only
};

// Runs a Linux program found on PATH (no shell involved); throws when it
// cannot be run, on Windows itself for one. Files are named to it by ToolPath.
CommandResult RunCommand(const std::vector<std::string>& argv);
// The name of a folder of this user's beside other users' in a shared one.
std::string PerUserName(const std::string& name);

// Exit code of `qpdf --check`: 0 clean, 3 warnings, 2 errors.
int QpdfCheck(const std::filesystem::path& pdf);

struct PageSize {
    double width = 0;
    double height = 0;
};
// Every page's size in points as pdfinfo reports it.
std::vector<PageSize> PdfInfoPageSizes(const std::filesystem::path& pdf);
// A line of pdfinfo's document summary, such as "Creator".
std::string PdfInfoField(const std::filesystem::path& pdf, const std::string& name);

// The text pdftotext extracts, pages separated by form feeds.
std::string PdfText(const std::filesystem::path& pdf);

struct Rgb {
    int r = 0, g = 0, b = 0;
};
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    Rgb At(int x, int y) const;
};
// Renders one page (1-based) with pdftoppm scaled to width x height pixels.
Raster RenderPage(const std::filesystem::path& pdf, int page, int width, int height);

// The folder of page files made by make-fixtures.sh. Made once per machine
// and script version and shared, so treat it as read-only: copy what a test
// changes.
const std::filesystem::path& PdfFixtures();
// Copies a fixture into dir, under a new name if given.
std::filesystem::path CopyFixture(const TempDir& dir, const std::string& name,
                                  const std::string& as = "");

std::string ReadFileBytes(const std::filesystem::path& path);
// Names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

// Shortens the repair's time limit while it lives, for files that hang qpdf.
class ScopedRepairTimeLimit {
  public:
    explicit ScopedRepairTimeLimit(std::chrono::milliseconds limit)
        : previous_(platform::PdfRepair::SetTimeLimitForTests(limit)) {}
    ~ScopedRepairTimeLimit() { platform::PdfRepair::SetTimeLimitForTests(previous_); }
    ScopedRepairTimeLimit(const ScopedRepairTimeLimit&) = delete;
    ScopedRepairTimeLimit& operator=(const ScopedRepairTimeLimit&) = delete;

  private:
    std::chrono::milliseconds previous_;
};

}  // namespace qv::test
