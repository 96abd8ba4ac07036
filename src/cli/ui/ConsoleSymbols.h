#pragma once

#include <string_view>

namespace qv::cli {

// The four glyphs of the displays: Unicode when the console shows them one
// cell wide, else ASCII; chosen once, by a probe on first use.
class ConsoleSymbols {
  public:
    ConsoleSymbols() = delete;

    static bool DetectUnicodeSymbolSupport();
    static bool EncodingSupportsChar(char32_t c);

    static std::string_view Filled();  // U+25A0 or #
    static std::string_view Empty();   // U+25AC or -
    static std::string_view Arrow();   // U+27A4 or >
    static std::string_view Info();    // U+24D8 or *
};

}  // namespace qv::cli
