/*
 * Tests that DesktopEntryWriter::Build turns a name, a program path, a working folder and an
 * argument string into an eight-line desktop entry. Two helpers read the entry back the way a
 * launcher would. ValueOf undoes the string escapes of one key, and ExecArgv splits the Exec value
 * into program and arguments. Each parameterized case checks that Name, Path, Icon and the Exec
 * words come back exactly as given. When desktop-file-validate is installed, the case also writes
 * the entry to a temporary file and requires the validator to exit 0 with no output.
 */
#include "platform/sys/DesktopEntryWriter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "support/ExternalTool.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

// The value of a key as a desktop launcher reads it, string escapes undone.
std::string ValueOf(const std::string& entry, const std::string& key) {
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
        // rfind at position 0 is a prefix test, so "Name" matches only a line starting with
        // "Name=" and not one starting with "GenericName=".
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string raw = line.substr(key.size() + 1), out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // A backslash that ends the line has nothing to escape, so the else branch keeps it as
            // a literal backslash.
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                char e = raw[++i];
                // Any other escaped character stands for itself: "a\sb" gives "a b", and a doubled
                // backslash gives one backslash.
                out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 's' ? ' ' : e;
            } else {
                out += raw[i];
            }
        }
        // Only the first line with the key counts, so a later duplicate key would be ignored.
        return out;
    }
    // The marker makes a missing key fail every comparison and show up plainly in the failure
    // message.
    return "<missing>";
}

// The program and arguments of an Exec value: words split at spaces, double
// quotes grouping, '\' escaping inside them, "%%" a literal '%'.
std::vector<std::string> ExecArgv(const std::string& exec) {
    std::vector<std::string> argv;
    std::string word;
    // inWord is kept apart from word being empty, so a quoted empty word "" still yields an empty
    // argument.
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            // A backslash escapes only inside quotes; outside them it is copied as an ordinary
            // character.
            if (c == '\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == ' ') {
            if (inWord) argv.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '"') {
            // A quote in the middle of a word continues that word, so ab"c d" gives the single
            // argument "abc d".
            quoted = inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) argv.push_back(word);
    for (auto& a : argv) {
        // Searching again from pos + 1 after erasing one '%' turns "%%%%" into "%%": the first
        // erase gives "%%%" and the second, found at index 1, gives "%%".
        for (auto pos = a.find("%%"); pos != std::string::npos; pos = a.find("%%", pos + 1)) {
            a.erase(pos, 1);
        }
    }
    return argv;
}

// The program path is quoted in Exec while the arguments follow it as given, and Icon reuses the
// program path.
TEST(DesktopEntryWriter, WritesTheEightLines) {
    EXPECT_EQ(DesktopEntryWriter::Build("RMRB", "/opt/q/Quirvane", "/opt/q", "--code RMRB"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=RMRB\n"
              "Exec=\"/opt/q/Quirvane\" --code RMRB\n"
              "Path=/opt/q\n"
              "Icon=/opt/q/Quirvane\n"
              "Terminal=true\n"
              "Categories=Utility;\n");
}

struct EntryCase {
    const char* label;
    const char* name;
    const char* exe;
    const char* dir;
    const char* arguments;
    // The words ExecArgv must recover from the Exec value, program first.
    std::vector<std::string> argv;  // what the launcher starts
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.label;
}

class DesktopEntryValues : public ::testing::TestWithParam<EntryCase> {};

TEST_P(DesktopEntryValues, ReachTheProgramUnchangedAndValidate) {
    const auto& c = GetParam();
    auto entry = DesktopEntryWriter::Build(c.name, c.exe, c.dir, c.arguments);

    std::size_t lines = 0;
    // A raw line break in any value would add a line, so exactly eight line ends shows that such
    // breaks were escaped.
    for (char ch : entry) lines += ch == '\n';
    EXPECT_EQ(lines, 8u) << entry;
    EXPECT_EQ(ValueOf(entry, "Name"), c.name);
    EXPECT_EQ(ValueOf(entry, "Path"), c.dir);
    EXPECT_EQ(ValueOf(entry, "Icon"), c.exe);
    EXPECT_EQ(ExecArgv(ValueOf(entry, "Exec")), c.argv) << entry;

    // The skip comes after the value checks, so those checks still run where the validator is
    // missing.
    if (!test::ToolAvailable("desktop-file-validate")) GTEST_SKIP() << "desktop-file-utils absent";
    test::TempDir dir;
    auto file = dir.Write("launcher.desktop", entry);
    auto result = test::RunTool({"desktop-file-validate", test::ToolPath(file)});
    EXPECT_EQ(result.exitCode, 0) << result.output << entry;
    EXPECT_EQ(result.output, "") << entry;
}

// The cases cover blank-only arguments, spaces and non-ASCII text in paths, shell and field-code
// characters, quotes, backslashes, and a line break meant to inject a second Exec key.
INSTANTIATE_TEST_SUITE_P(
    Values, DesktopEntryValues,
    ::testing::Values(
        EntryCase{"Plain",
                  "RMRB",
                  "/opt/q/Quirvane",
                  "/opt/q",
                  "--code RMRB",
                  {"/opt/q/Quirvane", "--code", "RMRB"}},
        EntryCase{"NoArguments", "RMRB", "/opt/q/Quirvane", "/opt/q", "   ", {"/opt/q/Quirvane"}},
        EntryCase{"BlanksInPathsAndName",
                  "My Paper",
                  "/home/u/my apps/Quirvane",
                  "/home/u/my apps",
                  "--code MY",
                  {"/home/u/my apps/Quirvane", "--code", "MY"}},
        EntryCase{"ChineseName",
                  "人民日报",
                  "/opt/报纸/Quirvane",
                  "/opt/报纸",
                  "--code 人民",
                  {"/opt/报纸/Quirvane", "--code", "人民"}},
        EntryCase{"ShellAndFieldCodesInArguments",
                  "X",
                  "/opt/q/Quirvane",
                  "/opt/q",
                  "--code X;rm$(id)`id`%f|~&>",
                  {"/opt/q/Quirvane", "--code", "X;rm$(id)`id`%f|~&>"}},
        EntryCase{"QuotesInArguments",
                  "X",
                  "/opt/q/Quirvane",
                  "/opt/q",
                  "--code 'a\"b\\c'",
                  {"/opt/q/Quirvane", "--code", "'a\"b\\c'"}},
        EntryCase{"ReservedCharactersInPaths",
                  "X",
                  "/opt/a\"b$c\\d%e/Quirvane",
                  "/opt/a\"b$c\\d%e",
                  "--code X",
                  {"/opt/a\"b$c\\d%e/Quirvane", "--code", "X"}},
        EntryCase{"LineBreakInName",
                  "A\nExec=/bin/false",
                  "/opt/q/Quirvane",
                  "/opt/q",
                  "--code A\nB",
                  {"/opt/q/Quirvane", "--code", "A\nB"}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace qv::platform
