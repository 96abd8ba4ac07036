/*
 * Splits buffered input into lines for the terminals' ReadLine, asking the caller's fill for more
 * bytes until a newline or the end of input arrives.
 */
#include "cli/ui/PendingLine.h"

namespace qv::cli {

namespace {

// Only one trailing CR is dropped: "a\r\r\n" yields "a\r".
std::string WithoutCarriageReturn(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::optional<std::string> TakeLine(std::string& pending, const std::function<bool()>& fill) {
    // Each new search starts where the last one stopped, so only freshly appended bytes are
    // scanned.
    std::size_t searched = 0;
    for (;;) {
        auto end = pending.find('\n', searched);
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return WithoutCarriageReturn(std::move(line));
        }
        searched = pending.size();
        if (!fill()) {
            if (pending.empty()) return std::nullopt;
            std::string line = std::move(pending);
            pending.clear();
            return WithoutCarriageReturn(std::move(line));
        }
    }
}

}  // namespace qv::cli
