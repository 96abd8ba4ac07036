/*
 * Checks JsonQuery, which reads a text or a file as JSON and gives the values a path selects as
 * strings. ParsePath turns the path into property, wildcard, index and filter steps, and
 * ParseFilter reads a filter's text. Selected strings come without quotes and other scalars as
 * written. Objects come as compact JSON, and an array that ends the path gives one string per
 * item. A step the parser cannot read is passed over rather than failing the path. An optional
 * refusal string is set to a message when the document nests more than 64 levels or a step selects
 * more than kMaxSelectedValues values, and is set empty otherwise.
 */
#include "platform/parsing/JsonQuery.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/TempDir.h"

namespace qv::platform {
namespace {

using Strings = std::vector<std::string>;

// ver, meta, pages (three objects, the last without url and big), tags.
const std::string kSample = R"({
  "ver": "7",
  "meta": { "a": 1, "b": "x" },
  "pages": [
    { "no": 1, "url": "p1.pdf", "big": true },
    { "no": 2, "url": "p2.pdf", "big": false },
    { "no": 3, "title": "Café" }
  ],
  "tags": [ "a", "b" ]
})";

// Compact forms the selector writes for objects: no blanks, members in document order and strings
// kept as in the text, so "Café" is not escaped. kWhole is what "$" gives for kSample.
const std::string kPage1 = R"({"no":1,"url":"p1.pdf","big":true})";
const std::string kPage2 = R"({"no":2,"url":"p2.pdf","big":false})";
const std::string kPage3 = R"({"no":3,"title":"Café"})";
const std::string kWhole = R"({"ver":"7","meta":{"a":1,"b":"x"},"pages":[)" + kPage1 + "," +
                           kPage2 + "," + kPage3 + R"(],"tags":["a","b"]})";

// A path and every string it should select, in document order; an empty list means nothing is
// selected.
struct Case {
    const char* path;
    Strings expected;
};

// Runs every case against the same document; the trace names the path so a failure shows which one
// broke.
void ExpectSelections(const std::string& json, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(JsonQuery::SelectStringsFromJson(json, c.path), c.expected);
    }
}

TEST(JsonQuerySelect, SampleDocumentPaths) {
    // Some expectations need a reason. A negative index selects nothing. A filter comparing a
    // number with the quoted '2' matches nothing. "!=" is read as "=" on a member named "no!" (see
    // ParseFilter), so no page matches. A property step applied to an array selects nothing. ".*"
    // gives an object's member values while "[*]" on an object gives nothing. "$.tags" ends on an
    // array, so its items come as JSON text with quotes. A filter whose value cannot be read
    // ("two") is passed over, leaving the array, whose pages the path then ends on.
    const std::vector<Case> cases = {
        {"$.ver", {"7"}},
        {"ver", {"7"}},
        {"$.pages[*].url", {"p1.pdf", "p2.pdf"}},
        {"$.pages[1].no", {"2"}},
        {"$.pages[-1].no", {}},
        {"$.pages[3].no", {}},
        {"$.pages[?(@.no>=2)].url", {"p2.pdf"}},
        {"$.pages[?(@.no > 1.5)].no", {"2", "3"}},
        {"$.pages[?(@.url=='p1.pdf')].no", {"1"}},
        {"$.pages[?(@.big)].no", {"1"}},
        {"$.pages[?(@.big==False)].no", {"2"}},
        {"$.pages[?(@.no=='2')].no", {}},
        {"$.pages[?(@.no!=2)].no", {}},
        {"$.pages.no", {}},
        {"$.meta.*", {"1", "x"}},
        {"$.meta[*]", {}},
        {"$.tags[*]", {"a", "b"}},
        {"$.tags", {"\"a\"", "\"b\""}},
        {"$.meta", {R"({"a":1,"b":"x"})"}},
        {"$.pages[2]", {kPage3}},
        {"$", {kWhole}},
        {"$.", {kWhole}},
        {".", {kWhole}},
        {"  $.  ", {kWhole}},
        {"$..url", {}},
        {"$['ver']", {}},
        {"$.meta['a']", {R"({"a":1,"b":"x"})"}},
        {"$.pages[?(@.no==two)]", {kPage1, kPage2, kPage3}},
        {"$.pages[?(@.no==2)][0]", {}},
        {"$.pages[?@.url=='p1.pdf'].no", {kPage1}},
    };
    ExpectSelections(kSample, cases);
}

TEST(JsonQuerySelect, PathSyntaxEdges) {
    // The index must fit a signed 32-bit value: 2147483648 does not, so that step is passed over
    // and the whole array remains. -2147483648 fits but is negative, so it selects nothing. Only
    // "@" and "." are stripped from a filter name, so "$. ver" looks for the member " ver". A
    // single "=" compares as "==" does. An ordering test on booleans or strings cannot be read, so
    // the filter is passed over.
    const std::vector<Case> cases = {
        // unclosed brackets run to the end of the path
        {"$.pages[1", {kPage2}},
        {"$.pages[?(@.no==2", {kPage2}},
        {"$.pages[", {kPage1, kPage2, kPage3}},
        // index forms
        {"$.pages[ +1 ].no", {"2"}},
        {"$.pages[1.0].no", {}},  // passed over: .no on the array gives nothing
        {"$.pages[2147483648]", {kPage1, kPage2, kPage3}},
        {"$.pages[-2147483648]", {}},
        // a blank after the dot belongs to the name
        {"$. ver", {}},
        // a name right after a bracket group
        {"$.pages[0]url", {"p1.pdf"}},
        {"$[\"pages\"]", {}},
        {"$.pages[?(@.no<=1)].no", {"1"}},
        {"$.pages[?(@.no<3)].no", {"1", "2"}},
        {"$.pages[?(@.no=2)].no", {"2"}},
        {"$.pages[?(@.no==2e0)].no", {"2"}},
        {"$.pages[?(@.big==TRUE)].no", {"1"}},
        {"$.pages[?(@.big>true)]", {kPage1, kPage2, kPage3}},  // unreadable: passed over
        {"$.pages[?(@.url>'a')]", {kPage1, kPage2, kPage3}},
        // wrong kinds select nothing
        {"$.meta[0]", {}},
        {"$.meta[?(@.a==1)]", {}},
        {"$.tags.a", {}},
        {"$.ver[0]", {}},
    };
    ExpectSelections(kSample, cases);
}

// A filter that is passed over leaves the array itself, whose items [*] then
// takes; a filter that works gives objects, from which [*] takes nothing.
TEST(JsonQuerySelect, OperatorSearchCoversQuotedValues) {
    // Each value holds an operator sign or a parenthesis, so that the cases show where the
    // operator search and the end of the filter text fall.
    const std::string json = R"J({"items":[{"a":"x>=y","n":1},{"a":"x=y","n":2},
        {"a":"p>q","n":3},{"a":"a)b","n":4},{"a":"(c)","n":5}]})J";
    const std::vector<Case> cases = {
        // ">=" is found first inside the value: the filter is passed over
        {"$.items[?(@.a=='x>=y')][*].n", {"1", "2", "3", "4", "5"}},
        // with "=", a value holding "==" splits at "=="
        {"$.items[?(@.a='x==y')][*].n", {"1", "2", "3", "4", "5"}},
        // with "==", a lone ">" in the value is fine
        {"$.items[?(@.a=='p>q')].n", {"3"}},
        {"$.items[?(@.a=='x=y')].n", {"2"}},
        // a ")" inside the quotes ends the filter text early
        {"$.items[?(@.a=='a)b')][*].n", {"1", "2", "3", "4", "5"}},
        // balanced parentheses inside the quotes are counted
        {"$.items[?(@.a=='(c)')].n", {"5"}},
    };
    ExpectSelections(json, cases);
}

TEST(JsonQuerySelect, QuotedValues) {
    const std::string json = R"({"items":[
        {"a":"it\\'s","n":1}, {"a":"say \"hi\"","n":2}, {"a":"c:\\dir","n":3}, {"a":"x","n":4}]})";
    // In a single-quoted value a backslash keeps the next quote from closing the value and itself
    // stays in it. The double-quoted values match say "hi" and c:\dir, the values read from the
    // JSON. Matching is exact, so 'X' does not match x.
    const std::vector<Case> cases = {
        {R"($.items[?(@.a=='it\'s')].n)", {"1"}},  // the backslash stays
        {R"($.items[?(@.a=="say \"hi\"")].n)", {"2"}},
        {R"($.items[?(@.a=="c:\\dir")].n)", {"3"}},
        {"$.items[?(@.a=='x'y)].n", {"4"}},  // text after the closing mark is dropped
        {"$.items[?(@.a==\"x')][*].n", {"1", "2", "3", "4"}},  // unclosed: passed over
        {"$.items[?(@.a=='X')].n", {}},
    };
    ExpectSelections(json, cases);
}

TEST(JsonQuerySelect, ValueConversions) {
    const std::string json =
        R"({"n":null,"e":"","f":1.50,"g":1e3,"h":-0,"t":true,"ctl":"a\u0001\u0085b",
        "o":{"k":"<&>'","u":"中"},"big":[{"v":1e400},{"v":5}],"tiny":[{"v":1e-400}]})";
    // Numbers come back as written in the text ("1.50", "1e3", "-0") rather than reformatted.
    // 1e400 counts as greater than 1e308 and not less than 1e400, and 1e-400 compares equal to 0.
    // The control characters of a selected string come back raw.
    const std::vector<Case> cases = {
        {"$.n", {"null"}},
        {"$.e", {""}},
        {"$.f", {"1.50"}},
        {"$.g", {"1e3"}},
        {"$.h", {"-0"}},
        {"$.t", {"true"}},
        {"$.ctl",
         {"a\x01\xC2\x85"
          "b"}},
        {"$.o", {R"({"k":"<&>'","u":"中"})"}},
        {"$.big[?(@.v>1e308)].v", {"1e400"}},
        {"$.big[?(@.v<1e400)].v", {"5"}},
        {"$.tiny[?(@.v==0)].v", {"1e-400"}},
    };
    ExpectSelections(json, cases);
    // Control characters are escaped in compact JSON, C1 controls included.
    EXPECT_EQ(JsonQuery::SelectStringsFromJson(R"({"x":{"c":"a\u0001\u0085b\n"}})", "$.x"),
              Strings{R"({"c":"a\u0001\u0085b\n"})"});
}

TEST(JsonQuerySelect, RepeatedNames) {
    const std::string json = R"({"list":[{"code":"a","code":"B"}],"v":1,"v":2})";
    // The last of a repeated name wins: "$.v" gives 2 and the filter matches "B", not "a". Written
    // out, the object keeps both members, and "$.*" lists every member, repeats included.
    const std::vector<Case> cases = {
        {"$.v", {"2"}},
        {"$.list[?(@.code=='B')]", {R"({"code":"a","code":"B"})"}},
        {"$.list[?(@.code=='a')]", {}},
        {"$.*", {R"({"code":"a","code":"B"})", "1", "2"}},
    };
    ExpectSelections(json, cases);
}

TEST(JsonQuerySelect, ConfigurationPaths) {
    const std::string json = R"({"configVersion":"20240601","global":{"retries":3},
        "newspapers":[{"code":"abc","name":"lower"},{"code":"XYZ","name":"upper"}]})";
    const std::vector<Case> cases = {
        {"$.configVersion", {"20240601"}},
        {"$.global", {R"({"retries":3})"}},
        {"$.newspapers[*].code", {"abc", "XYZ"}},
        {R"($.newspapers[?(@.code=="XYZ")])", {R"({"code":"XYZ","name":"upper"})"}},
        {R"($.newspapers[?(@.code=="ABC")])", {}},  // letter case counts
    };
    ExpectSelections(json, cases);
}

TEST(JsonQueryText, WrappedAndDecoratedTexts) {
    struct TextCase {
        const char* name;
        std::string json;
        std::string path;
        Strings expected;
    };
    // The 62 "[0]" steps lead from the outer array down to the level that holds the innermost
    // array. Ending there, the path gives that array's one item, the empty innermost array, as
    // "[]".
    std::string down62 = "$";
    for (int i = 0; i < 62; ++i) down62 += "[0]";
    // A script call or assignment around the JSON is cut off before reading. Text after a root
    // object makes the document unreadable. Comments and trailing commas are accepted, and a
    // byte-order mark is skipped. A blank path, a text that is not JSON and a document nested 65
    // levels deep all give nothing.
    const TextCase cases[] = {
        {"script call", R"(callback({"k":[1, 2]});)", "$.k", {"1", "2"}},
        {"assignment", "var data = [{\"a\":1}];\n", "$[0].a", {"1"}},
        {"text after the root object", R"({"k":1} trailing)", "$.k", {}},
        {"byte-order mark", "\xEF\xBB\xBF{\"k\":1}", "$.k", {"1"}},
        {"comments and trailing commas", "/* c */ {\"k\": [1, 2,], // x\n}", "$.k[1]", {"2"}},
        {"not JSON", "hello", "$", {}},
        {"empty text", "", "$", {}},
        {"white-space text", " \n\t", "$", {}},
        {"blank path", R"({"k":1})", "  ", {}},
        {"invalid UTF-8 read as U+FFFD",
         "{\"k\":\"a\xFF"
         "b\"}",
         "$.k",
         {"a\xEF\xBF\xBD"
          "b"}},
        {"65 levels", std::string(65, '[') + std::string(65, ']'), "$", {}},
        {"64 levels", std::string(64, '[') + std::string(64, ']'), down62, {"[]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonQuery::SelectStringsFromJson(c.json, c.path), c.expected);
    }
}

TEST(JsonQueryText, TryUnwrapJson) {
    struct UnwrapCase {
        std::string text;
        std::string expected;
    };
    // The cut runs from the first opening bracket to the last closing one, with no check that they
    // balance. The text comes back unchanged when it already starts with a bracket after blanks,
    // when no closing bracket follows the opening one, or when there are no brackets.
    const UnwrapCase cases[] = {
        {R"(cb({"a":[1]});)", R"({"a":[1]})"},
        {"x = [1, {\"b\":2}];", "[1, {\"b\":2}]"},
        {"  {\"a\":1} tail", "  {\"a\":1} tail"},  // starts with a bracket: never cut
        {"[1] x", "[1] x"},
        {"no brackets here", "no brackets here"},
        {"f({) }", "{) }"},  // brackets are not balanced
        {"f({ only", "f({ only"},
        {"} f({", "} f({"},  // the last closing brace lies before the start
        {"", ""},
        {"   ", "   "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonQuery::TryUnwrapJson(c.text), c.expected);
    }
}

TEST(JsonQueryParse, ParseFilter) {
    using F = ArrayFilterStep;
    struct FilterCase {
        const char* text;
        std::optional<F> expected;
    };
    // A lone name means "equals true". Blanks around the name are ignored. Numbers may carry a
    // sign, an exponent, or a leading or trailing dot, but not a thousands comma, hex or Infinity.
    // Booleans may be in any letter case, and ordering tests accept only numbers. The text is
    // split at the operator sign, so "!=" leaves "no!" as the name.
    const FilterCase cases[] = {
        {"@.big", F::BoolEquals("big", true)},
        {"@ big ", F::BoolEquals("big", true)},
        {"big", F::BoolEquals("big", true)},
        {"@.", std::nullopt},
        {"  ", std::nullopt},
        {"@.no>=2", F::Number("no", FilterKind::NumberGreaterOrEqual, 2)},
        {"@.no <= -1.5e1", F::Number("no", FilterKind::NumberLessOrEqual, -15)},
        {"@.no>.5", F::Number("no", FilterKind::NumberGreater, 0.5)},
        {"@.no<+3.", F::Number("no", FilterKind::NumberLess, 3)},
        {"@.no==2", F::Number("no", FilterKind::NumberEquals, 2)},
        {"@.no=2", F::Number("no", FilterKind::NumberEquals, 2)},
        {"@.s=='v'", F::StringEquals("s", "v")},
        {"@.s==\"\"", F::StringEquals("s", "")},
        {"@.b==FaLsE", F::BoolEquals("b", false)},
        {"@.b>true", std::nullopt},
        {"@.s>'v'", std::nullopt},
        {"@.s=='", std::nullopt},
        {"@.no==1,000", std::nullopt},
        {"@.no==0x10", std::nullopt},
        {"@.no==Infinity", std::nullopt},
        {"@.no==", std::nullopt},
        {"==2", std::nullopt},
        {"@.==2", std::nullopt},
        {"=@.a==2", F::Number("=@.a", FilterKind::NumberEquals, 2)},  // only "@" is stripped
        {"@.no!=2", F::Number("no!", FilterKind::NumberEquals, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonQuery::ParseFilter(c.text), c.expected);
    }
}

TEST(JsonQueryParse, ParsePath) {
    struct PathCase {
        const char* path;
        std::vector<PathStep> expected;
    };
    // A name runs up to the next "." or "[", so blanks and "]" belong to it, and a trailing dot
    // adds no step. ".*" becomes a property step named "*". Slices, lists, empty brackets and
    // quoted names in brackets give no step at all. A path holding ".." gives no steps.
    const PathCase cases[] = {
        {"$.a.b", {PropertyStep("a"), PropertyStep("b")}},
        {"a.b.", {PropertyStep("a"), PropertyStep("b")}},
        {"$a", {PropertyStep("a")}},
        {"$.a[*][2].*",
         {PropertyStep("a"), ArrayWildcardStep(), ArrayIndexStep(2), PropertyStep("*")}},
        {"$.a b]", {PropertyStep("a b]")}},
        {"$.a[?(@.(x)==1)].y",
         {PropertyStep("a"), ArrayFilterStep::Number("(x)", FilterKind::NumberEquals, 1),
          PropertyStep("y")}},
        {"$.a[?(@.x)]]b",
         {PropertyStep("a"), ArrayFilterStep::BoolEquals("x", true), PropertyStep("]b")}},
        {"$.a[0:2][1,2][]['k'].b", {PropertyStep("a"), PropertyStep("b")}},
        {"$.a..b", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(JsonQuery::ParsePath(c.path), c.expected);
    }
}

TEST(JsonQueryFile, SelectStringsFromFile) {
    // Each file below is written into a temporary directory that the TempDir object holds for the
    // test.
    test::TempDir dir;
    auto plain = dir.Write("plain.json", R"({"k":"v"})");
    auto withBom = dir.Write("bom.json", "\xEF\xBB\xBF{\"k\":\"\xC3\xA9\"}");
    auto broken = dir.Write("broken.json", R"({"k":)");
    auto empty = dir.Write("empty.json", "");
    // Past a few large pages, not a whole number of them: read to its last byte.
    const std::string padding(5 * 1024 * 1024 + 4099, 'x');
    auto large = dir.Write("large.json", R"({"pad":")" + padding + R"(","k":"end"})");

    EXPECT_EQ(JsonQuery::SelectStringsFromFile(plain, "$.k"), Strings{"v"});
    // The byte-order mark is skipped, and the selected object keeps the non-ASCII value as it is
    // in the file.
    EXPECT_EQ(JsonQuery::SelectStringsFromFile(withBom, "$."), Strings{"{\"k\":\"\xC3\xA9\"}"});
    EXPECT_EQ(JsonQuery::SelectStringsFromFile(broken, "$.k"), Strings{});
    EXPECT_EQ(JsonQuery::SelectStringsFromFile(empty, "$."), Strings{});
    EXPECT_EQ(JsonQuery::SelectStringsFromFile(large, "$.k"), Strings{"end"});
    // The whole padding string comes back, so the file was read up to its last byte.
    EXPECT_EQ(JsonQuery::SelectStringsFromFile(large, "$.pad"), Strings{padding});
    EXPECT_EQ(JsonQuery::SelectStringsFromFile(dir / "missing.json", "$.k"), Strings{});
    // A directory, a missing file and an empty path all give nothing rather than an error.
    EXPECT_EQ(JsonQuery::SelectStringsFromFile(dir.Path(), "$.k"), Strings{});
    EXPECT_EQ(JsonQuery::SelectStringsFromFile("", "$.k"), Strings{});
    EXPECT_EQ(JsonQuery::SelectStringsFromFile(plain, " "), Strings{});
}

// "[0,1,...]" of count numbers, each written as its position.
std::string Numbers(std::size_t count, std::string_view open = "[", std::string_view close = "]") {
    // For example, Numbers(3) gives "[0,1,2]"; open and close let the same digits form other
    // texts.
    std::string text(open);
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) text += ',';
        text += std::to_string(i);
    }
    return text + std::string(close);
}

// A selection past the bound gives nothing and says why; one at the bound
// gives every value. The bound holds at each step and for the strings an
// array makes, whichever path reaches the values.
TEST(JsonQueryLimits, SelectionsPastTheBoundAreRefused) {
    const std::size_t n = JsonQuery::kMaxSelectedValues;
    const std::string atBound = Numbers(n);
    const std::string pastBound = Numbers(n + 1);
    // The refusal message states the bound as a number, so this text must change along with
    // kMaxSelectedValues.
    const std::string tooMany = "The JSON path selects more than 1000000 values.";
    struct Case {
        const char* name;
        const std::string& json;
        const char* path;
        bool refused;
    };
    const std::string wrapped = R"({"a":)" + pastBound + "}";
    const Case cases[] = {
        {"wildcard at the bound", atBound, "$[*]", false},
        {"wildcard past the bound", pastBound, "$[*]", true},
        {"whole array past the bound", pastBound, "$", true},
        {"array made into strings", wrapped, "$.a", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal starts as "stale" so that the checks show each call overwrites it, with ""
        // when nothing was refused.
        std::string refusal = "stale";
        const auto values = JsonQuery::SelectStringsFromJson(c.json, c.path, refusal);
        if (c.refused) {
            EXPECT_TRUE(values.empty());
            EXPECT_EQ(refusal, tooMany);
        } else {
            ASSERT_EQ(values.size(), n);
            EXPECT_EQ(values.front(), "0");
            EXPECT_EQ(values.back(), std::to_string(n - 1));
            EXPECT_EQ(refusal, "");
        }
    }
    // An object's members count as well.
    std::string members = "{";
    // The loop runs n + 1 times, one member past the bound.
    for (std::size_t i = 0; i <= n; ++i)
        members += (i == 0 ? "\"" : ",\"") + std::to_string(i) + "\":0";
    members += "}";
    std::string refusal;
    EXPECT_TRUE(JsonQuery::SelectStringsFromJson(members, "$.*", refusal).empty());
    EXPECT_EQ(refusal, tooMany);
}

// count values: count - 1 zeros, then {"x":"end"} (items of an array, or
// members "m0", "m1", ... of an object); only zeros when end is false.
std::string ZerosThenEnd(std::size_t count, bool object, bool end = true) {
    // For example, ZerosThenEnd(3, false) gives [0,0,{"x":"end"}], and ZerosThenEnd(3, true) gives
    // {"m0":0,"m1":0,"m2":{"x":"end"}}.
    std::string text = object ? "{" : "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) text += ',';
        if (object) text += "\"m" + std::to_string(i) + "\":";
        text += end && i + 1 == count ? R"({"x":"end"})" : "0";
    }
    return text + (object ? "}" : "]");
}

// The bound holds at each step, not only for the values a path ends with:
// each path below selects one value in the end, but one of its steps
// selects count values on the way, from one value or from several.
TEST(JsonQueryLimits, EachStepIsHeldToTheBound) {
    const std::size_t n = JsonQuery::kMaxSelectedValues;
    const std::string tooMany = "The JSON path selects more than 1000000 values.";
    struct Shape {
        const char* step;
        const char* path;
        std::function<std::string(std::size_t)> json;
    };
    const Shape shapes[] = {
        {"member wildcard", "$.*.x", [](std::size_t count) { return ZerosThenEnd(count, true); }},
        {"item wildcard", "$[*].x", [](std::size_t count) { return ZerosThenEnd(count, false); }},
        {"member wildcard after a wildcard", "$[*].*.x",
         [](std::size_t count) {
             // The count is split between two parents and only the second ends with the x. The
             // first wildcard selects just two values, while the second gathers count values from
             // both.
             return "[" + ZerosThenEnd(count / 2, true, false) + "," +
                    ZerosThenEnd(count - count / 2, true) + "]";
         }},
        {"item wildcard after a wildcard", "$[*][*].x",
         [](std::size_t count) {
             return "[" + ZerosThenEnd(count / 2, false, false) + "," +
                    ZerosThenEnd(count - count / 2, false) + "]";
         }},
        {"filter", R"($[*][?(@.a)].x)",
         [](std::size_t count) {
             // Every item passes the filter; only the last has an x.
             auto half = [](std::size_t items, bool last) {
                 std::string text = "[";
                 for (std::size_t i = 0; i < items; ++i)
                     text += (i == 0 ? "" : ",") + std::string(last && i + 1 == items
                                                                   ? R"({"a":true,"x":"end"})"
                                                                   : R"({"a":true})");
                 return text + "]";
             };
             // The halves add up to count items. Every item passes the filter, so the filter step
             // selects count objects, and only the last one holds an x.
             return "[" + half(count / 2, false) + "," + half(count - count / 2, true) + "]";
         }},
    };
    for (const auto& shape : shapes) {
        // Each shape is run at the bound, where it must pass, and one value past it, where it must
        // be refused.
        for (const std::size_t count : {n, n + 1}) {
            SCOPED_TRACE(std::string(shape.step) + " selecting " + std::to_string(count) +
                         " values on the way (kMaxSelectedValues " + std::to_string(n) + ")");
            std::string refusal = "stale";
            const auto values =
                JsonQuery::SelectStringsFromJson(shape.json(count), shape.path, refusal);
            if (count <= n) {
                EXPECT_EQ(values, Strings{"end"}) << "refused at the bound";
                EXPECT_EQ(refusal, "");
            } else {
                EXPECT_EQ(values, Strings{}) << "the step past the bound was not refused";
                EXPECT_EQ(refusal, tooMany);
            }
        }
    }
}

TEST(JsonQueryLimits, RefusalsSayWhyAndFailuresDoNot) {
    // For example, nestedIn(2) gives "[[1]]".
    const auto nestedIn = [](int levels) {
        return std::string(static_cast<std::size_t>(levels), '[') + "1" +
               std::string(static_cast<std::size_t>(levels), ']');
    };
    const std::string nested = nestedIn(65);
    struct Refusal {
        const char* name;
        std::string json;
        std::string refusal;
    };
    const Refusal cases[] = {
        {"nested past the limit", nested,
         "The JSON document nests values more than 64 levels deep."},
        {"not JSON", "{\"a\":", ""},
        {"nothing selected", R"({"a":1})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refusal = "stale";
        EXPECT_TRUE(JsonQuery::SelectStringsFromJson(c.json, "$.b", refusal).empty());
        EXPECT_EQ(refusal, c.refusal);
    }
    // Exactly at the nesting bound (kJsonMaxDepth) the document is read (the
    // array selected gives its one item).
    std::string refusal = "stale";
    // nestedIn(64) is within the bound. "$" ends on the outer array, so it gives that array's one
    // item, nestedIn(63).
    EXPECT_EQ(JsonQuery::SelectStringsFromJson(nestedIn(64), "$", refusal), Strings{nestedIn(63)})
        << "a document nested 64 levels deep was refused";
    EXPECT_EQ(refusal, "");
}

// Real documents pass whole: a long list of pages, and a configuration of
// a few MB read by its code filter.
TEST(JsonQueryLimits, RealSizeDocumentsPass) {
    std::string pages = R"({"pages":[)";
    // The 5000 pages stay far below the selection bound, so every url must come back, in order.
    for (int i = 1; i <= 5000; ++i) {
        if (i != 1) pages += ',';
        pages += R"({"no":)" + std::to_string(i) + R"(,"url":"https://e.example/p/)" +
                 std::to_string(i) + R"(.pdf"})";
    }
    pages += "]}";
    std::string refusal;
    const auto urls = JsonQuery::SelectStringsFromJson(pages, "$.pages[*].url", refusal);
    ASSERT_EQ(urls.size(), 5000u);
    EXPECT_EQ(urls[0], "https://e.example/p/1.pdf");
    EXPECT_EQ(urls[4999], "https://e.example/p/5000.pdf");
    EXPECT_EQ(refusal, "");

    std::string config = R"({"configVersion":"20250101","newspapers":[)";
    const std::string filler(200, 'x');
    for (int i = 0; i < 20000; ++i) {
        if (i != 0) config += ',';
        config += R"({"code":"C)" + std::to_string(i) + R"(","name":")" + filler + R"("})";
    }
    config += "]}";
    // The check confirms the built text really passed 4 MiB, so the size tested here is the size
    // meant.
    ASSERT_GT(config.size(), std::size_t{4} << 20);
    // The filter keeps one of the 20000 entries, and the wildcard after it still selects all 20000
    // codes.
    EXPECT_EQ(JsonQuery::SelectStringsFromJson(config, R"($.newspapers[?(@.code=="C12345")].code)",
                                               refusal),
              Strings{"C12345"});
    EXPECT_EQ(JsonQuery::SelectStringsFromJson(config, "$.newspapers[*].code", refusal).size(),
              20000u);
    EXPECT_EQ(refusal, "");
}

}  // namespace
}  // namespace qv::platform
