// A key wait takes one key and leaves what was typed ahead or pasted after it
// to the next prompt, on a terminal and on redirected input.

#include <gtest/gtest.h>

#include <string>

#include "cli/ui/ChildConsole.h"
#include "cli/ui/Terminal.h"

namespace qv::cli {
namespace {

using test::ChildTerminal;
using test::RunWithPipes;

// An answer line, a key wait, then the next prompt's line, as after the
// agreement.
int AnswerKeyThenLine() {
    auto& t = Terminal::Current();
    t.Write("answer?");
    t.Write("[" + t.ReadLine().value_or("EOF") + "]key?");
    t.ReadKey();
    t.Write("code?");
    t.Write("[" + t.ReadLine().value_or("EOF") + "]");
    return 0;
}

bool Raw(const termios& mode) {
    return (mode.c_lflag & ICANON) == 0;
}

TEST(KeyRead, TypedAheadInOneBurstBeforeTheWait) {
    ChildTerminal child(AnswerKeyThenLine);
    ASSERT_TRUE(child.WaitFor("answer?"));
    child.Type("yes\nxdemo\n");  // pasted: all of it before the key wait begins
    auto result = child.Finish();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "answer?[yes]key?code?[demo]");
}

TEST(KeyRead, AMultiByteKeyIsOneKeyAndTheRestStays) {
    struct Case {
        const char* name;
        std::string key;
    };
    const Case cases[] = {
        {"letter", "x"},
        {"Enter", "\r"},
        {"accented letter", "\xC3\xA9"},
        {"CJK character", "\xE6\x97\xA5"},
        {"character beyond U+FFFF", "\xF0\x9F\x98\x80"},
        {"arrow", "\x1b[A"},
        {"function key", "\x1b[15~"},
        {"SS3 function key", "\x1bOP"},
        {"Alt with a letter", "\x1bx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildTerminal child(AnswerKeyThenLine);
        ASSERT_TRUE(child.WaitFor("answer?"));
        child.Type("yes\n");
        ASSERT_TRUE(child.WaitFor("key?"));
        ASSERT_TRUE(child.WaitForMode(Raw));
        child.Type(c.key + "demo\n");  // the key, and typed on at once
        auto result = child.Finish();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, "answer?[yes]key?code?[demo]");
    }
}

TEST(KeyRead, EscapeAloneIsAKey) {
    ChildTerminal child(AnswerKeyThenLine);
    ASSERT_TRUE(child.WaitFor("answer?"));
    child.Type("yes\n");
    ASSERT_TRUE(child.WaitForMode(Raw));
    child.Type("\x1b");
    ASSERT_TRUE(child.WaitFor("answer?[yes]key?code?"));
    child.Type("demo\n");
    auto result = child.Finish();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "answer?[yes]key?code?[demo]");
}

TEST(KeyRead, RedirectedInputLosesNothingToTheWait) {
    // No key can be read from a pipe: the wait takes nothing and every line
    // goes to the prompts.
    auto result = RunWithPipes("yes\ndemo\n", AnswerKeyThenLine);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "answer?[yes]key?code?[demo]");
}

}  // namespace
}  // namespace qv::cli
