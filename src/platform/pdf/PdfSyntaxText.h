#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

// PDF syntax for values the merge writes itself.
class PdfSyntaxText {
  public:
    // A literal string: parentheses, backslashes and line ends escaped.
    static std::string String(std::string_view bytes);
    // A hexadecimal string.
    static std::string HexString(std::string_view bytes);
    // A name from its decoded text (leading "/" included): bytes a name
    // cannot hold as they are written as #xx.
    static void AppendName(std::string& out, std::string_view name);
};

}  // namespace qv::platform
