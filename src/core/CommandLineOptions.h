#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv::core {

// The parsed command line; the only option is --code.
struct CommandLineOptions {
    std::optional<std::string> Code;  // upper case, or absent

    // Never fails: arguments it does not understand are ignored.
    static CommandLineOptions Parse(std::span<const std::optional<std::string>> args);
    static CommandLineOptions Parse(int argc, const char* const* argv);
};

}  // namespace qv::core
