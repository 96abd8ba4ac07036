/*
 * Runs lnkinfo on a shortcut and splits each output line that holds a colon into a trimmed key and
 * value. Lines without a colon are skipped.
 */
#include "support/LnkInfo.h"

#include <sstream>
#include <stdexcept>

#include "support/ExternalTool.h"

namespace qv::test {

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
        // The key loses its leading tabs and any trailing spaces or tabs. The value loses only the
        // one space after the colon.
        key.erase(0, key.find_first_not_of('\t'));
        key.erase(key.find_last_not_of(" \t") + 1);
        if (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // emplace keeps the first value when a key appears twice.
        values.emplace(key, value);
    }
    return values;
}

}  // namespace qv::test
