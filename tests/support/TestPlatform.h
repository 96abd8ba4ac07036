#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

// The few things the test helpers do differently per system.
class TestPlatform {
  public:
    // Creates a new folder whose name starts with prefix inside parent.
    static std::filesystem::path MakeUniqueFolder(const std::filesystem::path& parent,
                                                  const std::string& prefix);
    // Sets or, with nullopt, removes an environment variable of this process.
    static void SetEnv(const std::string& name, const std::optional<std::string>& value);
    // The environment variables that name the system temporary folder.
    static const std::vector<std::string>& TempFolderVariables();
    // Whether this process may create symbolic links (Windows needs a
    // privilege or developer mode; wine has none).
    static bool SymbolicLinksAvailable();
    // Whether this Windows program runs under wine, whose file times stand
    // in a file's last write for its creation.
    static bool UnderWine();
    // Whether this program was built with AddressSanitizer.
    static bool UnderAddressSanitizer();
};

}  // namespace qv::test
