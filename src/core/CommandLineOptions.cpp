/*
 * Reads --code from the arguments, accepting both "--code=VALUE" and "--code VALUE". Later
 * occurrences override earlier ones, and the value is trimmed and upper-cased.
 */
#include "core/CommandLineOptions.h"

#include "base/Text.h"

namespace qv::core {

CommandLineOptions CommandLineOptions::Parse(std::span<const std::optional<std::string>> args) {
    std::optional<std::string> candidate;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!args[i]) continue;
        const std::string& arg = *args[i];
        // The name is matched without regard to case, so "--CODE= ab " yields "AB". A blank value
        // leaves any earlier candidate in place.
        if (arg.size() >= 7 && arg.starts_with("--") && arg[6] == '=' &&
            base::AsciiEqualsIgnoreCase(std::string_view(arg).substr(2, 4), "code")) {
            auto value = base::Trim(std::string_view(arg).substr(7));
            if (!base::IsBlank(value)) candidate = std::string(value);
        } else if (base::AsciiEqualsIgnoreCase(arg, "--code") && i + 1 < args.size()) {
            const auto& next = args[i + 1];
            if (next && !base::IsBlank(*next) && !next->starts_with("-")) {
                candidate = std::string(base::Trim(*next));
                ++i;
            }
        }
    }
    CommandLineOptions options;
    if (!base::IsBlank(candidate)) options.Code = base::ToUpperInvariant(*candidate);
    return options;
}

CommandLineOptions CommandLineOptions::Parse(int argc, const char* const* argv) {
    std::vector<std::optional<std::string>> args;
    // Starts at 1 to skip the program name; null argv entries are kept as absent values.
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i] ? std::optional<std::string>(argv[i]) : std::nullopt);
    }
    return Parse(args);
}

}  // namespace qv::core
