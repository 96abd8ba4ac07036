#include "base/JsonDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/JsonReadError.h"
#include "base/JsonReader.h"
#include "base/JsonWriter.h"

namespace qv::base {
namespace {

void ExpectNavigation(const JsonDocument& doc);

using ParseFunction = JsonDocument (*)(std::string_view);
const ParseFunction kParsers[] = {&JsonDocument::Parse, &JsonDocument::ParseBorrowing};

// The compact document must read exactly what the tree reader reads.
TEST(JsonDocument, ReadsWhatTheTreeReaderReads) {
    const std::string texts[] = {
        "// lead\n{\"a\":1} /* tail */",
        "{\"a\":1,\"b\":[1,2,],}",
        "[2.50,1e3,-0,1E+21,0.00001,1e400]",
        R"({"a":1,"b":{"c":[[],{}],"d":null},"a":"last"})",
        "{\"k\":\"\\u00e9\xE4\xB8\xAD\\\"\\\\\\n\"}",
        std::string(64, '[') + std::string(64, ']'),
        "\"\"",
        "true",
        "  null  ",
        R"([{"x":[1,[2,[3]]],"y":{"z":{}}},"after",4])",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const std::string expected = WriteCompactJson(ParseJson(text));
        EXPECT_EQ(WriteCompactJson(JsonDocument::Parse(text).Root()), expected);
        EXPECT_EQ(WriteCompactJson(JsonDocument::ParseBorrowing(text).Root()), expected);
    }
}

TEST(JsonDocument, RejectsWhatTheTreeReaderRejects) {
    const std::string texts[] = {
        "",          "   ",     "{",    "{\"a\":1} x",
        "[1] [2]",   "{'a':1}", "[01]", std::string(65, '[') + std::string(65, ']'),
        "\"a\xFF\"",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseJson(text), JsonReadError);
        EXPECT_THROW(JsonDocument::Parse(text), JsonReadError);
        EXPECT_THROW(JsonDocument::ParseBorrowing(text), JsonReadError);
    }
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

TEST(JsonDocument, ElementsSurviveMovingTheDocument) {
    auto doc = JsonDocument::Parse(R"({"a":["x"]})");
    JsonElement a = *doc.Root().Find("a");
    JsonDocument moved = std::move(doc);
    EXPECT_EQ(WriteCompactJson(a), R"(["x"])");
    EXPECT_EQ(moved.Root().Find("a"), a);
}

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(WriteCompactJson(JsonValue::MakeString(c.value)), c.written);
        // What is written reads back to the same value.
        EXPECT_EQ(JsonDocument::Parse(c.written).Root().AsString(), c.value);
    }
}

}  // namespace
}  // namespace qv::base
