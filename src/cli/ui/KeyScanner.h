#pragma once

#include <cstddef>
#include <string_view>

namespace qv::cli {

// Where the first key ends in the bytes a terminal sent: one UTF-8
// character, or a whole escape sequence (an arrow or function key, Alt with
// a key). A key wait takes exactly these bytes and leaves the rest of the
// input, typed ahead or pasted, to the next prompt.
class KeyScanner {
  public:
    KeyScanner() = delete;

    // The longest escape sequence taken as one key; a longer one is cut there.
    static constexpr std::size_t kMaxSequenceBytes = 32;

    struct Key {
        std::size_t length = 0;  // bytes of the first key seen so far
        bool complete = false;   // false: the bytes end where more of it may follow
    };

    static Key FirstKey(std::string_view bytes) noexcept;
};

}  // namespace qv::cli
