#include "support/LauncherProbe.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <memory>
#include <stdexcept>

#include "base/WideText.h"
#include "support/ExternalTool.h"
#include "support/LnkInfo.h"

namespace qv::test {
namespace {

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
