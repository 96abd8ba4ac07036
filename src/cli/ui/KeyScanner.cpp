#include "cli/ui/KeyScanner.h"

namespace qv::cli {

namespace {

constexpr char kEscape = '\x1b';

bool IsContinuation(unsigned char c) noexcept {
    return (c & 0xC0) == 0x80;
}

// Bytes of the UTF-8 sequence a lead byte starts; 1 for anything else.
std::size_t SequenceLength(unsigned char lead) noexcept {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

// One character from the start of bytes (not empty); a malformed sequence
// ends at the first byte that does not belong to it.
KeyScanner::Key Character(std::string_view bytes) noexcept {
    const std::size_t wanted = SequenceLength(static_cast<unsigned char>(bytes[0]));
    std::size_t length = 1;
    while (length < wanted) {
        if (length == bytes.size()) return {length, false};
        if (!IsContinuation(static_cast<unsigned char>(bytes[length]))) break;
        ++length;
    }
    return {length, true};
}

// "ESC [" then parameter and intermediate bytes up to one final byte.
KeyScanner::Key ControlSequence(std::string_view bytes) noexcept {
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (i + 1 == KeyScanner::kMaxSequenceBytes) return {i + 1, true};
        if (c >= 0x40 && c <= 0x7E) return {i + 1, true};
        if (c < 0x20 || c > 0x3F) return {i, true};  // not part of a sequence
    }
    return {bytes.size(), false};
}

}  // namespace

KeyScanner::Key KeyScanner::FirstKey(std::string_view bytes) noexcept {
    if (bytes.empty()) return {0, false};
    if (bytes[0] != kEscape) return Character(bytes);
    if (bytes.size() == 1) return {1, false};
    switch (bytes[1]) {
        case '[':
            return ControlSequence(bytes);
        case 'O':  // SS3: F1 to F4 and the keypad keys, one letter after it
            return bytes.size() >= 3 ? Key{3, true} : Key{2, false};
        case kEscape:
            return {1, true};
        default: {  // Alt with a key
            const Key rest = Character(bytes.substr(1));
            return {1 + rest.length, rest.complete};
        }
    }
}

}  // namespace qv::cli
