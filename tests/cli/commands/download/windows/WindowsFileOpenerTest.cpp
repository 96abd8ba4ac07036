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
#include "cli/commands/download/windows/ShellFileType.h"
#include "support/TempDir.h"

namespace qv::cli {
namespace {

namespace fs = std::filesystem;

// The stand-in viewer copies the opened file to the record.
class StandInViewer {
  public:
    explicit StandInViewer(const fs::path& record)
        : type_(L".qvopentest", L"QuirvaneTest.OpenRecord",
                L"\"" + test::SystemCommandInterpreter() + L"\" /c copy \"%1\" \"" +
                    record.wstring() + L"\"") {}

    bool Ok() const { return type_.Ok(); }

  private:
    test::ShellFileType type_;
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
