/*
 * Tests ConfigLoadService::Load, which turns a configuration JSON text, an upper-cased newspaper
 * code and the path of a Settings.txt file into an EffectiveConfig, and its on/off parser
 * ParseOnOff. The fixture gives each test a fresh temporary folder, and its Load helper always
 * passes that folder's Settings.txt path, which exists only after WriteSettings. The cases check
 * argument errors, the newspaper lookup, how version values become text and the exact messages of
 * ConfigLoadError. They also check that JSON reader errors are wrapped, how switches from the
 * document and from Settings.txt combine, and that settings are read again on every call.
 */
#include "engine/config/ConfigLoadService.h"

#include <gtest/gtest.h>

#include <exception>
#include <type_traits>

#include "base/ArgumentError.h"
#include "base/JsonReadError.h"
#include "core/AppException.h"
#include "engine/config/ConfigLoadError.h"
#include "support/TempDir.h"

namespace qv::engine {
namespace {

// Compilation fails if ConfigLoadError ever derives from AppException, so a catch clause for
// AppException can never take a failure of Load.
static_assert(!std::is_base_of_v<qv::core::AppException, ConfigLoadError>,
              "Load's failures must not trigger the configuration update");

// A document with the global switches given, and newspapers "MP" (twice) and "EB".
std::string Document(
    const std::string& global = R"({"autoOpen":"off","autoCreateShortcut":"on"})",
    const std::string& versions = R"("configVersion":"20240501","minSoftwareVersion":"2.1.0.0",)") {
    // The versions text ends in a comma and is spliced in right after the opening brace, so
    // passing "" leaves both version keys out; for example Document(R"({})", "") gives
    // {"global":{},"newspapers":[...]} with the same three entries.
    return "{" + versions + R"("global":)" + global + R"(,"newspapers":[
        {"name":"Morning Post","code":"MP","maxPreviousDays":7,"args":[]},
        {"name":"Evening Bell","code":"EB","timeoutSeconds":5},
        {"name":"Second Morning Post","code":"MP"}]})";
}

// Each test gets its own TempDir, so settings written by one test are never seen by another.
class ConfigLoad : public ::testing::Test {
  protected:
    qv::core::EffectiveConfig Load(const std::string& json, const std::string& code) {
        return ConfigLoadService::Load(json, code, Settings());
    }
    std::string Settings() const { return (dir_ / "Settings.txt").string(); }
    void WriteSettings(const std::string& text) { dir_.Write("Settings.txt", text); }

    // The message of the ConfigLoadError that Load raises, or "" when it succeeds.
    std::string LoadError(const std::string& json, const std::string& code) {
        try {
            Load(json, code);
            return "";
        } catch (const ConfigLoadError& e) {
            // Only ConfigLoadError is caught here; any other exception escapes and fails the test,
            // which is how the message cases also prove the error type.
            return e.what();
        }
    }

    qv::test::TempDir dir_;
};

// The case with both arguments empty expects configJson, so the JSON text is checked before the
// code; text made only of blanks, including the Unicode blank in the last case, counts as missing.
TEST_F(ConfigLoad, BlankArgumentsAreArgumentErrors) {
    struct Case {
        std::string json, code;
        const char* param;
    };
    const Case cases[] = {
        {"", "MP", "configJson"},
        {" \n\t", "MP", "configJson"},
        {"", "", "configJson"},
        {Document(), "", "prodCodeUpper"},
        {Document(), " \xE3\x80\x80", "prodCodeUpper"},  // ideographic space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param);
        try {
            Load(c.json, c.code);
            // Reached only when Load returns; an exception other than ArgumentError is not caught
            // and fails the test on its own.
            ADD_FAILURE() << "loaded";
        } catch (const base::ArgumentError& e) {
            EXPECT_EQ(e.ParamName(), c.param);
            EXPECT_EQ(e.what(), std::string(c.param) + " is required.");
        }
    }
}

// "  mp " is trimmed and upper-cased to "MP"; the document holds two MP entries and the first one,
// with seven previous days, is the one chosen.
TEST_F(ConfigLoad, FindsTheFirstEntryOfTheTrimmedUpperCaseCode) {
    auto config = Load(Document(), "  mp ");
    EXPECT_EQ(config.Newspaper().name, "Morning Post");
    EXPECT_EQ(config.Newspaper().code, "MP");
    EXPECT_EQ(config.Newspaper().maxPreviousDays, 7);
    EXPECT_EQ(config.ConfigVersion(), "20240501");
    EXPECT_EQ(config.MinSoftwareVersion(), "2.1.0.0");

    // The newspaper's own time-out wins over the global one.
    EXPECT_EQ(Load(Document(), "EB").TimeoutSeconds(), 5);
}

// A number keeps its digits, an object keeps its JSON text, and blank or absent values become
// empty strings; the empty global object keeps the switches out of these cases.
TEST_F(ConfigLoad, VersionsAreTextsOrEmpty) {
    struct Case {
        const char* name;
        std::string versions;
        std::string configVersion, minSoftwareVersion;
    };
    const Case cases[] = {
        {"number keeps its digits", R"("configVersion":20240501,)", "20240501", ""},
        {"absent", "", "", ""},
        {"blank", R"("configVersion":"  ","minSoftwareVersion":"",)", "", ""},
        {"object", R"("configVersion":{"a":1},"minSoftwareVersion":"1.0",)", R"({"a":1})", "1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = Load(Document(R"({})", c.versions), "MP");
        EXPECT_EQ(config.ConfigVersion(), c.configVersion);
        EXPECT_EQ(config.MinSoftwareVersion(), c.minSoftwareVersion);
    }
}

// An absent global key, an empty array and text that is not JSON all give the "missing" message,
// while a null global gives the deserialize message; the code is upper-cased before lookup, so
// entries written in lower case never match.
TEST_F(ConfigLoad, MissingPartsGiveTheirOwnTexts) {
    struct Case {
        const char* name;
        std::string json, code;
        const char* message;
    };
    const Case cases[] = {
        {"no global section", R"({"newspapers":[{"code":"MP"}]})", "MP",
         "global section is missing in config.json."},
        {"an empty array selects nothing", R"({"global":[],"newspapers":[{"code":"MP"}]})", "MP",
         "global section is missing in config.json."},
        {"global is null", R"({"global":null,"newspapers":[{"code":"MP"}]})", "MP",
         "Failed to deserialize global config."},
        {"no such code", Document(), "xx", "newspaper config for code 'XX' not found."},
        {"codes written in lower case are never found",
         R"({"global":{},"newspapers":[{"code":"mp"}]})", "mp",
         "newspaper config for code 'MP' not found."},
        {"no newspapers", R"({"global":{}})", "MP", "newspaper config for code 'MP' not found."},
        {"a null entry is passed over", R"({"global":{},"newspapers":[null]})", "MP",
         "newspaper config for code 'MP' not found."},
        {"not JSON at all", "configuration", "MP", "global section is missing in config.json."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadError(c.json, c.code), c.message);
    }
}

// Each document has one value of the wrong JSON type (a string time-out, a numeric global, an
// object for args, a fraction for an integer), and Load must raise a ConfigLoadError whose nested
// cause is the reader's JsonReadError with the same message.
TEST_F(ConfigLoad, WrongJsonTypesAreLoadErrorsAroundTheReaderError) {
    const std::string cases[] = {
        R"({"global":{"timeoutSeconds":"30"},"newspapers":[{"code":"MP"}]})",
        R"({"global":5,"newspapers":[{"code":"MP"}]})",
        R"({"global":{},"newspapers":[{"code":"MP","args":{}}]})",
        R"({"global":{},"newspapers":[{"code":"MP","retries":1.5}]})",
    };
    for (const auto& json : cases) {
        SCOPED_TRACE(json);
        try {
            Load(json, "MP");
            ADD_FAILURE() << "loaded";
        } catch (const ConfigLoadError& e) {
            try {
                // rethrow_if_nested throws the nested exception only when e carries one; otherwise
                // it returns and the next line records the failure.
                std::rethrow_if_nested(e);
                ADD_FAILURE() << "no inner cause";
            } catch (const base::JsonReadError& inner) {
                EXPECT_STREQ(e.what(), inner.what());
            }
        }
    }
}

// The document key and the settings key autoCreateShortcut drive AutoOpen,
// autoOpen drives AutoCreateShortcut.
TEST_F(ConfigLoad, SwitchesFollowTheCrossedKeys) {
    // A value in Settings.txt overrides the document's value for the same switch; "-" means the
    // file is absent, and each case lists the expected AutoDownload, AutoOpen and
    // AutoCreateShortcut.
    struct Case {
        const char* name;
        std::string global;
        std::string settings;  // "-": no Settings.txt
        bool autoDownload, autoOpen, autoCreateShortcut;
    };
    const Case cases[] = {
        {"document only", R"({"autoOpen":"off","autoCreateShortcut":"on"})", "-", true, true,
         false},
        {"settings autoCreateShortcut stops the opening",
         R"({"autoOpen":"off","autoCreateShortcut":"on"})", "autoCreateShortcut=off", true, false,
         false},
        {"settings autoOpen brings the shortcut back",
         R"({"autoOpen":"off","autoCreateShortcut":"on"})", "autoOpen=on", true, true, true},
        {"settings autoDownload", R"({})", "autoDownload = OFF", false, true, true},
        {"absent keys take the defaults", R"({})", "-", true, true, true},
        {"null and blank count as on",
         R"({"autoDownload":null,"autoOpen":"","autoCreateShortcut":" "})", "-", true, true, true},
        {"unrecognised counts as on, Off with a blank as off",
         R"({"autoDownload":"yes","autoOpen":"Off ","autoCreateShortcut":"OFF"})", "-", true, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // The folder is shared by all cases, so the file left by an earlier case is removed first;
        // the error_code overload keeps an absent file from throwing.
        std::filesystem::remove(Settings(), ec);
        if (c.settings != "-") WriteSettings(c.settings);
        auto config = Load(Document(c.global), "MP");
        EXPECT_EQ(config.AutoDownload(), c.autoDownload);
        EXPECT_EQ(config.AutoOpen(), c.autoOpen);
        EXPECT_EQ(config.AutoCreateShortcut(), c.autoCreateShortcut);
    }
}

// Two loads of the same JSON with Settings.txt rewritten between them give different results, so
// nothing read from the file is kept between calls.
TEST_F(ConfigLoad, SettingsAreReadAfreshAtEveryLoad) {
    const std::string json = Document(R"({})");
    WriteSettings("autoDownload=off");
    EXPECT_FALSE(Load(json, "MP").AutoDownload());
    WriteSettings("autoDownload=on");
    EXPECT_TRUE(Load(json, "MP").AutoDownload());
}

// An absent or blank text gives the default, "on" and "off" match after trimming blanks and
// ignoring letter case, and any other text, such as "o n" or "1", also gives the default.
TEST(ConfigLoadService, ParseOnOff) {
    struct Case {
        std::optional<std::string> text;
        bool defaultValue, expected;
    };
    const Case cases[] = {
        {std::nullopt, true, true},
        {std::nullopt, false, false},
        {"", false, false},
        {" \t", true, true},
        {"on", false, true},
        {" ON ", false, true},
        {"\xC2\xA0oN\n", false, true},
        {"off", true, false},
        {"OfF ", true, false},
        {"yes", false, false},
        {"yes", true, true},
        {"o n", false, false},
        {"1", true, true},
    };
    for (const auto& c : cases) {
        // The trace joins the text, or "<absent>", with the default value, so a failing row can be
        // told apart from its neighbours.
        SCOPED_TRACE(c.text.value_or("<absent>") + (c.defaultValue ? " / true" : " / false"));
        EXPECT_EQ(ConfigLoadService::ParseOnOff(c.text, c.defaultValue), c.expected);
    }
}

}  // namespace
}  // namespace qv::engine
