/*
 * Makes an anonymous pipe with a 64 KiB buffer, returning the read end first and the write end
 * second, each owned by a UniqueFd.
 */
#include "cli/commands/download/ConsolePipe.h"

#include <fcntl.h>
#include <io.h>

#include <stdexcept>

namespace qv::cli::test {

// The test's input fits this buffer whole.
constexpr unsigned kPipeBufferBytes = 64 * 1024;

std::pair<base::UniqueFd, base::UniqueFd> ConsolePipe() {
    int fds[2];
    // _O_BINARY passes bytes without newline translation, and _O_NOINHERIT keeps child processes
    // from inheriting either end.
    if (::_pipe(fds, kPipeBufferBytes, _O_BINARY | _O_NOINHERIT) != 0) {
        throw std::runtime_error("_pipe failed");
    }
    return {base::UniqueFd(fds[0]), base::UniqueFd(fds[1])};
}

}  // namespace qv::cli::test
