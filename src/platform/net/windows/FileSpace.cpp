#include "platform/net/FileSpace.h"

namespace qv::platform {

// Not measured on NTFS: writes allocate as they go, as they always did.
void FileSpace::Reserve(int, std::uint64_t) noexcept {}

}  // namespace qv::platform
