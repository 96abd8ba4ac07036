// Opening through the shell's file associations: a file type registered for
// this test, whose "open" command copies the opened file to a record, stands
// in for the PDF viewer.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/TextFile.h"
#include "cli/commands/download/FileOpener.h"
#include "support/TempDir.h"

namespace qv::cli {
namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kExtensionKey = L".qvopentest";
constexpr const wchar_t* kTypeKey = L"QuirvaneTest.OpenRecord";

// The user's own classes, as on Windows; wine reads only the merged root.
const HKEY kRoots[] = {HKEY_CURRENT_USER, HKEY_CLASSES_ROOT};

std::wstring Under(HKEY root, const std::wstring& key) {
    return root == HKEY_CURRENT_USER ? L"Software\\Classes\\" + key : key;
}

bool SetDefaultValue(HKEY root, const std::wstring& key, const std::wstring& value) {
    HKEY handle;
    if (RegCreateKeyExW(root, Under(root, key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    bool ok =
        RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(handle);
    return ok;
}

class StandInViewer {
  public:
    explicit StandInViewer(const fs::path& record) {
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(system) + L"\\cmd.exe\" /c copy \"%1\" \"" +
                               record.wstring() + L"\"";
        for (HKEY root : kRoots) {
            ok_ = (SetDefaultValue(root, kExtensionKey, kTypeKey) &&
                   SetDefaultValue(root, std::wstring(kTypeKey) + L"\\shell\\open\\command",
                                   command)) ||
                  ok_;
        }
    }
    ~StandInViewer() {
        for (HKEY root : kRoots) {
            RegDeleteTreeW(root, Under(root, kExtensionKey).c_str());
            RegDeleteTreeW(root, Under(root, kTypeKey).c_str());
        }
    }
    StandInViewer(const StandInViewer&) = delete;
    StandInViewer& operator=(const StandInViewer&) = delete;

    bool Ok() const { return ok_; }

  private:
    bool ok_ = false;
};

bool WaitForFile(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        if (fs::exists(path, ec) && fs::file_size(path, ec) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(WindowsFileOpener, TheRegisteredApplicationOpensTheFile) {
    qv::test::TempDir dir;
    const auto record = dir / "record.txt";
    StandInViewer viewer(record);
    ASSERT_TRUE(viewer.Ok());
    // Blanks and characters that mean something to a shell stay in the one name.
    const auto file = dir.Write("DEMO 2025 & co;(1).qvopentest", "edition bytes");

    ASSERT_TRUE(FileOpener::OpenWithDefaultApp(file.string()));
    ASSERT_TRUE(WaitForFile(record)) << "the registered application did not run";
    EXPECT_EQ(base::ReadAllBytes(record), "edition bytes");
}

TEST(WindowsFileOpener, FalseWithoutAFile) {
    qv::test::TempDir dir;
    const std::string cases[] = {"", " \t", (dir / "missing.pdf").string(), dir.Path().string()};
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(FileOpener::OpenWithDefaultApp(path));
    }
}

}  // namespace
}  // namespace qv::cli
