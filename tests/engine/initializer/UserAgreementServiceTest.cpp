/*
 * Checks the user agreement service: the fixed layout of the agreement text and how it is shown,
 * the whitespace and line-reading rules behind comparing a stored record, which edits of a saved
 * record still count as agreement, and how answers are saved. StoredRecord and Join rebuild a
 * record as saved, which is the record lines plus a confirmation time, joined with CR LF. Each
 * comparison case alters that text with one edit before EnsureUserAgreement reads it back from a
 * scratch file.
 */
#include "engine/initializer/UserAgreementService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "base/Text.h"
#include "base/TextFile.h"
#include "core/AppConfig.h"
#include "support/TempDir.h"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kIdeographicSpace = "\xE3\x80\x80";

// The record file as written: the lines joined with CR LF.
std::string Join(const Lines& lines, const std::string& end = "\r\n") {
    std::string text;
    // Every line, the last included, gets the ending, so the text always ends with a line break
    // and an empty list gives an empty string.
    for (const auto& line : lines) text += line + end;
    return text;
}

// A record as SaveUserAgreement writes it: the record lines, then a confirmation time line.
// SaveReplacesAnOldRecord expects 30 lines in all.
Lines StoredRecord() {
    auto lines = UserAgreementService::RecordLines();
    lines.push_back("Confirmation time: 2024-03-15 08:30:00");
    return lines;
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    auto pos = text.find(from);
    // A fatal assertion here returns only from this helper, but the failure still marks the test
    // and names the text not found. Only the first occurrence is replaced.
    ASSERT_NE(pos, std::string::npos) << from;
    text.replace(pos, from.size(), to);
}

TEST(UserAgreementService, AgreementLayout) {
    const auto& lines = UserAgreementService::AgreementLines();
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_EQ(lines[0], std::string(24, '=') + " 软件服务协议 " + std::string(24, '='));
    EXPECT_EQ(lines[27], std::string(62, '='));

    const std::map<std::size_t, std::string> headings = {
        {3, "1. 使用范围与限制"}, {7, "2. 用户义务"},  {11, "3. 版权声明"},
        {15, "4. 数据与隐私"},    {19, "5. 免责声明"}, {24, "6. 协议效力"}};
    const std::set<std::size_t> empty = {2, 6, 10, 14, 18, 23, 27};
    // n is the 1-based line number, hence lines[n - 1]. Every line from 2 to 28 is a heading, an
    // empty line or an indented body line.
    for (std::size_t n = 2; n <= 27; ++n) {
        const auto& line = lines[n - 1];
        if (headings.count(n)) {
            EXPECT_EQ(line, headings.at(n)) << n;
        } else if (empty.count(n)) {
            EXPECT_EQ(line, "") << n;
        } else {
            // Body: three blanks, then Chinese text with full-width punctuation.
            EXPECT_EQ(line.substr(0, 3), "   ") << n;
            EXPECT_NE(line[3], ' ') << n;
            EXPECT_EQ(line.find_first_of(",.;:!?()\"'", 3), std::string::npos) << n << line;
            EXPECT_NE(line.find("。"), std::string::npos) << n << line;
        }
    }
    EXPECT_NE(lines[19].find("\u201C"), std::string::npos);
    EXPECT_NE(lines[19].find("\u201D"), std::string::npos);
}

TEST(UserAgreementService, ShowWritesTheAgreementAndAnEmptyLine) {
    std::ostringstream out;
    UserAgreementService::WriteAgreement(out);
    // Each line ends with "\n" and one more "\n" follows, which gives the empty line after the
    // agreement.
    EXPECT_EQ(out.str(), Join(UserAgreementService::AgreementLines(), "\n") + "\n");
}

TEST(UserAgreementService, CollapseWhitespace) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  a  b  ", "a b"},
        {"a\t" + kIdeographicSpace + "\nb", "a b"},
        {"\xC2\xA0x\xE2\x80\x83y", "x y"},  // no-break space, em space
        {"a，b", "a，b"},
        {"a\xFF  b", "a\xFF b"},  // a byte that is no UTF-8 stays
    };
    // Runs of ASCII or Unicode whitespace become one ASCII blank and the ends are trimmed. A
    // full-width comma and a byte that is no UTF-8 are kept as they are.
    for (const auto& c : cases) {
        EXPECT_EQ(UserAgreementService::CollapseWhitespace(c.text), c.expected) << c.text;
    }
    // LineNormalize turns an absent line into an empty string and trims a present one.
    EXPECT_EQ(UserAgreementService::LineNormalize(std::nullopt), "");
    EXPECT_EQ(UserAgreementService::LineNormalize("   正文。 "), "正文。");
}

TEST(UserAgreementService, ReadFirstNLines) {
    struct Case {
        const char* label;
        std::string content;
        std::size_t n;
        Lines expected;
    } cases[] = {
        {"EveryLineEnd", "a\r\nb\nc\rd", 10, {"a", "b", "c", "d"}},
        {"FinalLineEndMakesNoLine", "a\r\nb\r\n", 10, {"a", "b"}},
        {"EmptyLinesCount", "\r\n\r\nx", 10, {"", "", "x"}},
        {"StopsAtN", "a\nb\nc\n", 2, {"a", "b"}},
        {"ByteOrderMarkSkipped",
         "\xEF\xBB\xBF"
         "a\nb",
         10,
         {"a", "b"}},
        {"MarkOnlyAtTheStart",
         "a\n\xEF\xBB\xBF"
         "b",
         10,
         {"a",
          "\xEF\xBB\xBF"
          "b"}},
        {"Empty", "", 10, {}},
        {"ShorterThanAMark", "a", 10, {"a"}},
    };
    // CR LF, LF and a lone CR each end a line, and a final line end adds no empty line. The
    // byte-order mark is dropped only at the very start of the file.
    test::TempDir dir;
    for (const auto& c : cases) {
        auto file = dir.Write(c.label, c.content);
        EXPECT_EQ(UserAgreementService::ReadFirstNLines(file, c.n), c.expected) << c.label;
    }
    // A missing file throws std::system_error rather than giving no lines.
    EXPECT_THROW(UserAgreementService::ReadFirstNLines(dir / "missing", 29), std::system_error);
}

struct RecordCase {
    const char* label;
    std::function<void(std::string&)> change;  // applied to the stored record's text
    bool accepted;
};

// Lets gtest print a case by its label instead of dumping the struct's bytes.
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.label;
}

class RecordComparison : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordComparison, EnsureUserAgreement) {
    std::string text = Join(StoredRecord());
    GetParam().change(text);
    test::TempDir dir;
    auto file = dir.Write("UserAgreement.txt", text);
    EXPECT_EQ(UserAgreementService::EnsureUserAgreement(file), GetParam().accepted);
}

// The accepted cases show that the comparison ignores the byte-order mark, the line-end style, how
// blanks are spelt where a line already has them, and everything from the confirmation time on.
// The rejected ones show that every other character, each line's position and the confirmed line
// must match.
const RecordCase kRecords[] = {
    {"AsWritten", [](std::string&) {}, true},
    {"TwoBlanksForOne", [](std::string& t) { Replace(t, " 软件服务协议 ", "  软件服务协议  "); },
     true},
    {"TrailingBlanks",
     [](std::string& t) { Replace(t, "2. 用户义务\r\n", "2. 用户义务   \t\r\n"); }, true},
    {"TabForTheIndent", [](std::string& t) { Replace(t, "\r\n   本软件", "\r\n\t本软件"); }, true},
    {"IdeographicSpaceForTheIndent",
     [](std::string& t) { Replace(t, "\r\n   本软件", "\r\n" + kIdeographicSpace + "本软件"); },
     true},
    {"ByteOrderMark", [](std::string& t) { t.insert(0, "\xEF\xBB\xBF"); }, true},
    {"LineFeedsOnly",
     [](std::string& t) {
         // Erasing the CR leaves the LF at p, so the next search from p finds the following pair.
         for (auto p = t.find("\r\n"); p != std::string::npos; p = t.find("\r\n", p)) t.erase(p, 1);
     },
     true},
    {"OtherConfirmationTime", [](std::string& t) { Replace(t, "2024-03-15 08:30:00", "whenever"); },
     true},
    {"NoConfirmationTime",
     [](std::string& t) { Replace(t, "Confirmation time: 2024-03-15 08:30:00\r\n", ""); }, true},
    {"LinesAfterTheTime", [](std::string& t) { t += "more\r\nand more\r\n"; }, true},

    {"LineMissing", [](std::string& t) { Replace(t, "2. 用户义务\r\n", ""); }, false},
    {"EmptyLineMissing", [](std::string& t) { Replace(t, "\r\n\r\n2. ", "\r\n2. "); }, false},
    {"CharacterChanged", [](std::string& t) { Replace(t, "用户义务", "用户责任"); }, false},
    {"AsciiComma", [](std::string& t) { Replace(t, "，", ","); }, false},
    {"AsciiQuotationMarks", [](std::string& t) { Replace(t, "“现状”", "\"现状\""); }, false},
    {"BlankInsideAWord", [](std::string& t) { Replace(t, "用户义务", "用户 义务"); }, false},
    {"OnlyTheAgreement", [](std::string& t) { t = Join(UserAgreementService::AgreementLines()); },
     false},
    {"NotConfirmed",
     [](std::string& t) {
         Replace(t, "User has confirmed agreement: Yes", "User has confirmed agreement: No");
     },
     false},
    {"Empty", [](std::string& t) { t.clear(); }, false},
};

// Each test is named by its label, so labels must hold only letters, digits or underscores, as
// gtest allows in test names.
INSTANTIATE_TEST_SUITE_P(Records, RecordComparison, ::testing::ValuesIn(kRecords),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(UserAgreementService, NoRecordNoAgreement) {
    test::TempDir dir;
    EXPECT_FALSE(UserAgreementService::EnsureUserAgreement(dir / "UserAgreement.txt"));
    fs::create_directory(dir / "folder");
    // A folder at the record path counts as no record, like a missing file.
    EXPECT_FALSE(UserAgreementService::EnsureUserAgreement(dir / "folder"));
}

TEST(UserAgreementService, SaveWritesTheRecord) {
    test::TempDir dir;
    auto file = dir / "UserAgreement.txt";
    auto before = std::chrono::system_clock::now();
    // The answer is trimmed and compared without regard to case, so "  YES \t" is accepted.
    ASSERT_TRUE(UserAgreementService::SaveUserAgreement("  YES \t", file));

    auto bytes = base::ReadAllBytes(file);
    ASSERT_GE(bytes.size(), 3u);
    // No byte-order mark is written, and the text starts with the record lines joined by CR LF.
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    auto prefix = Join(UserAgreementService::RecordLines());
    ASSERT_EQ(bytes.substr(0, prefix.size()), prefix);
    auto last = bytes.substr(prefix.size());
    std::smatch m;
    // The final line must be the confirmation time as YYYY-MM-DD HH:MM:SS ended by CR LF, with
    // nothing after it.
    ASSERT_TRUE(std::regex_match(
        last, m,
        std::regex("Confirmation time: (\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})\r\n")))
        << last;

    // The local time of writing.
    std::tm t{};
    t.tm_year = std::stoi(m[1]) - 1900;
    t.tm_mon = std::stoi(m[2]) - 1;
    t.tm_mday = std::stoi(m[3]);
    t.tm_hour = std::stoi(m[4]);
    t.tm_min = std::stoi(m[5]);
    t.tm_sec = std::stoi(m[6]);
    // A tm_isdst of -1 lets mktime decide whether daylight saving applies. The two-second margins
    // cover the dropped fractions of a second.
    t.tm_isdst = -1;
    auto written = std::chrono::system_clock::from_time_t(std::mktime(&t));
    EXPECT_GE(written, before - std::chrono::seconds(2));
    EXPECT_LE(written, std::chrono::system_clock::now() + std::chrono::seconds(2));

    EXPECT_TRUE(UserAgreementService::EnsureUserAgreement(file));
}

TEST(UserAgreementService, SaveReplacesAnOldRecord) {
    test::TempDir dir;
    auto file = dir.Write("UserAgreement.txt", Join({"old", "text", "much longer than it", "x"}));
    ASSERT_TRUE(UserAgreementService::SaveUserAgreement("yes", file));
    EXPECT_TRUE(UserAgreementService::EnsureUserAgreement(file));
    // The old content is replaced rather than kept: reading up to 100 lines gives exactly the 30
    // of the new record.
    EXPECT_EQ(UserAgreementService::ReadFirstNLines(file, 100).size(), 30u);
}

TEST(UserAgreementService, SaveRefusesOtherAnswers) {
    test::TempDir dir;
    auto file = dir / "UserAgreement.txt";
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("y"), std::optional<std::string>("yes please"),
          std::optional<std::string>("no"), std::optional<std::string>("ｙｅｓ")}) {
        // Only the word yes, after trimming and ignoring case, is accepted. "y", "yes please" and
        // the full-width form are refused, and no file is created.
        EXPECT_FALSE(UserAgreementService::SaveUserAgreement(answer, file))
            << answer.value_or("absent");
    }
    EXPECT_FALSE(fs::exists(file));

    auto kept = dir.Write("Kept.txt", "old record");
    // A refused answer leaves an existing record untouched.
    EXPECT_FALSE(UserAgreementService::SaveUserAgreement("y", kept));
    EXPECT_EQ(base::ReadAllText(kept), "old record");
}

TEST(UserAgreementService, SaveFailureIsFalse) {
    test::TempDir dir;
    // A missing parent folder gives false, so saving does not create the Config folder. A folder
    // at the path gives false too, while WriteAgreementFile itself throws, so SaveUserAgreement
    // turns that failure into false.
    EXPECT_FALSE(
        UserAgreementService::SaveUserAgreement("Yes", dir / "Config" / "UserAgreement.txt"));
    fs::create_directory(dir / "folder");
    EXPECT_FALSE(UserAgreementService::SaveUserAgreement("Yes", dir / "folder"));
    EXPECT_THROW(UserAgreementService::WriteAgreementFile({"x"}, dir / "folder"),
                 std::system_error);
}

TEST(UserAgreementService, RecordPathIsTheConfigFolders) {
    EXPECT_EQ(UserAgreementService::UserAgreementPath(), core::AppConfig::UserAgreementPath());
    EXPECT_EQ(fs::path(UserAgreementService::UserAgreementPath()).filename(), "UserAgreement.txt");
}

}  // namespace
}  // namespace qv::engine
