#pragma once

#include <utility>

#include "base/UniqueFd.h"

namespace qv::cli::test {

// A pipe (read end, write end) that programs the front end starts do not
// inherit, so they never hold it open.
std::pair<base::UniqueFd, base::UniqueFd> ConsolePipe();

}  // namespace qv::cli::test
