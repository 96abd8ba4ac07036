/*
 * Checks KeyScanner::FirstKey on what a terminal sends. It reports the byte length of the first
 * key in the buffer and whether that key is complete or more bytes could still extend it, which
 * tells the caller whether to wait.
 */
#include "cli/ui/KeyScanner.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::cli {
namespace {

TEST(KeyScanner, FirstKeyOfWhatTheTerminalSent) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t length;
        bool complete;
    };
    // ESC [ followed by forty digits and ~ is too long to accept whole, so the key is cut at
    // kMaxSequenceBytes and counted as complete.
    const std::string longSequence = "\x1b[" + std::string(40, '1') + "~";
    // For example, ESC [ 1 5 ; 2 ~ is seven bytes and leaves the x after it. In ESC [ 1 followed
    // by a newline, the newline ends the key after three bytes. ESC ESC [ A gives the first Escape
    // alone as a complete key.
    const Case cases[] = {
        {"nothing yet", "", 0, false},
        {"a letter, the rest typed ahead", "xdemo\n", 1, true},
        {"Enter", "\rdemo", 1, true},
        {"two-byte character", "\xC3\xA9tat", 2, true},
        {"three-byte character", "\xE6\x97\xA5\xE6\x8A\xA5", 3, true},
        {"four-byte character", "\xF0\x9F\x98\x80x", 4, true},
        {"character cut short", "\xE6\x97", 2, false},
        {"malformed character ends at the foreign byte", "\xE6x", 1, true},
        {"stray continuation byte", "\x80x", 1, true},
        {"arrow", "\x1b[Ademo", 3, true},
        {"function key with parameters", "\x1b[15;2~x", 7, true},
        {"arrow cut short", "\x1b[1;", 4, false},
        {"SS3 function key", "\x1bOPx", 3, true},
        {"SS3 cut short", "\x1bO", 2, false},
        {"Alt with a letter", "\x1bxdemo", 2, true},
        {"Alt with a character", "\x1b\xC3\xA9x", 3, true},
        {"Escape alone, more may follow", "\x1b", 1, false},
        {"Escape then Escape", "\x1b\x1b[A", 1, true},
        {"broken sequence ends before the foreign byte", "\x1b[1\ndemo", 3, true},
        {"endless sequence is cut", longSequence, KeyScanner::kMaxSequenceBytes, true},
        {"Ctrl+C", "\x03rest", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = KeyScanner::FirstKey(c.bytes);
        EXPECT_EQ(key.length, c.length);
        EXPECT_EQ(key.complete, c.complete);
    }
}

}  // namespace
}  // namespace qv::cli
