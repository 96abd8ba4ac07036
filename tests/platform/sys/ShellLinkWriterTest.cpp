/*
 * Tests ShellLinkWriter::Build, which turns a ShellLink into the bytes of a Windows shell link
 * (.lnk) file. The header is compared with the example file from the format's specification in the
 * test data. The whole file is read back with the external lnkinfo tool for several kinds of
 * target path. A surrogate pair is checked in the raw bytes, and values too large for the format
 * must throw invalid_argument.
 */
#include "platform/sys/ShellLinkWriter.h"

#include <gtest/gtest.h>


#include "base/TextFile.h"
#include "support/ExternalTool.h"
#include "support/LnkInfo.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace qv::platform {
namespace {

// Expands to a plain if statement that skips the test when lnkinfo is missing, so it must be used
// as a statement.
#define REQUIRE_LNKINFO() \
    if (!test::ToolAvailable("lnkinfo")) GTEST_SKIP() << "lnkinfo (liblnk-utils) not installed"

// The reader is first checked on the specification's own example, so its output can be trusted for
// the files built here.
TEST(ShellLinkWriter, ReaderUnderstandsTheFormatsOwnExample) {
    REQUIRE_LNKINFO();
    QV_REQUIRE_TESTDATA("lnk/ms-shllink-3.1-example.lnk");
    auto values = test::LnkInfo(test::TestDataDir() / "lnk/ms-shllink-3.1-example.lnk");
    EXPECT_EQ(values["Local path"], "C:\\test\\a.txt");
    EXPECT_EQ(values["Working directory"], "C:\\test");
}

TEST(ShellLinkWriter, HeaderMatchesTheFormatsOwnExample) {
    QV_REQUIRE_TESTDATA("lnk/ms-shllink-3.1-example.lnk");
    auto example = base::ReadAllBytes(test::TestDataDir() / "lnk/ms-shllink-3.1-example.lnk");
    auto ours = ShellLinkWriter::Build({"C:\\test\\a.txt", "", "C:\\test", "", "", 0});
    // 0x4C is the size of the fixed header, so the offsets checked below are all inside it.
    ASSERT_GE(ours.size(), 0x4Cu);
    // Header size and link CLSID.
    EXPECT_EQ(ours.substr(0, 20), example.substr(0, 20));
    // Show command: normal window; reserved fields zero.
    EXPECT_EQ(ours.substr(0x3C, 4), example.substr(0x3C, 4));
    EXPECT_EQ(ours.substr(0x40, 12), std::string(12, '\0'));
}

struct LinkCase {
    const char* label;
    ShellLink link;
    const char* pathKey;  // how lnkinfo names the target
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.label;
}

class ShellLinkWriterValues : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ShellLinkWriterValues, ReadBackByLnkinfo) {
    REQUIRE_LNKINFO();
    const auto& c = GetParam();
    test::TempDir dir;
    auto file = dir.Write("link.lnk", ShellLinkWriter::Build(c.link));
    auto values = test::LnkInfo(file);

    // lnkinfo reports drive-letter and Unix-style targets as "Local path" and shares as "Network
    // path", and each must come back unchanged.
    EXPECT_EQ(values[c.pathKey], c.link.targetPath);
    EXPECT_EQ(values["Icon location"], c.link.iconLocation);
    EXPECT_EQ(values["Icon index"], "0");
    EXPECT_EQ(values["Working directory"], c.link.workingDirectory);
    EXPECT_EQ(values["Description"], c.link.description);
    // An empty argument string must be left out of the file entirely, so lnkinfo prints no such
    // line.
    if (c.link.arguments.empty()) {
        EXPECT_EQ(values.count("Command line arguments"), 0u);
    } else {
        EXPECT_EQ(values["Command line arguments"], c.link.arguments);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ShellLinkWriterValues,
    ::testing::Values(LinkCase{"DriveLetterPath",
                               {"C:\\Program Files\\Quirvane\\Quirvane.exe", "--code RMRB",
                                "C:\\Program Files\\Quirvane", "RMRB",
                                "C:\\Program Files\\Quirvane\\Quirvane.exe", 0},
                               "Local path"},
                      LinkCase{"NonAsciiPathAndName",
                               {"D:\\报纸\\Quirvane.exe", "--code 人民", "D:\\报纸", "人民 日报",
                                "D:\\报纸\\Quirvane.exe", 0},
                               "Local path"},
                      LinkCase{"NetworkShare",
                               {"\\\\server\\share\\tools\\Quirvane.exe", "--code X",
                                "\\\\server\\share\\tools", "X",
                                "\\\\server\\share\\tools\\Quirvane.exe", 0},
                               "Network path"},
                      LinkCase{"NetworkShareNonAscii",
                               {"\\\\server\\共享\\Quirvane.exe", "--code X", "\\\\server\\共享",
                                "X", "\\\\server\\共享\\Quirvane.exe", 0},
                               "Network path"},
                      LinkCase{"NoArguments",
                               {"C:\\Q\\Quirvane.exe", "", "C:\\Q", "Q", "C:\\Q\\Quirvane.exe", 0},
                               "Local path"},
                      LinkCase{"UnixStylePath",
                               {"/opt/quirvane/Quirvane", "--code ABC", "/opt/quirvane", "ABC",
                                "/opt/quirvane/Quirvane", 0},
                               "Local path"}),
    [](const auto& info) { return std::string(info.param.label); });

// lnkinfo 20181227 decodes surrogate pairs wrongly, so these bytes are checked here.
TEST(ShellLinkWriter, CharacterOutsideTheBasicPlaneIsASurrogatePair) {
    // The only non-empty value after the target is the four UTF-8 bytes of U+1D11E.
    auto bytes = ShellLinkWriter::Build({"C:\\a.exe", "", "", "\xF0\x9D\x84\x9E", "", 0});
    // The name string: two UTF-16 units, U+1D11E as D834 DD1E.
    EXPECT_NE(bytes.find(std::string("\x02\x00\x34\xD8\x1E\xDD", 6)), std::string::npos);
}

TEST(ShellLinkWriter, RefusesWhatTheFormatCannotHold) {
    // A default ShellLink, which has no target, is refused.
    EXPECT_THROW(ShellLinkWriter::Build({}), std::invalid_argument);
    ShellLink tooLong{"C:\\a.exe", std::string(0x10000, 'a'), "", "", "", 0};
    // 0x10000 characters is one more than a 16-bit count can hold, and one fewer is accepted.
    EXPECT_THROW(ShellLinkWriter::Build(tooLong), std::invalid_argument);
    tooLong.arguments.pop_back();
    EXPECT_NO_THROW(ShellLinkWriter::Build(tooLong));
}

}  // namespace
}  // namespace qv::platform
