/*
 * Checks the JSON reader and writer by round trip: each accepted text is parsed with ParseJson and
 * written back with WriteCompactJson, so a case passes only if both together give the compact text
 * it expects. Forbidden texts must throw JsonReadError. Lookup on an object with a repeated name
 * must return the last entry while AsObject keeps every entry. The writer escapes control
 * characters but leaves slashes and non-ASCII bytes as they are.
 */
#include "base/JsonReader.h"

#include <gtest/gtest.h>

#include "base/JsonReadError.h"
#include "base/JsonWriter.h"

namespace qv::base {
namespace {

// Builds depth nested empty arrays, for example Nested(2) is "[[]]"; 64 levels parse and 65 throw,
// so the nesting limit lies between them.
std::string Nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonReader, AcceptsTheReaderRules) {
    struct Case {
        const char* name;
        std::string text;
        std::string compact;
    };
    const Case cases[] = {
        {"line comment", "// lead\n{\"a\":1}", R"({"a":1})"},
        {"block comment between tokens", "{\"a\" /* x */ : /* y */ 1}", R"({"a":1})"},
        {"comment after the value", "{\"a\":1} // tail", R"({"a":1})"},
        {"trailing comma in object", "{\"a\":1,}", R"({"a":1})"},
        {"trailing comma in array", "[1,2,]", "[1,2]"},
        {"blank around the value", " \r\n\t{}\n ", "{}"},
        {"numbers keep their text", "[2.50,1e3,-0,1E+21,0.00001]", "[2.50,1e3,-0,1E+21,0.00001]"},
        {"repeated names kept in order", R"({"a":1,"b":2,"a":3})", R"({"a":1,"b":2,"a":3})"},
        {"non-ASCII kept", "{\"k\":\"\\u00e9\xE4\xB8\xAD\"}", "{\"k\":\"\xC3\xA9\xE4\xB8\xAD\"}"},
        {"escapes decoded", R"(["a\"b\\c\n"])", R"(["a\"b\\c\n"])"},
        {"64 levels", Nested(64), Nested(64)},
        {"null root", "null", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the written text, rather than walking the tree, shows dropped comments,
        // removed trailing commas and number text kept as written all at once.
        EXPECT_EQ(WriteCompactJson(ParseJson(c.text)), c.compact);
    }
}

TEST(JsonReader, RefusesWhatTheRulesForbid) {
    const std::pair<const char*, std::string> cases[] = {
        {"empty text", ""},
        {"only a comment", "/* nothing */"},
        {"two values", "{} {}"},
        {"garbage after the value", "[1] x"},
        {"65 levels", Nested(65)},
        {"unterminated object", "{\"a\":1"},
        {"single quotes", "{'a':1}"},
        {"leading zero", "[01]"},
        {"unclosed block comment", "{} /* open"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(ParseJson(text), JsonReadError);
    }
}

TEST(JsonValue, LookupTakesTheLastRepeatedName) {
    auto doc = ParseJson(R"({"a":1,"b":2,"a":"last"})");
    // ASSERT rather than EXPECT, so a null result stops the test before the next line dereferences
    // it.
    ASSERT_NE(doc.Find("a"), nullptr);
    EXPECT_EQ(doc.Find("a")->AsString(), "last");
    EXPECT_EQ(doc.Find("A"), nullptr);
    EXPECT_EQ(doc.AsObject().size(), 3u);
}

TEST(JsonWriter, EscapesControlCharactersOnly) {
    auto doc = JsonValue::MakeString(std::string("\x01\t/\xC3\xA9", 5));
    EXPECT_EQ(WriteCompactJson(doc), "\"\\u0001\\t/\xC3\xA9\"");
}

}  // namespace
}  // namespace qv::base
