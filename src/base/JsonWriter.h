#pragma once

#include <string>

#include "base/JsonDocument.h"

namespace qv::base {

// Compact JSON text: no blanks, numbers as written, non-ASCII unescaped.
std::string WriteCompactJson(JsonElement element);

// Appends a JSON string literal for text: the quotation mark, the backslash
// and control characters (U+0000-U+001F, U+007F-U+009F) escaped, all else as is.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace qv::base
