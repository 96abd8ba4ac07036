/*
 * Tests ConfigJsonContext, which turns JSON text into GlobalConfig or NewspaperConfig records, and
 * StringDictionaryConverter, which reads header maps. The reader accepts comments and trailing
 * commas, returns no record for a null document, and fills defaults for absent keys. It matches
 * member names exactly, lets a repeated key's last value win, and throws JsonReadError on any type
 * mismatch. Header dictionaries turn every scalar into text and compare names ignoring case.
 * ReadGlobal and ReadNewspaper wrap the reads so that a missing record marks the test failed.
 */
#include "core/ConfigJsonContext.h"

#include <gtest/gtest.h>

#include "base/JsonReadError.h"
#include "core/StringDictionaryConverter.h"

namespace qv::core {
namespace {

using base::JsonReadError;

// Records a failure instead of aborting when no record comes back, then returns a default record
// so the test can keep comparing fields.
GlobalConfig ReadGlobal(const std::string& json) {
    auto g = ConfigJsonContext::GlobalConfig(json);
    EXPECT_TRUE(g.has_value());
    return g.value_or(GlobalConfig{});
}

NewspaperConfig ReadNewspaper(const std::string& json) {
    auto n = ConfigJsonContext::NewspaperConfig(json);
    EXPECT_TRUE(n.has_value());
    return n.value_or(NewspaperConfig{});
}

// Wraps a raw JSON value as the only timeoutSeconds member, so "45" gives {"timeoutSeconds":45}.
std::string WithTimeout(const std::string& value) {
    return "{\"timeoutSeconds\":" + value + "}";
}

// An empty object leaves every GlobalConfig field at the default pinned here: text switches "on",
// a 30-second time-out, 3 retries, no waiting, no headers or post data, and redirects followed up
// to 5.
TEST(ConfigJsonContext, EmptyGlobalTakesEveryDefault) {
    auto g = ReadGlobal("{}");
    EXPECT_EQ(g.autoDownload, "on");
    EXPECT_EQ(g.autoOpen, "on");
    EXPECT_EQ(g.autoCreateShortcut, "on");
    EXPECT_EQ(g.timeoutSeconds, 30);
    EXPECT_EQ(g.retries, 3);
    EXPECT_EQ(g.waitEvery, 0);
    EXPECT_EQ(g.waitSeconds, 0);
    EXPECT_FALSE(g.requestHeaders.has_value());
    EXPECT_FALSE(g.postData.has_value());
    EXPECT_TRUE(g.followRedirects);
    EXPECT_EQ(g.maxRedirects, 5);
    EXPECT_FALSE(g.loadCookies);
    EXPECT_FALSE(g.ignoreCertificateErrors);
}

// A bare null document, even with blanks and a comment around it, yields no record rather than an
// error or a default record.
TEST(ConfigJsonContext, NullDocumentGivesNoRecord) {
    EXPECT_FALSE(ConfigJsonContext::GlobalConfig("null").has_value());
    EXPECT_FALSE(ConfigJsonContext::NewspaperConfig(" /* c */ null ").has_value());
}

// With only code given, name defaults to empty text and args becomes a present empty list. The
// per-newspaper overrides stay absent.
TEST(ConfigJsonContext, NewspaperWithOnlyCode) {
    auto n = ReadNewspaper(R"({"code":"ABC"})");
    EXPECT_EQ(n.code, "ABC");
    EXPECT_EQ(n.name, "");
    EXPECT_FALSE(n.maxPreviousDays.has_value());
    ASSERT_TRUE(n.args.has_value());
    EXPECT_TRUE(n.args->empty());
    EXPECT_FALSE(n.timeoutSeconds || n.retries || n.waitEvery || n.waitSeconds);
}

// Integer members take only JSON integers within int range. Quoted numbers, whole-valued
// fractions, exponents, one past the int maximum, null, booleans, arrays and objects all throw.
// The minimum is written -2147483647 - 1 because the literal 2147483648 does not fit an int.
TEST(ConfigJsonContext, IntegerKeysTakeOnlyPlainIntegers) {
    struct Case {
        std::string value;
        std::optional<int> expected;  // nullopt: the read fails
    };
    const Case cases[] = {
        {"45", 45},
        {"-7", -7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"\"30\"", {}},
        {"30.0", {}},
        {"3e1", {}},
        {"2147483648", {}},
        {"null", {}},
        {"true", {}},
        {"[30]", {}},
        {"{}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.expected) {
            EXPECT_EQ(ReadGlobal(WithTimeout(c.value)).timeoutSeconds, *c.expected);
        } else {
            EXPECT_THROW(ConfigJsonContext::GlobalConfig(WithTimeout(c.value)), JsonReadError);
        }
    }
}

// Optional members take null as absent, but a value of the wrong type still throws. A null text
// member gives no text rather than the "on" default. Bool members such as followRedirects reject
// null outright, and quoted "true" is not a bool.
TEST(ConfigJsonContext, OptionalValuesAndTheirNulls) {
    auto n = ReadNewspaper(R"({"maxPreviousDays":null,"args":null,"retries":2})");
    EXPECT_FALSE(n.maxPreviousDays.has_value());
    EXPECT_FALSE(n.args.has_value());
    EXPECT_EQ(n.retries, 2);
    EXPECT_THROW(ConfigJsonContext::NewspaperConfig(R"({"maxPreviousDays":"3"})"), JsonReadError);

    auto g = ReadGlobal(R"({"autoOpen":null,"followRedirects":false})");
    EXPECT_FALSE(g.autoOpen.has_value());  // null text is no text, not the default
    EXPECT_FALSE(g.followRedirects);
    EXPECT_THROW(ConfigJsonContext::GlobalConfig(R"({"followRedirects":null})"), JsonReadError);
    EXPECT_THROW(ConfigJsonContext::GlobalConfig(R"({"autoOpen":1})"), JsonReadError);
    EXPECT_THROW(ConfigJsonContext::GlobalConfig(R"({"loadCookies":"true"})"), JsonReadError);
}

// Names are case-sensitive, so "TimeoutSeconds" is unknown and the time-out stays 30. Post data is
// read from the "post-data" key, not "postData", both in the global record and in parse tasks.
TEST(ConfigJsonContext, MemberNamesMatchExactly) {
    auto g = ReadGlobal(R"({"TimeoutSeconds":5,"postData":"x","post-data":"y"})");
    EXPECT_EQ(g.timeoutSeconds, 30);
    EXPECT_EQ(g.postData, "y");
    auto n = ReadNewspaper(R"({"args":[{"parseTasks":[{"postData":"x"},{"post-data":"z"}]}]})");
    const auto& tasks = *(*n.args)[0]->parseTasks;
    EXPECT_FALSE(tasks[0]->postData.has_value());
    EXPECT_EQ(tasks[1]->postData, "z");
}

// The second occurrence of a key overwrites the first. The first value is still type-checked, so a
// bad earlier value throws even though it would be replaced.
TEST(ConfigJsonContext, RepeatedKeyLaterWinsButEarlierMustBeValid) {
    EXPECT_EQ(ReadGlobal(R"({"retries":1,"retries":9})").retries, 9);
    EXPECT_THROW(ConfigJsonContext::GlobalConfig(R"({"retries":"x","retries":9})"), JsonReadError);
}

// An unknown member is skipped whole, including nested arrays, objects and nulls. A leading line
// comment, a block comment between members and a trailing comma are all accepted.
TEST(ConfigJsonContext, UnknownMembersSkippedWhole) {
    auto g = ReadGlobal(R"(// configuration
        {"extra":{"deep":[[{"x":[1,{"y":null}]}]],"more":"text"}, /* keep going */ "retries":4,})");
    EXPECT_EQ(g.retries, 4);
}

// downloadTasks in an args set must be an object, or absent. Both an absent key and an empty
// object give a present record with an empty fileType and no headers. An array or a string throws.
TEST(ConfigJsonContext, DownloadTasksRecord) {
    struct Case {
        const char* name;
        std::string args;
        bool fails;
    };
    const Case cases[] = {
        {"absent", R"({})", false},
        {"empty object", R"({"downloadTasks":{}})", false},
        {"array", R"({"downloadTasks":[{}]})", true},
        {"string", R"({"downloadTasks":"pdf"})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the case's args set in as the only element of the args array.
        std::string json = R"({"args":[)" + c.args + "]}";
        if (c.fails) {
            EXPECT_THROW(ConfigJsonContext::NewspaperConfig(json), JsonReadError);
            continue;
        }
        auto n = ReadNewspaper(json);
        const auto& dt = (*n.args)[0]->downloadTasks;
        ASSERT_TRUE(dt.has_value());
        EXPECT_EQ(dt->fileType, "");
        EXPECT_FALSE(dt->requestHeaders.has_value());
    }
}

// Reads every kind of field in an args set and its parse task. A null on an optional member such
// as ignoreCertificateErrors or nnPadWidth leaves it absent, while the null element of args is
// kept as an entry.
TEST(ConfigJsonContext, ArgsSetsReadInFull) {
    auto n = ReadNewspaper(R"({"code":"X","args":[
        {"version":"20240101","nnPadWidth":3,"timeoutSeconds":1,"retries":2,"waitEvery":3,"waitSeconds":4,
         "followRedirects":false,"maxRedirects":2,"loadCookies":true,"ignoreCertificateErrors":null,
         "downloadTasks":{"fileType":"jpg","requestHeaders":{"Referer":"r"}},
         "parseTasks":[{"mode":"rule","returnType":"fileUrls","urlRule":"u{{NN}}","nnFrom":1,
                        "nnPadWidth":null,"nnDefault":12,"unwrapComments":true,"key":"k",
                        "jsonPath":"$.a","fieldPattern":"a","replacePattern":"p","replaceValue":"$1",
                        "target":"t"}]},
        null]})");
    ASSERT_EQ(n.args->size(), 2u);
    EXPECT_FALSE((*n.args)[1].has_value());  // a null element is kept as an absent entry
    const auto& a = *(*n.args)[0];
    EXPECT_EQ(a.version, "20240101");
    EXPECT_EQ(a.nnPadWidth, 3);
    EXPECT_EQ(a.waitSeconds, 4);
    EXPECT_EQ(a.followRedirects, false);
    EXPECT_EQ(a.maxRedirects, 2);
    EXPECT_EQ(a.loadCookies, true);
    EXPECT_FALSE(a.ignoreCertificateErrors.has_value());
    EXPECT_EQ(a.downloadTasks->fileType, "jpg");
    // The header lookup ignores case, so "referer" finds the entry written as "Referer".
    EXPECT_EQ(*a.downloadTasks->requestHeaders->Find("referer"), "r");
    const auto& t = *(*a.parseTasks)[0];
    EXPECT_EQ(t.mode, "rule");
    EXPECT_EQ(t.nnDefault, 12);
    EXPECT_FALSE(t.nnPadWidth.has_value());
    EXPECT_TRUE(t.unwrapComments);
    EXPECT_EQ(t.replaceValue, "$1");
    // A wrong type inside an args set, an object in place of the args array, and a number as an
    // element all throw.
    EXPECT_THROW(ConfigJsonContext::NewspaperConfig(R"({"args":[{"retries":"2"}]})"),
                 JsonReadError);
    EXPECT_THROW(ConfigJsonContext::NewspaperConfig(R"({"args":{}})"), JsonReadError);
    EXPECT_THROW(ConfigJsonContext::NewspaperConfig(R"({"args":[1]})"), JsonReadError);
}

// Any root other than an object or null throws. That includes empty text and a second value after
// the first.
TEST(ConfigJsonContext, RootMustBeAnObjectOrNull) {
    for (const char* text : {"[]", "\"x\"", "1", "true", "", "{} {}"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ConfigJsonContext::GlobalConfig(text), JsonReadError);
    }
}

// Returns the JsonReadError message raised when the given JSON is read as requestHeaders, or "no
// error" if the read succeeds.
std::string HeaderMessage(const std::string& headers) {
    try {
        ConfigJsonContext::GlobalConfig(R"({"requestHeaders":)" + headers + "}");
    } catch (const JsonReadError& e) {
        return e.what();
    }
    return "no error";
}

// Every scalar value becomes text. Integers in the 64-bit range stay as written. Other numbers
// take shortest round-trip form, with E+NN or E-NN for large or small magnitudes. Booleans print
// in lower case, and null and "" both become empty text. 9223372036854775808, one past the 64-bit
// maximum, falls to a double and prints as 9.223372036854776E+18, and -0 prints as 0.
TEST(StringDictionaryConverter, ValuesBecomeTexts) {
    auto g =
        ReadGlobal(R"({"requestHeaders":{"a":8,"b":-7,"c":2.50,"d":true,"e":false,"f":null,"g":"",
        "h":1e3,"i":1.0,"j":1e21,"k":0.00001,"l":"text","m":-0,"n":9223372036854775807,"o":9223372036854775808}})");
    const auto& h = *g.requestHeaders;
    const std::pair<const char*, const char*> expected[] = {
        {"a", "8"},
        {"b", "-7"},
        {"c", "2.5"},
        {"d", "true"},
        {"e", "false"},
        {"f", ""},
        {"g", ""},
        {"h", "1000"},
        {"i", "1"},
        {"j", "1E+21"},
        {"k", "1E-05"},
        {"l", "text"},
        {"m", "0"},
        {"n", "9223372036854775807"},
        {"o", "9.223372036854776E+18"},
    };
    for (const auto& [name, value] : expected) {
        ASSERT_NE(h.Find(name), nullptr) << name;
        EXPECT_EQ(*h.Find(name), value) << name;
    }
}

// Plain notation holds up to 1e14 (1e15 switches to exponent form) and down to 0.0001. The
// exponent has at least two digits, as in E-07. Underflow to 1e-400 reads as 0, while overflow to
// 1e400 throws.
TEST(StringDictionaryConverter, ShortestRoundTripNumbers) {
    const std::pair<const char*, const char*> cases[] = {
        {"0.0001", "0.0001"},
        {"0.00012345", "0.00012345"},
        {"123456789012345.6", "123456789012345.6"},
        {"1e15", "1E+15"},
        {"1e14", "100000000000000"},
        {"-1.5e-7", "-1.5E-07"},
        {"0.1", "0.1"},
        {"1e-400", "0"},
        {"12345678901234567890", "1.2345678901234567E+19"},
        {"3.0e2", "300"},
        {"1.7976931348623157e308", "1.7976931348623157E+308"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(StringDictionaryConverter::ReadNumberAsString(in), out) << in;
    }
    EXPECT_THROW(StringDictionaryConverter::ReadNumberAsString("1e400"), JsonReadError);
}

// Names compare ignoring case. The second spelling updates the value, but the stored name keeps
// the first spelling. A null dictionary is absent, while {} gives a present empty one.
TEST(StringDictionaryConverter, NamesIgnoreCaseFirstSpellingLastValue) {
    auto g = ReadGlobal(R"({"requestHeaders":{"User-Agent":"a","user-agent":"b"}})");
    ASSERT_EQ(g.requestHeaders->size(), 1u);
    EXPECT_EQ(g.requestHeaders->begin()->first, "User-Agent");
    EXPECT_EQ(g.requestHeaders->begin()->second, "b");
    EXPECT_FALSE(ReadGlobal(R"({"requestHeaders":null})").requestHeaders.has_value());
    EXPECT_TRUE(ReadGlobal(R"({"requestHeaders":{}})").requestHeaders->empty());
}

// A non-object dictionary, and array values, including arrays nested inside object values, fail
// with fixed messages. Object values fail too, but their message is not pinned.
TEST(StringDictionaryConverter, FailuresCarryTheirMessages) {
    EXPECT_EQ(HeaderMessage("[]"), "Expected StartObject for Dictionary<string,string>.");
    EXPECT_EQ(HeaderMessage("\"a\""), "Expected StartObject for Dictionary<string,string>.");
    EXPECT_EQ(HeaderMessage(R"({"a":[1]})"), "Expected PropertyName in Dictionary<string,string>.");
    EXPECT_EQ(HeaderMessage(R"({"a":[]})"), "Expected PropertyName in Dictionary<string,string>.");
    EXPECT_EQ(HeaderMessage(R"({"a":{"b":[]}})"),
              "Expected PropertyName in Dictionary<string,string>.");
    std::string objectValue = HeaderMessage(R"({"a":{"b":"c"}})");
    EXPECT_NE(objectValue, "no error");
    EXPECT_NE(HeaderMessage(R"({"a":{}})"), "no error");
}

}  // namespace
}  // namespace qv::core
