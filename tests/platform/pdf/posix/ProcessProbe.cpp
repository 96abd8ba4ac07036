/*
 * Treats a process as gone once a non-blocking waitpid finds no such child.
 */
#include "platform/pdf/ProcessProbe.h"

#include <sys/wait.h>

#include <cerrno>

namespace qv::test {

bool ProcessGone(std::int64_t pid) {
    int status = 0;
    return ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG) == -1 && errno == ECHILD;
}

}  // namespace qv::test
