#pragma once

#include "base/PlatformFolders.h"

namespace qv::base {

// This platform's answers; one implementation per platform.
PlatformFolders SystemPlatformFolders();

}  // namespace qv::base
