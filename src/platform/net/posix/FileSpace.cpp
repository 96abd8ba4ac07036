#include "platform/net/FileSpace.h"

#include <fcntl.h>

#include <limits>

namespace qv::platform {

void FileSpace::Reserve(int fd, std::uint64_t bytes) noexcept {
    if (bytes == 0 || bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return;
    // The size stays that of what was written, so a body cut short never
    // shows a reserved tail.
    (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
}

}  // namespace qv::platform
