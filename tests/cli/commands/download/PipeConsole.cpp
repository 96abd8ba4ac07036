/*
 * Builds two pipes, fills the input pipe and closes its writing end, then installs a Terminal over
 * the input reader and the output writer. A thread copies whatever arrives on the output pipe into
 * screen_. Finish undoes this once, and the destructor calls it for tests that did not.
 */
#include "cli/commands/download/PipeConsole.h"

#include <unistd.h>

#include <stdexcept>

#include "cli/commands/download/ConsolePipe.h"

namespace qv::cli::test {

PipeConsole::PipeConsole(const std::string& input) {
    auto [inRead, inWrite] = ConsolePipe();
    auto [outRead, outWrite] = ConsolePipe();
    // The input is small: it fits the pipe's buffer, and the pipe ends after it.
    if (::write(inWrite.Get(), input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        throw std::runtime_error("input does not fit the pipe");
    }
    inWrite.Close();
    inputRead_ = std::move(inRead);
    outputWrite_ = std::move(outWrite);
    outputRead_ = std::move(outRead);
    // Only this thread writes screen_ until it is joined in Finish, which is why Finish returns
    // screen_ only after the join.
    drain_ = std::thread([this] {
        char buf[4096];
        for (;;) {
            auto n = ::read(outputRead_.Get(), buf, sizeof buf);
            if (n <= 0) break;
            screen_.append(buf, static_cast<std::size_t>(n));
        }
    });
    previous_ = Terminal::Replace(Terminal::Open(inputRead_.Get(), outputWrite_.Get()));
}

std::string PipeConsole::Finish() {
    if (!finished_) {
        finished_ = true;
        Terminal::Replace(std::move(previous_));
        // Closing the writing end lets read return 0, which ends the drain loop; without it the
        // join would wait forever.
        outputWrite_.Close();
        drain_.join();
    }
    return screen_;
}

PipeConsole::~PipeConsole() {
    Finish();
}

}  // namespace qv::cli::test
