#include "platform/pdf/PdfTestTools.h"

#include <chrono>
#include <stdexcept>

#include "support/TempDir.h"
#include "support/windows/LinuxShell.h"

// The parts of the PDF test tools that differ per system: under wine the
// tools run on the Linux machine (support/windows/LinuxShell.h).
namespace qv::test {
namespace {

// The slowest tool call (a render or the fixtures script) takes seconds; this
// only turns a lost call into an error.
constexpr std::chrono::seconds kToolLimit(300);
constexpr int kShellCannotRun = 127;

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv) {
    TempDir scratch;
    const auto out = ToolPath(scratch / "out");
    std::string line;
    for (const auto& argument : argv) line += ShellQuoted(argument) + " ";
    line += ">" + ShellQuoted(out) + " 2>/dev/null";
    CommandResult result;
    result.exitCode = RunLinuxShellLine(line, kToolLimit);
    if (result.exitCode == kShellCannotRun) throw std::runtime_error("cannot run " + argv.at(0));
    result.output = ReadFileBytes(scratch / "out");
    return result;
}

// Wine's temporary folder lies in the user's own prefix.
std::string PerUserName(const std::string& name) {
    return name;
}

}  // namespace qv::test
