#pragma once

#include <string>

namespace qv::platform {

// A new random (version 4) GUID as 32 lower-case hexadecimal digits without
// hyphens; names temporary files that must not collide.
std::string NewGuidHex();

}  // namespace qv::platform
