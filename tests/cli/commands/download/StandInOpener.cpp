/*
 * Parses the record that each start of the opener appends to, one tab-separated line per call
 * holding the process id, the argument count and the argument. WaitForCalls polls that record
 * until enough calls have arrived or its time runs out.
 */
#include "cli/commands/download/StandInOpener.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "base/Text.h"

namespace qv::cli::test {

std::vector<StandInOpener::Call> StandInOpener::Calls() const {
    std::vector<Call> calls;
    std::ifstream in(record_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string pid, argc, argument;
        std::getline(fields, pid, '\t');
        std::getline(fields, argc, '\t');
        // The argument is read to the end of the line, so tabs inside it survive; a carriage
        // return left by CRLF line endings is dropped.
        std::getline(fields, argument);
        if (!argument.empty() && argument.back() == '\r') argument.pop_back();
        // Unparsable fields become pid 0 and argc -1; -1 can never match a real count, so a
        // garbled line fails the tests' checks.
        calls.push_back({static_cast<int>(base::ParseInteger(pid).value_or(0)),
                         static_cast<int>(base::ParseInteger(argc).value_or(-1)), argument});
    }
    return calls;
}

std::vector<StandInOpener::Call> StandInOpener::WaitForCalls(std::size_t count,
                                                             std::chrono::milliseconds max) const {
    const auto until = std::chrono::steady_clock::now() + max;
    auto calls = Calls();
    while (calls.size() < count && std::chrono::steady_clock::now() < until) {
        // Polls every 20 ms and rereads the whole record each time, since it may still be growing.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        calls = Calls();
    }
    return calls;
}

}  // namespace qv::cli::test
