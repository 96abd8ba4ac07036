#include "base/JsonDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/JsonLimitError.h"
#include "base/JsonReadError.h"
#include "base/JsonWriter.h"

namespace qv::base {
namespace {

void ExpectNavigation(const JsonDocument& doc);

using ParseFunction = JsonDocument (*)(std::string_view);
// Both parse forms, so a test can run the same checks through each; kParsers[0] is the copying
// one.
const ParseFunction kParsers[] = {&JsonDocument::Parse, &JsonDocument::ParseBorrowing};

// Nested(2) gives "[[]]": depth empty arrays, each inside the next.
std::string Nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonDocument, AcceptsTheReaderRules) {
    struct Case {
        const char* name;
        std::string text;
        std::string compact;
    };
    const Case cases[] = {
        {"line comment", "// lead\n{\"a\":1}", R"({"a":1})"},
        {"block comment between tokens", "{\"a\" /* x */ : /* y */ 1}", R"({"a":1})"},
        {"comment after the value", "{\"a\":1} // tail", R"({"a":1})"},
        {"comments around the value", "// lead\n{\"a\":1} /* tail */", R"({"a":1})"},
        {"trailing comma in object", "{\"a\":1,}", R"({"a":1})"},
        {"trailing comma in array", "[1,2,]", "[1,2]"},
        {"trailing commas nested", "{\"a\":1,\"b\":[1,2,],}", R"({"a":1,"b":[1,2]})"},
        {"blank around the value", " \r\n\t{}\n ", "{}"},
        {"numbers keep their text", "[2.50,1e3,-0,1E+21,0.00001]", "[2.50,1e3,-0,1E+21,0.00001]"},
        {"out-of-range number kept", "[1e400]", "[1e400]"},
        {"repeated names kept in order", R"({"a":1,"b":2,"a":3})", R"({"a":1,"b":2,"a":3})"},
        {"nested containers", R"({"a":1,"b":{"c":[[],{}],"d":null},"a":"last"})",
         R"({"a":1,"b":{"c":[[],{}],"d":null},"a":"last"})"},
        {"containers after nested ones", R"([{"x":[1,[2,[3]]],"y":{"z":{}}},"after",4])",
         R"([{"x":[1,[2,[3]]],"y":{"z":{}}},"after",4])"},
        {"non-ASCII kept", "{\"k\":\"\\u00e9\xE4\xB8\xAD\"}", "{\"k\":\"\xC3\xA9\xE4\xB8\xAD\"}"},
        {"escapes decoded", R"(["a\"b\\c\n"])", R"(["a\"b\\c\n"])"},
        {"escapes and non-ASCII", "{\"k\":\"\\u00e9\xE4\xB8\xAD\\\"\\\\\\n\"}",
         "{\"k\":\"\xC3\xA9\xE4\xB8\xAD\\\"\\\\\\n\"}"},
        {"64 levels", Nested(64), Nested(64)},
        {"null root", "null", "null"},
        {"null root in blanks", "  null  ", "null"},
        {"bool root", "true", "true"},
        {"empty string root", "\"\"", "\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteCompactJson(JsonDocument::Parse(c.text).Root()), c.compact);
        EXPECT_EQ(WriteCompactJson(JsonDocument::ParseBorrowing(c.text).Root()), c.compact);
    }
}

TEST(JsonDocument, RefusesWhatTheRulesForbid) {
    // The 65-level row must raise a JsonReadError here, while the next test expects JsonLimitError
    // for the same input, so a JsonLimitError has to be catchable as a JsonReadError.
    const std::pair<const char*, std::string> cases[] = {
        {"empty text", ""},
        {"only blanks", "   "},
        {"only a comment", "/* nothing */"},
        {"two values", "{} {}"},
        {"two arrays", "[1] [2]"},
        {"garbage after the value", "[1] x"},
        {"garbage after an object", "{\"a\":1} x"},
        {"65 levels", Nested(65)},
        {"unterminated object", "{\"a\":1"},
        {"lone opening brace", "{"},
        {"single quotes", "{'a':1}"},
        {"leading zero", "[01]"},
        {"unclosed block comment", "{} /* open"},
        {"invalid UTF-8", "\"a\xFF\""},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(JsonDocument::Parse(text), JsonReadError);
        EXPECT_THROW(JsonDocument::ParseBorrowing(text), JsonReadError);
    }
}

// Nesting past the limit is a refusal that says so; malformed text is not.
TEST(JsonDocument, NestingPastTheLimitIsALimitError) {
    EXPECT_NO_THROW(JsonDocument::Parse(Nested(64)));
    try {
        JsonDocument::ParseBorrowing(Nested(65));
        ADD_FAILURE() << "no error";
    } catch (const JsonLimitError& e) {
        EXPECT_STREQ(e.what(), "The JSON document nests values more than 64 levels deep.");
    }
    // The inner try catches only JsonLimitError; any other JsonReadError passes through to
    // EXPECT_THROW.
    EXPECT_THROW(
        {
            try {
                JsonDocument::Parse("[1] x");
            } catch (const JsonLimitError&) {
                ADD_FAILURE() << "malformed text is no limit error";
            }
        },
        JsonReadError);
}

TEST(JsonDocument, LookupTakesTheLastRepeatedName) {
    const auto doc = JsonDocument::Parse(R"({"a":1,"b":2,"a":"last"})");
    const auto a = doc.Root().Find("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->AsString(), "last");
    EXPECT_FALSE(doc.Root().Find("A"));
    // Size counts all three members, the repeated name included.
    EXPECT_EQ(doc.Root().Size(), 3u);
}

TEST(JsonDocument, NavigatesNestedContainers) {
    // Escaped texts are copied even when the input is borrowed.
    const std::string text =
        R"({"list":[{"deep":[[1],[2,3]]},"s",4.0,true,null],"o":{"k":"v","\u006b":"w"},)"
        R"("n":-1.5e2})";
    for (auto parse : kParsers) {
        SCOPED_TRACE(parse == kParsers[0] ? "copied" : "borrowed");
        ExpectNavigation(parse(text));
    }
}

void ExpectNavigation(const JsonDocument& doc) {
    JsonElement root = doc.Root();
    ASSERT_TRUE(root.IsObject());
    EXPECT_EQ(root.Size(), 3u);

    std::vector<std::string> names;
    for (const auto& member : root.Members()) names.emplace_back(member.name);
    EXPECT_EQ(names, (std::vector<std::string>{"list", "o", "n"}));

    auto list = root.Find("list");
    ASSERT_TRUE(list && list->IsArray());
    std::vector<JsonKind> kinds;
    for (JsonElement item : list->Items()) kinds.push_back(item.Kind());
    EXPECT_EQ(kinds, (std::vector<JsonKind>{JsonKind::Object, JsonKind::String, JsonKind::Number,
                                            JsonKind::Bool, JsonKind::Null}));
    // Walks an iterator by hand to check each of the first four items in turn.
    auto it = list->Items().begin();
    EXPECT_EQ(WriteCompactJson(*it), R"({"deep":[[1],[2,3]]})");
    ++it;
    EXPECT_EQ((*it).AsString(), "s");
    ++it;
    EXPECT_EQ((*it).NumberText(), "4.0");
    ++it;
    EXPECT_TRUE((*it).AsBool());

    auto o = root.Find("o");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->Find("k")->AsString(), "w");  // the last of a repeated name
    EXPECT_EQ(o->Size(), 2u);
    EXPECT_FALSE(o->Find("K"));
    EXPECT_EQ(root.Find("n")->NumberText(), "-1.5e2");

    // Accessors of another kind answer empty.
    EXPECT_EQ(root.AsString(), "");
    EXPECT_EQ(root.NumberText(), "");
    EXPECT_FALSE(list->Find("list"));
    EXPECT_EQ(list->Members().begin(), list->Members().end());
    EXPECT_EQ(o->Items().begin(), o->Items().end());
}

// a keeps referring into storage that moves with the document, and it compares equal to the
// element found through the new owner.
TEST(JsonDocument, ElementsSurviveMovingTheDocument) {
    auto doc = JsonDocument::Parse(R"({"a":["x"]})");
    JsonElement a = *doc.Root().Find("a");
    JsonDocument moved = std::move(doc);
    EXPECT_EQ(WriteCompactJson(a), R"(["x"])");
    EXPECT_EQ(moved.Root().Find("a"), a);
}

// Over 200000 values in one document. Each item is visited, and the whole is written back byte for
// byte, since the input holds no blanks.
TEST(JsonDocument, LargeDocumentsSpanManyNodeChunks) {
    std::string text = "[";
    for (int i = 0; i < 100000; ++i) {
        if (i != 0) text += ',';
        text += "{\"i\":" + std::to_string(i) + "}";
    }
    text += "]";
    auto doc = JsonDocument::ParseBorrowing(text);
    EXPECT_EQ(doc.Root().Size(), 100000u);
    std::size_t count = 0;
    std::string last;
    for (JsonElement item : doc.Root().Items()) {
        ++count;
        last = item.Find("i")->NumberText();
    }
    EXPECT_EQ(count, 100000u);
    EXPECT_EQ(last, "99999");
    EXPECT_EQ(WriteCompactJson(doc.Root()), text);
}

TEST(JsonWriter, EscapesControlCharactersOnly) {
    struct Case {
        std::string value;
        std::string written;
    };
    const Case cases[] = {
        {"q\"b\\", R"("q\"b\\")"},
        {"\x01\x1F\x7F", R"("\u0001\u001F\u007F")"},
        {"\xC2\x80\xC2\x9F", R"("\u0080\u009F")"},     // C1 controls
        {"\xC2\xA0\xC3\xA9", "\"\xC2\xA0\xC3\xA9\""},  // not controls
        {"<>&'/\xE4\xB8\xAD", "\"<>&'/\xE4\xB8\xAD\""},
        {std::string("\x01\t/\xC3\xA9", 5), "\"\\u0001\\t/\xC3\xA9\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        std::string written;
        AppendJsonString(written, c.value);
        EXPECT_EQ(written, c.written);
        // What is written reads back to the same value, and writes the same again.
        const auto doc = JsonDocument::Parse(c.written);
        EXPECT_EQ(doc.Root().AsString(), c.value);
        EXPECT_EQ(WriteCompactJson(doc.Root()), c.written);
    }
}

}  // namespace
}  // namespace qv::base
