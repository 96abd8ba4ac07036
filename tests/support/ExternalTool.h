#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

struct ToolResult {
    int exitCode = -1;   // -1 when the program could not be started or was killed
    std::string output;  // standard output and standard error, interleaved
};

// Runs a program found on PATH with the given arguments (no shell involved),
// in the given working folder (empty: the current one), and collects what it
// prints. The programs are Linux ones: a Windows test program under wine
// runs them as processes of the Linux machine that runs wine, and on Windows
// itself finds none.
ToolResult RunTool(const std::vector<std::string>& argv, const std::string& workingDirectory = "");

// True when a program of that name is on PATH.
bool ToolAvailable(const std::string& name);

// The name under which the programs of RunTool find a file of this one.
std::string ToolPath(const std::filesystem::path& path);

}  // namespace qv::test
