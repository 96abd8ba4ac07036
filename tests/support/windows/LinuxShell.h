#pragma once

#include <chrono>
#include <filesystem>
#include <string>

// The checking tools are Linux programs. Under wine a Windows program can
// start one as a process of the Linux machine, but gets back neither its
// handle nor its output, so a script leaves both in files.
namespace qv::test {

// Runs one line of /bin/sh on the Linux machine, standard input from
// /dev/null and its output where the line's own redirections say, and
// returns its exit status. Throws outside wine, and when no status comes
// within the limit.
int RunLinuxShellLine(const std::string& line, std::chrono::seconds limit);

// The text as one word of a shell line.
std::string ShellQuoted(const std::string& text);

}  // namespace qv::test
