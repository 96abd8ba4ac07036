/*
 * Tests MacLauncherWriter's output for a macOS launcher. It builds a runner script that exports a
 * title, changes folder and execs the program, and a wrapper script that execs the bundled program
 * when started in a terminal and otherwise asks Terminal through osascript to run the same
 * command. It also builds an Info.plist and a bundle identifier name. The text tests compare exact
 * output. The hostile-case tests write a shell script that echoes its arguments, folder and title
 * into a temporary folder, run the generated script with sh, and compare what was printed. For the
 * wrapper's Finder branch, osascript is swapped for cat so the AppleScript can be captured,
 * unescaped by AppleScriptCommand and run with sh -c; files named pwned must never appear.
 */
#include "platform/sys/MacLauncherWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/ArgumentError.h"
#include "support/ExternalTool.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// A stand-in for the program: prints its arguments one per line in brackets,
// then its working folder and the launcher title.
constexpr const char* kEchoProgram =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
    "printf 'pwd=%s\\n' \"$(pwd)\"\n"
    "printf 'title=%s\\n' \"$QVRN_APP_TITLE\"\n";

// owner_all makes the written script executable so the generated exec line can start it; binary
// mode keeps the line ends as plain "\n".
void MakeProgram(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << kEchoProgram;
    fs::permissions(path, fs::perms::owner_all);
}

// Only the first occurrence is replaced; a missing pattern records a failure and returns the text
// unchanged, so the test goes on and reports what followed.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    auto pos = text.find(from);
    EXPECT_NE(pos, std::string::npos) << from;
    if (pos != std::string::npos) text.replace(pos, from.size(), to);
    return text;
}

// The script runs under sh with the temporary folder as its working folder, and the extra values
// become the script's "$@", which both generated scripts forward to the program.
std::string RunScript(const test::TempDir& dir, const std::string& script,
                      std::vector<std::string> extra = {}) {
    auto file = dir.Write("script.sh", script);
    std::vector<std::string> argv{"sh", file.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    auto result = test::RunTool(argv, dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.output << script;
    return result.output;
}

// sh -n parses the script without running any of it, so scripts built from hostile values can be
// checked for syntax alone.
void ExpectShellAccepts(const test::TempDir& dir, const std::string& script) {
    auto file = dir.Write("syntax.sh", script);
    auto result = test::RunTool({"sh", "-n", file.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output << script;
}

// The string of `do script "..."` with AppleScript's escapes undone.
std::string AppleScriptCommand(const std::string& appleScript) {
    const std::string open = "do script \"";
    auto start = appleScript.find(open);
    EXPECT_NE(start, std::string::npos) << appleScript;
    std::string out;
    // The scan starts just past the first `do script "` and stops at the first unescaped quote;
    // each backslash takes the next character literally.
    for (auto i = start + open.size(); i < appleScript.size(); ++i) {
        char c = appleScript[i];
        if (c == '\\') {
            out += appleScript[++i];
        } else if (c == '"') {
            return out;
        } else {
            out += c;
        }
    }
    // Reached only when no closing quote follows, and the partial command is returned so the
    // caller's comparison also fails.
    ADD_FAILURE() << "unterminated AppleScript string: " << appleScript;
    return out;
}

// A blank name leaves out the export line and an empty folder leaves out the cd line; arguments go
// in verbatim, spaces included; quotes in the title are backslash-escaped; "|| exit 1" stops the
// script before exec when cd fails.
TEST(MacLauncherWriter, RunnerScriptLines) {
    struct Case {
        const char* label;
        const char* name;
        const char* dir;
        const char* arguments;
        const char* expected;
    } cases[] = {
        {"All", "RMRB", "/Apps/Q", "--code RMRB",
         "#!/bin/sh\n"
         "export QVRN_APP_TITLE=\"RMRB\"\n"
         "cd \"/Apps/Q\" || exit 1\n"
         "exec \"/Apps/Q/Quirvane\" --code RMRB \"$@\"\n"},
        {"NoNameNoFolderNoArguments", " ", "", "",
         "#!/bin/sh\n"
         "exec \"/Apps/Q/Quirvane\" \"$@\"\n"},
        {"ArgumentsKeptAsGiven", "My \"Paper\"", "/Apps/Q", " --code  X ",
         "#!/bin/sh\n"
         "export QVRN_APP_TITLE=\"My \\\"Paper\\\"\"\n"
         "cd \"/Apps/Q\" || exit 1\n"
         "exec \"/Apps/Q/Quirvane\"  --code  X  \"$@\"\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MacLauncherWriter::BuildMacRunnerScriptForExe(c.name, "/Apps/Q/Quirvane", c.dir,
                                                                c.arguments),
                  c.expected)
            << c.label;
    }
}

// A base folder ending in the bundle makes cd go to the bundle's parent; the arguments are
// trimmed; only the terminal branch forwards "$@", since the AppleScript command gets no
// arguments; quotes inside `do script` are backslash-escaped for AppleScript.
TEST(MacLauncherWriter, WrapperScriptLines) {
    EXPECT_EQ(MacLauncherWriter::BuildMacWrapperScriptForTemplate("/Apps/Q/Quirvane.app",
                                                                  "  --code RMRB "),
              "#!/bin/sh\n"
              "set -e\n"
              "\n"
              "# 如果当前已经在终端中运行（例如用户在 Terminal 里执行 .app 内脚本），\n"
              "# 直接切换到 BaseDir 并 exec 真实程序，透传所有参数。\n"
              "if [ -t 0 ] || [ -t 1 ]; then\n"
              "  cd \"/Apps/Q\"\n"
              "  exec \"/Apps/Q/Quirvane.app/Contents/MacOS/Quirvane\" --code RMRB \"$@\"\n"
              "  exit 0\n"
              "fi\n"
              "\n"
              "# 从 Finder 双击 .app：通过 AppleScript 打开 Terminal 并执行同样的命令。\n"
              "/usr/bin/osascript <<EOF\n"
              "tell application \"Terminal\"\n"
              "  activate\n"
              "  do script \"cd \\\"/Apps/Q\\\"; "
              "\\\"/Apps/Q/Quirvane.app/Contents/MacOS/Quirvane\\\" --code RMRB\"\n"
              "end tell\n"
              "EOF\n"
              "\n");
}

// A base folder that names a .app bundle, in any letter case and with or without a trailing slash,
// is the bundle itself; any other folder is where Quirvane.app is looked for; ".." is resolved, so
// /Apps/Q/../R gives /Apps/R.
TEST(MacLauncherWriter, WrapperScriptFindsTheBundle) {
    struct Case {
        const char* baseDir;
        const char* cdLine;
        const char* execLine;
    } cases[] = {
        {"/Apps/Q/Quirvane.app", "  cd \"/Apps/Q\"",
         "  exec \"/Apps/Q/Quirvane.app/Contents/MacOS/Quirvane\" \"$@\""},
        {"/Apps/Q/Other.APP/", "  cd \"/Apps/Q\"",
         "  exec \"/Apps/Q/Other.APP/Contents/MacOS/Quirvane\" \"$@\""},
        {"/Apps/Q", "  cd \"/Apps/Q\"",
         "  exec \"/Apps/Q/Quirvane.app/Contents/MacOS/Quirvane\" \"$@\""},
        {"/Apps/Q/../R", "  cd \"/Apps/R\"",
         "  exec \"/Apps/R/Quirvane.app/Contents/MacOS/Quirvane\" \"$@\""},
    };
    for (const auto& c : cases) {
        auto script = MacLauncherWriter::BuildMacWrapperScriptForTemplate(c.baseDir, "");
        // Each line is searched with newlines on both sides, so it must match a whole line rather
        // than a prefix.
        EXPECT_NE(script.find(std::string("\n") + c.cdLine + "\n"), std::string::npos)
            << c.baseDir << "\n"
            << script;
        EXPECT_NE(script.find(std::string("\n") + c.execLine + "\n"), std::string::npos)
            << c.baseDir << "\n"
            << script;
    }
}

// Both an empty base folder and one holding only blanks must throw ArgumentError naming baseDir
// with this exact message.
TEST(MacLauncherWriter, WrapperScriptNeedsABaseFolder) {
    for (const char* blank : {"", "  \t"}) {
        try {
            MacLauncherWriter::BuildMacWrapperScriptForTemplate(blank, "--code X");
            ADD_FAILURE() << "no error for '" << blank << "'";
        } catch (const base::ArgumentError& e) {
            EXPECT_EQ(e.ParamName(), "baseDir");
            EXPECT_STREQ(e.what(), "baseDir cannot be null or empty.");
        }
    }
}

TEST(MacLauncherWriter, ScriptsPassShAndAppleScriptEscaping) {
    test::TempDir dir;
    // Quotes, $, backticks and backslashes in the name, paths and arguments must still give
    // scripts that sh can parse.
    for (const char* arguments : {"--code RMRB", "", "--code 'x\"y$(z)`w`\\"}) {
        ExpectShellAccepts(dir, MacLauncherWriter::BuildMacRunnerScriptForExe(
                                    "a\"b$c", "/Apps/$Q/Quirvane", "/Apps/`Q`", arguments));
        ExpectShellAccepts(
            dir, MacLauncherWriter::BuildMacWrapperScriptForTemplate("/Apps/\"Q\"", arguments));
    }
    // Backslashes are doubled and quotes get a backslash: a\b"c becomes a\\b\"c.
    EXPECT_EQ(MacLauncherWriter::EscapeForAppleScript("a\\b\"c"), "a\\\\b\\\"c");
}

// Values that the shell would read as commands must reach the program as
// they are, on each way a launcher starts it.
struct HostileCase {
    const char* label;
    const char* folderName;
    const char* arguments;
    // The arguments the program must print, in order, before any extra ones.
    std::vector<std::string> expectedArgs;
};

// Arguments are split only at blanks: separators, substitutions, globs, tilde and '#' stay inside
// their words, and the last case puts shell characters in the folder name instead.
const HostileCase kHostile[] = {
    {"PlainValues", "Quirvane", "--code RMRB", {"--code", "RMRB"}},
    {"CommandSubstitution",
     "Q",
     "--code X$(touch${IFS}pwned)`touch${IFS}pwned2`",
     {"--code", "X$(touch${IFS}pwned)`touch${IFS}pwned2`"}},
    {"CommandSeparators",
     "Q",
     "--code X;touch pwned&&touch pwned2|cat",
     {"--code", "X;touch", "pwned&&touch", "pwned2|cat"}},
    {"Quotes", "Q", "--code a'b\"c\\d", {"--code", "a'b\"c\\d"}},
    {"GlobsAndTilde", "Q", "--code * ~ =sh {a,b} #x", {"--code", "*", "~", "=sh", "{a,b}", "#x"}},
    {"FolderWithShellCharacters", "a \"b\" $HOME `id` \\e", "--code X", {"--code", "X"}},
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.label;
}

class MacLauncherHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(MacLauncherHostile, RunnerScriptStartsTheProgramWithTheGivenArguments) {
    const auto& c = GetParam();
    test::TempDir dir;
    auto work = dir.Path() / c.folderName;
    auto exe = work / "Quirvane";
    MakeProgram(exe);

    // The title also holds a command substitution and a stray quote, and it must reach the program
    // as text.
    auto script = MacLauncherWriter::BuildMacRunnerScriptForExe("T $(touch pwned)\"", exe.string(),
                                                                work.string(), c.arguments);
    // "extra arg" holds a space, so printing it as one bracketed line shows that "$@" keeps it a
    // single argument.
    auto output = RunScript(dir, script, {"extra arg"});

    std::string expected;
    for (const auto& a : c.expectedArgs) expected += "[" + a + "]\n";
    expected += "[extra arg]\npwd=" + work.string() + "\ntitle=T $(touch pwned)\"\n";
    EXPECT_EQ(output, expected) << script;
    // Each marker is looked for in both folders, since a command that did run could run in either
    // one.
    EXPECT_FALSE(fs::exists(dir / "pwned") || fs::exists(work / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned2") || fs::exists(work / "pwned2"));
}

TEST_P(MacLauncherHostile, WrapperScriptStartsTheProgramWithTheGivenArguments) {
    const auto& c = GetParam();
    test::TempDir dir;
    auto work = dir.Path() / c.folderName;
    MakeProgram(work / "Quirvane.app" / "Contents" / "MacOS" / "Quirvane");
    auto script = MacLauncherWriter::BuildMacWrapperScriptForTemplate(
        (work / "Quirvane.app").string(), c.arguments);

    std::string expected;
    for (const auto& a : c.expectedArgs) expected += "[" + a + "]\n";

    // Started from a terminal: the script itself runs the program.
    auto inTerminal = Replace(script, "if [ -t 0 ] || [ -t 1 ]; then", "if true; then");
    // Tests run without a terminal, so the terminal test is forced true; the wrapper exports no
    // title, hence the empty title line.
    EXPECT_EQ(RunScript(dir, inTerminal, {"extra"}),
              expected + "[extra]\npwd=" + work.string() + "\ntitle=\n");

    // Started from Finder: what the here-document hands to osascript is an
    // AppleScript whose command, run by Terminal's shell, does the same.
    auto fromFinder = Replace(script, "/usr/bin/osascript <<EOF", "cat <<EOF");
    // Nothing is passed here because the Finder branch forwards no arguments.
    auto appleScript = RunScript(dir, fromFinder);
    auto command = AppleScriptCommand(appleScript);
    // The command runs in the temporary folder, so only its own cd can make the printed pwd equal
    // to work.
    auto result = test::RunTool({"sh", "-c", command}, dir.Path().string());
    EXPECT_EQ(result.output, expected + "pwd=" + work.string() + "\ntitle=\n")
        << appleScript << "\n"
        << command;

    EXPECT_FALSE(fs::exists(dir / "pwned") || fs::exists(work / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned2") || fs::exists(work / "pwned2"));
}

INSTANTIATE_TEST_SUITE_P(Values, MacLauncherHostile, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(MacLauncherWriter, InfoPlistLines) {
    // The identifier is "com.quirvane.launcher." followed by the normalized name, and the icon
    // file is named without its .icns extension.
    EXPECT_EQ(MacLauncherWriter::BuildMacInfoPlist("RMRB", "run", "AppIcon.icns"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "  <key>CFBundleName</key>\n"
              "  <string>RMRB</string>\n"
              "  <key>CFBundleDisplayName</key>\n"
              "  <string>RMRB</string>\n"
              "  <key>CFBundleIdentifier</key>\n"
              "  <string>com.quirvane.launcher.rmrb</string>\n"
              "  <key>CFBundleVersion</key>\n"
              "  <string>2.1.0.2512</string>\n"
              "  <key>CFBundleShortVersionString</key>\n"
              "  <string>2.1.0.2512</string>\n"
              "  <key>CFBundlePackageType</key>\n"
              "  <string>APPL</string>\n"
              "  <key>CFBundleExecutable</key>\n"
              "  <string>run</string>\n"
              "  <key>CFBundleIconFile</key>\n"
              "  <string>AppIcon</string>\n"
              "  <key>LSMinimumSystemVersion</key>\n"
              "  <string>10.13</string>\n"
              "  <key>LSRequiresNativeExecution</key>\n"
              "  <true/>\n"
              "</dict>\n"
              "</plist>\n");
}

TEST(MacLauncherWriter, InfoPlistEscapesTheNameAndLeavesOutAMissingIcon) {
    // All five XML special characters in the name are replaced by entities, and an empty icon
    // leaves out the whole CFBundleIconFile key.
    auto plist = MacLauncherWriter::BuildMacInfoPlist("A&B <\"C'> 2", "run", "");
    EXPECT_NE(plist.find("  <string>A&amp;B &lt;&quot;C&apos;&gt; 2</string>\n"),
              std::string::npos);
    EXPECT_EQ(plist.find("CFBundleIconFile"), std::string::npos);

    if (!test::ToolAvailable("xmllint")) GTEST_SKIP() << "xmllint (libxml2-utils) absent";
    test::TempDir dir;
    // The third name holds control byte 0x01, which XML 1.0 does not allow, so xmllint accepting
    // the file shows that the byte does not reach it as is.
    for (const auto& [name, icon] : {std::pair{"A&B <\"C'> 2", ""}, std::pair{"RMRB", "i.icns"},
                                     std::pair{"人民\x01日报", ""}}) {
        auto file =
            dir.Write("Info.plist", MacLauncherWriter::BuildMacInfoPlist(name, "run", icon));
        auto result = test::RunTool({"xmllint", "--noout", "--nonet", file.string()});
        EXPECT_EQ(result.exitCode, 0) << name << ": " << result.output;
    }
}

TEST(MacLauncherWriter, BundleIdentifierName) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"My Paper 2", "my-paper-2"}, {"  RMRB  ", "rmrb"}, {"a.b-c_d", "a.b-c-d"},
        {"人民日报", "----"},         {"ÄB", "-b"},
    };
    // Names are trimmed and lower-cased; letters, digits, '.' and '-' are kept, and each other
    // character becomes one '-', so the four-character Chinese name gives "----" and "ÄB" gives
    // "-b".
    for (const auto& c : cases) {
        EXPECT_EQ(MacLauncherWriter::NormalizeBundleName(c.name), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace qv::platform
