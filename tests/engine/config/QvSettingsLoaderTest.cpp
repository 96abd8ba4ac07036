/*
 * Tests QvSettingsLoader, which reads Settings.txt. ParseOnOff returns a pair whose first value
 * tells whether the word was recognised and whose second gives its value. ReadFlags takes a path
 * and starting values for autoDownload, autoOpen and autoCreateShortcut, in that order. It returns
 * the three values after applying each valid key=value line of the file. The case tables show
 * which lines count and which are passed over.
 */
#include "engine/config/QvSettingsLoader.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace qv::engine {
namespace {

using Flags = std::tuple<bool, bool, bool>;
// T and F keep the case tables short enough to line up.
constexpr bool T = true;
constexpr bool F = false;

// Only "on" and "off" are recognised, in any ASCII letter case and with nothing around them; a
// leading blank, a prefix or a longer word gives {false, false}.
TEST(QvSettingsLoader, ParseOnOffTakesOnlyTheTwoWords) {
    struct Case {
        const char* text;
        std::pair<bool, bool> expected;
    };
    const Case cases[] = {
        {"on", {T, T}},  {"ON", {T, T}},   {"oN", {T, T}},        {"off", {T, F}},
        {"OfF", {T, F}}, {"", {F, F}},     {"o", {F, F}},         {"onn", {F, F}},
        {" on", {F, F}}, {"yes", {F, F}},  {"true", {F, F}},      {"0", {F, F}},
        {"of", {F, F}},  {"offf", {F, F}}, {"\xC3\x96N", {F, F}},  // not ASCII: no case folding
                                                                   // beyond ASCII
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QvSettingsLoader::ParseOnOff(c.text), c.expected);
    }
}

// The text is split at the first '=', the key and value are trimmed, and the key is matched in any
// letter case. A line whose value is not on or off, which starts with '#' after blanks, or which
// has no key or no '=', changes nothing. Each case's starting flags are chosen so that any change
// would show.
TEST(QvSettingsLoader, LineRules) {
    struct Case {
        const char* name;
        std::string content;
        Flags start;
        Flags expected;
    };
    const Case cases[] = {
        {"value in upper case, blanks around", "autoDownload = OFF", {T, T, T}, {F, T, T}},
        {"comment", "#autoOpen=off", {T, T, T}, {T, T, T}},
        {"indented comment", "   # autoOpen=off", {T, T, T}, {T, T, T}},
        {"unknown value", "autoOpen=maybe", {T, T, T}, {T, T, T}},
        {"no key", "=on", {F, F, F}, {F, F, F}},
        {"no key after trimming", "  = on", {F, F, F}, {F, F, F}},
        {"no equals sign", "autoOpen", {T, T, T}, {T, T, T}},
        {"empty value", "autoOpen=", {T, T, T}, {T, T, T}},
        {"second equals sign belongs to the value", "autoOpen==off", {T, T, T}, {T, T, T}},
        {"trailing comment spoils the value", "autoOpen=off # no", {T, T, T}, {T, T, T}},
        {"unknown key", "autoOpenX=off", {T, T, T}, {T, T, T}},
        {"key in any letter case", "AUTOOPEN=off", {T, T, T}, {T, F, T}},
        {"tabs and Unicode blanks trimmed",
         "\t\xC2\xA0"
         "autoCreateShortcut\t=\toff\xE2\x80\x83",
         {T, T, T},
         {T, T, F}},
        {"last valid line wins", "autoOpen=off\nAUTOOPEN=on", {F, F, F}, {F, T, F}},
        {"an invalid later line does not undo",
         "autoOpen=on\nautoOpen=maybe",
         {F, F, F},
         {F, T, F}},
        {"CR, CR LF and LF line ends",
         "autoDownload=off\rautoOpen=off\r\nautoCreateShortcut=off\n",
         {T, T, T},
         {F, F, F}},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "autoDownload=off",
         {T, T, T},
         {F, T, T}},
        {"empty file", "", {T, F, T}, {T, F, T}},
        {"each key sets its own value",
         "autoCreateShortcut=on\nautoDownload=on",
         {F, F, F},
         {T, F, T}},
    };
    qv::test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the same file name, replacing the previous content.
        auto path = dir.Write("Settings.txt", c.content).string();
        auto [a, b, d] = c.start;
        EXPECT_EQ(QvSettingsLoader::ReadFlags(path, a, b, d), c.expected);
    }
}

// When the path is missing or names a folder, ReadFlags returns the three starting values
// unchanged.
TEST(QvSettingsLoader, NoFileLeavesTheValues) {
    qv::test::TempDir dir;
    EXPECT_EQ(QvSettingsLoader::ReadFlags((dir / "Settings.txt").string(), T, F, T),
              Flags(T, F, T));
    // A folder of that name is no settings file.
    EXPECT_EQ(QvSettingsLoader::ReadFlags(dir.Path().string(), F, T, F), Flags(F, T, F));
}

}  // namespace
}  // namespace qv::engine
