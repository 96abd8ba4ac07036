/*
 * The program version and display name, as compile-time constants.
 */
#pragma once

#include <string_view>

namespace qv::core {

inline constexpr std::string_view kProgramVersion = "2.1.0.2512";
inline constexpr std::string_view kDisplayName = "Quirvane";

}  // namespace qv::core
