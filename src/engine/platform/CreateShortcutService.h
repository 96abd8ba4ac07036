#pragma once

#include <optional>
#include <string>

namespace qv::engine {

// Leaves a launcher in the program's folder that starts the program on one
// newspaper ("--code" and the code).
class CreateShortcutService {
  public:
    // For the running program (AppConfig's ExePath and BaseDir). Never throws;
    // a launcher that cannot be written, or that exists already, is left as is.
    static void TryCreateShortcut(const std::optional<std::string>& code);
    // The same for the given program file and program folder.
    static void TryCreateShortcut(const std::optional<std::string>& code,
                                  const std::string& exePath, const std::string& baseDir);
};

}  // namespace qv::engine
