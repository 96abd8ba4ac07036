#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

// Helpers shared by the fuzz targets.
namespace qv::fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) noexcept {
    return {reinterpret_cast<const char*>(data), size};
}

// The text up to the first line feed, and the rest after it; without a line
// feed the first part is empty.
inline std::pair<std::string_view, std::string_view> SplitFirstLine(std::string_view text) {
    auto lf = text.find('\n');
    if (lf == std::string_view::npos) return {{}, text};
    return {text.substr(0, lf), text.substr(lf + 1)};
}

// A folder of this process's own, made on first use and removed at exit, so
// that runs side by side never share a file.
class ProcessTempDir {
  public:
    static const std::filesystem::path& Path() {
        static ProcessTempDir dir;
        return dir.path_;
    }

    // Replaces the file's content with bytes; the path of the file.
    static std::string WriteFile(std::string_view name, std::string_view bytes) {
        auto path = Path() / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) std::abort();
        return path.string();
    }

  private:
    ProcessTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~ProcessTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    std::filesystem::path path_;
};

}  // namespace qv::fuzz
