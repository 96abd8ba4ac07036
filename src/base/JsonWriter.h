#pragma once

#include <string>

#include "base/JsonValue.h"

namespace qv::base {

// Compact JSON text: no blanks, numbers as written, non-ASCII unescaped.
std::string WriteCompactJson(const JsonValue& value);

// Appends a JSON string literal for text.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace qv::base
