#pragma once

#include "core/MenuItem.h"

namespace qv::cli {

// The user's last menu choice, carried from the prompts and the per-date step
// back to the download command's loop. Only the main flow touches it.
inline core::MenuItem CurrentMenuItem = core::MenuItem::None;

}  // namespace qv::cli
