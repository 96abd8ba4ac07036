/*
 * Makes a close-on-exec pipe, returning the read end first and the write end second, each owned by
 * a UniqueFd.
 */
#include "cli/commands/download/ConsolePipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace qv::cli::test {

std::pair<base::UniqueFd, base::UniqueFd> ConsolePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    return {base::UniqueFd(fds[0]), base::UniqueFd(fds[1])};
}

}  // namespace qv::cli::test
