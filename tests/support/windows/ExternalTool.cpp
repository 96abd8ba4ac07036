#include "support/ExternalTool.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/TempDir.h"
#include "support/windows/LinuxShell.h"

// The checking tools are Linux programs: under wine they run on the Linux
// machine; on Windows itself there are none.
namespace qv::test {
namespace {

// Only turns a lost call into a failure.
constexpr std::chrono::seconds kToolLimit(120);
constexpr int kShellCannotRun = 127;

}  // namespace

ToolResult RunTool(const std::vector<std::string>& argv, const std::string& workingDirectory) {
    ToolResult result;
    if (argv.empty()) return result;
    try {
        TempDir scratch;
        std::string line;
        if (!workingDirectory.empty())
            line += "cd " + ShellQuoted(ToolPath(workingDirectory)) + " && ";
        line += "exec";
        for (const auto& argument : argv) line += " " + ShellQuoted(argument);
        line += " >" + ShellQuoted(ToolPath(scratch / "out")) + " 2>&1";
        const int exitCode = RunLinuxShellLine(line, kToolLimit);
        if (exitCode == kShellCannotRun) return result;
        result.exitCode = exitCode;
        std::ifstream in(scratch / "out", std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        result.output = out.str();
    } catch (const std::runtime_error&) {
        result.exitCode = -1;
    }
    return result;
}

bool ToolAvailable(const std::string& name) {
    return RunTool({"sh", "-c", "command -v \"$1\" >/dev/null", "sh", name}).exitCode == 0;
}

}  // namespace qv::test
