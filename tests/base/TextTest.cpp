#include "base/Text.h"

#include <gtest/gtest.h>

namespace qv::base {
namespace {

TEST(Text, TrimUsesUnicodeWhiteSpace) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"  a b  ", "a b"},
        {"\t\r\n\v\fx\n", "x"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},      // no-break space, ideographic space
        {"\xE2\x80\xA8x\xE2\x80\x8A", "x"},  // line separator, hair space
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not White_Space
        {"", ""},
        {" \xC2\x85 ", ""},  // next line
        // Bytes that are no code point stay, at either end of what is kept.
        {"x\xE3\x80 ", "x\xE3\x80"},
        {" \xE3\x80x", "\xE3\x80x"},
        {"\xC3x\xE3\x80\x80", "\xC3x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Trim(c.in), c.out) << c.in;
    }
    EXPECT_TRUE(IsBlank(std::optional<std::string>()));
    EXPECT_TRUE(IsBlank("\xE3\x80\x80 "));
    EXPECT_FALSE(IsBlank(" a "));
}

TEST(Text, OrdinalIgnoreCase) {
    EXPECT_TRUE(EqualsIgnoreCase("fileUrls", "FILEURLS"));
    EXPECT_TRUE(EqualsIgnoreCase("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"));  // été / ÉTÉ
    EXPECT_FALSE(EqualsIgnoreCase("fileUrls", " fileUrls"));
    EXPECT_FALSE(EqualsIgnoreCase("a", "ab"));
    EXPECT_TRUE(AsciiEqualsIgnoreCase("--CODE", "--code"));
    EXPECT_FALSE(AsciiEqualsIgnoreCase("\xC3\xA9", "\xC3\x89"));
    EXPECT_EQ(ToUpperInvariant("abc-\xC3\xA9x"), "ABC-\xC3\x89X");
    EXPECT_EQ(ToUpperInvariant("stra\xC3\x9F"
                               "e"),
              "STRA\xC3\x9F"
              "E");  // no simple mapping for sharp s
    EXPECT_FALSE(EqualsIgnoreCase("\xC3\x9F", "\xE1\xBA\x9E"));
}

TEST(Text, InvalidUtf8BecomesReplacementCharacter) {
    EXPECT_EQ(ToValidUtf8("a\xFF"
                          "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(ToValidUtf8("\xEF\xBB\xBFok"), "\xEF\xBB\xBFok");  // a byte-order mark stays
    // One U+FFFD for each maximal ill-formed prefix.
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"\xC3", r},  // truncated at the end
        {"\xE6\x97"
         "A",
         r + "A"},  // truncated 3-byte form
        {"\xF0\x9F\x98"
         "A",
         r + "A"},                            // truncated 4-byte form
        {"\x80\x80", r + r},                  // lone continuations
        {"\xE0\x80\x80", r + r + r},          // overlong
        {"\xED\xA0\x80", r + r + r},          // surrogate
        {"\xC0\xAF", r + r},                  // overlong two-byte form
        {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
    };
    for (const auto& [in, expected] : cases) {
        EXPECT_EQ(ToValidUtf8(in), expected);
    }
}

TEST(Text, IntegersWithoutLocale) {
    EXPECT_EQ(FormatInteger(7, 3), "007");
    EXPECT_EQ(FormatInteger(1234, 3), "1234");
    EXPECT_EQ(FormatInteger(-5, 2), "-05");
    EXPECT_EQ(ParseInteger("-42"), -42);
    EXPECT_EQ(ParseInteger("+1"), std::nullopt);
    EXPECT_EQ(ParseInteger("99999999999999999999"), std::nullopt);
    EXPECT_EQ(ParseInteger(" 1"), std::nullopt);
}

}  // namespace
}  // namespace qv::base
