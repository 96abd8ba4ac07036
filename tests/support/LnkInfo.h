#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace qv::test {

// The "name : value" lines that lnkinfo prints for a shortcut file, keyed by
// name. Throws std::runtime_error with lnkinfo's output when it fails.
std::map<std::string, std::string> LnkInfo(const std::filesystem::path& file);

}  // namespace qv::test
