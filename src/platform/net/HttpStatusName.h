#pragma once

#include <string>

namespace qv::platform {

// The name of an HTTP status in failure texts ("NotFound" for 404); the
// decimal number itself for a code without a name.
std::string HttpStatusName(int code);

}  // namespace qv::platform
