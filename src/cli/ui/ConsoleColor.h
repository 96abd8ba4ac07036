#pragma once

namespace qv::cli {

// The 16-colour console palette, plus the terminal's own default foreground
// (a terminal's colour cannot be read back, so that is where it starts).
enum class ConsoleColor {
    Default = -1,
    Black = 0,
    DarkBlue = 1,
    DarkGreen = 2,
    DarkCyan = 3,
    DarkRed = 4,
    DarkMagenta = 5,
    DarkYellow = 6,
    Gray = 7,
    DarkGray = 8,
    Blue = 9,
    Green = 10,
    Cyan = 11,
    Red = 12,
    Magenta = 13,
    Yellow = 14,
    White = 15
};

}  // namespace qv::cli
