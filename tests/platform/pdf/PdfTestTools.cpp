/*
 * Helpers for the PDF tests: they run qpdf, pdfinfo, pdftotext and pdftoppm through RunCommand and
 * turn standard output into exit codes, page sizes, summary fields, text or pixels. The fixture
 * page files come from make-fixtures.sh, built once into a shared temporary folder whose name
 * carries a hash of the script's bytes. The folder is built elsewhere and then renamed into place.
 * PdfFixtures keeps its path in a function-local static, so the first call pays for the build and
 * may throw. CopyFixture copies from it into a test's own folder.
 */
#include "platform/pdf/PdfTestTools.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "support/TestPlatform.h"

namespace qv::test {
namespace fs = std::filesystem;

int QpdfCheck(const fs::path& pdf) {
    return RunCommand({"qpdf", "--check", ToolPath(pdf)}).exitCode;
}

namespace {

double ParseNumber(std::string_view text) {
    double value = 0;
    // from_chars ignores the global locale and needs only a leading number: "595.2" gives 595.2,
    // "pts" throws, and anything after a leading number is ignored.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc()) throw std::runtime_error("not a number: " + std::string(text));
    return value;
}

}  // namespace

std::vector<PageSize> PdfInfoPageSizes(const fs::path& pdf) {
    // The page range 1 to 100000 makes pdfinfo print one size line per page instead of only the
    // first page's.
    auto info = RunCommand({"pdfinfo", "-f", "1", "-l", "100000", ToolPath(pdf)});
    std::vector<PageSize> sizes;
    std::istringstream lines(info.output);
    for (std::string line; std::getline(lines, line);) {
        // "Page    1 size: 595.2 x 841.92 pts (A4)"
        auto at = line.find(" size:");
        // Only per-page size lines are kept; every other summary line is skipped.
        if (line.rfind("Page ", 0) != 0 || at == std::string::npos) continue;
        // Adding 6 skips " size:", so "595.2 x 841.92 pts" reads as width "595.2", separator "x",
        // height "841.92".
        std::istringstream fields(line.substr(at + 6));
        fields.imbue(std::locale::classic());
        std::string width, x, height;
        fields >> width >> x >> height;
        sizes.push_back({ParseNumber(width), ParseNumber(height)});
    }
    return sizes;
}

std::string PdfInfoField(const fs::path& pdf, const std::string& name) {
    auto info = RunCommand({"pdfinfo", ToolPath(pdf)});
    std::istringstream lines(info.output);
    for (std::string line; std::getline(lines, line);) {
        // Matches "name:" only at the start of a line. With "Creator", the line "Creator:   x"
        // gives "x" once the leading spaces are stripped. The first match wins, and the result is
        // empty when no line matches.
        if (line.rfind(name + ":", 0) != 0) continue;
        auto value = line.substr(name.size() + 1);
        value.erase(0, value.find_first_not_of(' '));
        return value;
    }
    return {};
}

std::string PdfText(const fs::path& pdf) {
    // The output file "-" sends the text to standard output, which is all RunCommand captures.
    auto run = RunCommand({"pdftotext", "-enc", "UTF-8", ToolPath(pdf), "-"});
    if (run.exitCode != 0) throw std::runtime_error("pdftotext failed on " + pdf.string());
    return run.output;
}

Rgb Raster::At(int x, int y) const {
    // Pixels are stored row by row, three bytes each: with width 40, pixel (2, 1) starts at (40 +
    // 2) * 3 = 126. at() throws past the end.
    auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
    return {rgb.at(i), rgb.at(i + 1), rgb.at(i + 2)};
}

Raster RenderPage(const fs::path& pdf, int page, int width, int height) {
    TempDir dir;
    auto prefix = dir.Path() / "page";
    auto p = std::to_string(page);
    // -singlefile makes pdftoppm write prefix.ppm with no page number added, which is why page.ppm
    // is read below.
    auto run = RunCommand({"pdftoppm", "-f", p, "-l", p, "-scale-to-x", std::to_string(width),
                           "-scale-to-y", std::to_string(height), "-singlefile", ToolPath(pdf),
                           ToolPath(prefix)});
    if (run.exitCode != 0) throw std::runtime_error("pdftoppm failed on " + pdf.string());
    auto ppm = ReadFileBytes(dir.Path() / "page.ppm");
    // "P6\n<width> <height>\n255\n" and the samples.
    std::istringstream header(ppm);
    std::string magic;
    int maxValue = 0;
    Raster raster;
    header >> magic >> raster.width >> raster.height >> maxValue;
    if (magic != "P6" || maxValue != 255) throw std::runtime_error("unexpected pdftoppm output");
    // tellg stops just after "255"; the + 1 skips the single whitespace byte that ends a P6
    // header.
    auto start = static_cast<std::size_t>(header.tellg()) + 1;
    raster.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(start), ppm.end());
    if (raster.rgb.size() != static_cast<std::size_t>(raster.width) * raster.height * 3)
        throw std::runtime_error("short pdftoppm output");
    return raster;
}

std::string ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

fs::path MakeFixtures() {
    const fs::path script = fs::path(QV_SOURCE_DIR) / "tests/platform/pdf/make-fixtures.sh";
    auto text = ReadFileBytes(script);
    if (text.empty()) throw std::runtime_error("missing " + script.string());
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a: a new script makes new fixtures
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    auto end = std::to_chars(hex, hex + 16, hash, 16).ptr;
    // The hash in the name means a changed script gets a new folder instead of reusing fixtures
    // made by the old one.
    auto name = PerUserName("qv-pdf-fixtures") + "-" + std::string(hex, end);
    auto final = fs::temp_directory_path() / name;
    if (fs::exists(final / ".complete")) return final;

    // Made aside and renamed, so a concurrent test never sees half a folder.
    auto work = TestPlatform::MakeUniqueFolder(fs::temp_directory_path(), name + ".");
    auto run = RunCommand({"sh", ToolPath(script), ToolPath(work)});
    if (run.exitCode != 0) {
        fs::remove_all(work);
        throw std::runtime_error("make-fixtures.sh failed");
    }
    // The marker is written before the rename, so a folder holding .complete is always whole.
    std::ofstream(work / ".complete").put('\n');
    std::error_code ec;
    fs::rename(work, final, ec);
    if (ec) fs::remove_all(work);  // another test got there first
    if (!fs::exists(final / ".complete")) throw std::runtime_error("no fixtures");
    return final;
}

}  // namespace

const fs::path& PdfFixtures() {
    // If MakeFixtures throws, the static stays uninitialised and the next call tries again.
    static const fs::path folder = MakeFixtures();
    return folder;
}

fs::path CopyFixture(const TempDir& dir, const std::string& name, const std::string& as) {
    auto target = dir / (as.empty() ? name : as);
    // Removed first: the C++ library of the Windows build takes any two files
    // of one drive for the same file and refuses to copy one over the other.
    fs::remove(target);
    fs::copy_file(PdfFixtures() / name, target);
    return target;
}

}  // namespace qv::test
