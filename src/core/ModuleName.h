#pragma once

#include <string_view>

namespace qv::core {

// Area tag of messages and errors; value 2 is unassigned.
enum class ModuleName { Agreement = 0, Config = 1, Input = 3, Download = 4, Update = 5, IO = 6 };

// The tag as messages print it: the name in upper case.
std::string_view ToUpperName(ModuleName module) noexcept;

}  // namespace qv::core
