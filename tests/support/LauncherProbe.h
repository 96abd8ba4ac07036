#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Reads back the launcher that the running system's writer leaves: a desktop
// entry on Linux, a shortcut (.lnk) on Windows, read with lnkinfo.
namespace qv::test {

struct Launch {
    std::string name;                    // the name the launcher shows
    std::string program;                 // what it starts
    std::vector<std::string> arguments;  // as the program receives them
    std::string folder;                  // where it starts it
};

// The file the writer makes for a launcher name in a folder.
std::filesystem::path LauncherFile(const std::filesystem::path& folder, const std::string& name);

// Why launchers cannot be read back here; empty when they can.
std::string LauncherReaderMissing();

// What the launcher file starts, as the system would split its command.
Launch ReadLauncher(const std::filesystem::path& file);

// Expects the launcher file to show the name and to start the program (the
// same file) in the folder with the arguments.
void ExpectLaunch(const std::filesystem::path& file, const std::string& name,
                  const std::filesystem::path& program, const std::filesystem::path& folder,
                  const std::vector<std::string>& arguments);

}  // namespace qv::test
