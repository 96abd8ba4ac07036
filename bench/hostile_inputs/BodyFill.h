#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::bench {

// Appends what unit(i) gives for i = 0, 1, ... while it fits, then pads with
// blanks (which neither HTML nor JSON minds) to exactly bytes, leaving room
// for the tail.
template <typename Unit>
void Fill(std::string& text, std::size_t bytes, std::string_view tail, Unit unit) {
    std::string piece;
    for (std::uint64_t i = 0;; ++i) {
        piece.clear();
        unit(i, piece);
        if (text.size() + piece.size() + tail.size() > bytes) break;
        text += piece;
    }
    text.append(bytes - text.size() - tail.size(), ' ');
    text += tail;
}

}  // namespace qv::bench
