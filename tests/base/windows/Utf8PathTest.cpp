// Paths held as UTF-8 std::string, as the whole program holds them, name the
// same files on Windows: std::filesystem, the C library and the wide API
// agree on every name.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/PathText.h"
#include "base/TextFile.h"
#include "support/TempDir.h"

namespace qv::base {
namespace {

namespace fs = std::filesystem;

bool WideNameExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(Utf8Path, NarrowPathsNameTheFilesTheirCharactersSay) {
    struct Case {
        const char* utf8;
        const wchar_t* wide;
    };
    const Case cases[] = {
        {"\xE4\xBA\xBA\xE6\xB0\x91\xE6\x97\xA5\xE6\x8A\xA5", L"\u4EBA\u6C11\u65E5\u62A5"},
        {"Zeitung f\xC3\xBCr M\xC3\xBCnchen", L"Zeitung f\u00FCr M\u00FCnchen"},
        {"plain", L"plain"},
    };
    qv::test::TempDir dir;
    const std::string root = dir.Path().string();
    const std::wstring wideRoot = dir.Path().wstring();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        const std::string folder = root + "\\" + c.utf8;
        fs::create_directories(folder);
        ASSERT_TRUE(WideNameExists(wideRoot + L"\\" + c.wide));

        const std::string file = folder + "\\" + c.utf8 + ".txt";
        std::ofstream(fs::path(file)) << "stream";
        ASSERT_TRUE(WideNameExists(wideRoot + L"\\" + c.wide + L"\\" + c.wide + L".txt"));
        EXPECT_EQ(ReadAllBytes(file), "stream");

        const std::string viaC = folder + "\\c-" + c.utf8;
        std::FILE* f = std::fopen(viaC.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        EXPECT_TRUE(WideNameExists(wideRoot + L"\\" + c.wide + L"\\c-" + c.wide));

        // Names read back from a listing are the same UTF-8 text.
        std::string listed;
        for (const auto& entry : fs::directory_iterator(fs::path(folder))) {
            if (entry.path().extension() == ".txt") listed = entry.path().filename().string();
        }
        EXPECT_EQ(listed, std::string(c.utf8) + ".txt");
        EXPECT_EQ(PathText::Of(fs::path(file)), file);
    }
}

}  // namespace
}  // namespace qv::base
