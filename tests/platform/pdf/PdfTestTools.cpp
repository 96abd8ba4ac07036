#include "platform/pdf/PdfTestTools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace qv::test {
namespace fs = std::filesystem;

CommandResult RunCommand(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    CommandResult result;
    if (rc != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot run " + argv[0]);
    }
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

int QpdfCheck(const fs::path& pdf) {
    return RunCommand({"qpdf", "--check", pdf.string()}).exitCode;
}

namespace {

double ParseNumber(std::string_view text) {
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc()) throw std::runtime_error("not a number: " + std::string(text));
    return value;
}

}  // namespace

std::vector<PageSize> PdfInfoPageSizes(const fs::path& pdf) {
    auto info = RunCommand({"pdfinfo", "-f", "1", "-l", "100000", pdf.string()});
    std::vector<PageSize> sizes;
    std::istringstream lines(info.output);
    for (std::string line; std::getline(lines, line);) {
        // "Page    1 size: 595.2 x 841.92 pts (A4)"
        auto at = line.find(" size:");
        if (line.rfind("Page ", 0) != 0 || at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + 6));
        fields.imbue(std::locale::classic());
        std::string width, x, height;
        fields >> width >> x >> height;
        sizes.push_back({ParseNumber(width), ParseNumber(height)});
    }
    return sizes;
}

std::string PdfInfoField(const fs::path& pdf, const std::string& name) {
    auto info = RunCommand({"pdfinfo", pdf.string()});
    std::istringstream lines(info.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + ":", 0) != 0) continue;
        auto value = line.substr(name.size() + 1);
        value.erase(0, value.find_first_not_of(' '));
        return value;
    }
    return {};
}

std::string PdfText(const fs::path& pdf) {
    auto run = RunCommand({"pdftotext", "-enc", "UTF-8", pdf.string(), "-"});
    if (run.exitCode != 0) throw std::runtime_error("pdftotext failed on " + pdf.string());
    return run.output;
}

Rgb Raster::At(int x, int y) const {
    auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
    return {rgb.at(i), rgb.at(i + 1), rgb.at(i + 2)};
}

Raster RenderPage(const fs::path& pdf, int page, int width, int height) {
    TempDir dir;
    auto prefix = (dir.Path() / "page").string();
    auto p = std::to_string(page);
    auto run =
        RunCommand({"pdftoppm", "-f", p, "-l", p, "-scale-to-x", std::to_string(width),
                    "-scale-to-y", std::to_string(height), "-singlefile", pdf.string(), prefix});
    if (run.exitCode != 0) throw std::runtime_error("pdftoppm failed on " + pdf.string());
    auto ppm = ReadFileBytes(prefix + ".ppm");
    // "P6\n<width> <height>\n255\n" and the samples.
    std::istringstream header(ppm);
    std::string magic;
    int maxValue = 0;
    Raster raster;
    header >> magic >> raster.width >> raster.height >> maxValue;
    if (magic != "P6" || maxValue != 255) throw std::runtime_error("unexpected pdftoppm output");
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
        names.push_back(entry.path().filename());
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
    auto final = fs::temp_directory_path() /
                 ("qv-pdf-fixtures-" + std::to_string(::getuid()) + "-" + std::string(hex, end));
    if (fs::exists(final / ".complete")) return final;

    // Made aside and renamed, so a concurrent test never sees half a folder.
    auto pattern = final.string() + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    fs::path work(buffer.data());
    auto run = RunCommand({"sh", script.string(), work.string()});
    if (run.exitCode != 0) {
        fs::remove_all(work);
        throw std::runtime_error("make-fixtures.sh failed");
    }
    std::ofstream(work / ".complete").put('\n');
    std::error_code ec;
    fs::rename(work, final, ec);
    if (ec) fs::remove_all(work);  // another test got there first
    if (!fs::exists(final / ".complete")) throw std::runtime_error("no fixtures");
    return final;
}

}  // namespace

const fs::path& PdfFixtures() {
    static const fs::path folder = MakeFixtures();
    return folder;
}

fs::path CopyFixture(const TempDir& dir, const std::string& name, const std::string& as) {
    auto target = dir / (as.empty() ? name : as);
    fs::copy_file(PdfFixtures() / name, target, fs::copy_options::overwrite_existing);
    return target;
}

}  // namespace qv::test
