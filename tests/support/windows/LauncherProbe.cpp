#include "support/LauncherProbe.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "base/WideText.h"
#include "support/ExternalTool.h"

namespace qv::test {
namespace {

// The "name : value" lines that lnkinfo prints, keyed by name.
std::map<std::string, std::string> LnkInfo(const std::filesystem::path& file) {
    auto result = RunTool({"lnkinfo", ToolPath(file)});
    if (result.exitCode != 0) throw std::runtime_error("lnkinfo failed: " + result.output);
    std::map<std::string, std::string> values;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        auto key = line.substr(0, colon);
        auto value = line.substr(colon + 1);
        key.erase(0, key.find_first_not_of('\t'));
        key.erase(key.find_last_not_of(" \t") + 1);
        if (!value.empty() && value.front() == ' ') value.erase(0, 1);
        values.emplace(key, value);
    }
    return values;
}

// The arguments as a program started with them receives them (the C
// runtime's rules, which CommandLineToArgvW follows after the program name).
std::vector<std::string> ArgumentWords(const std::string& arguments) {
    const auto line = L"program " + base::WideText::Widen(arguments);
    int count = 0;
    std::unique_ptr<LPWSTR, decltype(&LocalFree)> words(CommandLineToArgvW(line.c_str(), &count),
                                                        &LocalFree);
    if (!words) throw std::runtime_error("CommandLineToArgvW failed");
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) out.push_back(base::WideText::Narrow(words.get()[i]));
    return out;
}

}  // namespace

std::filesystem::path LauncherFile(const std::filesystem::path& folder, const std::string& name) {
    return folder / (name + ".lnk");
}

std::string LauncherReaderMissing() {
    return ToolAvailable("lnkinfo") ? "" : "lnkinfo (liblnk-utils) not installed";
}

Launch ReadLauncher(const std::filesystem::path& file) {
    auto values = LnkInfo(file);
    Launch launch;
    launch.name = values["Description"];
    launch.program = values["Local path"];
    launch.arguments = ArgumentWords(values["Command line arguments"]);
    launch.folder = values["Working directory"];
    return launch;
}

}  // namespace qv::test
