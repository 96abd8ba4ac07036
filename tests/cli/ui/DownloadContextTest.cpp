/*
 * Checks how the download context's shared configuration behaves, mostly by running the UI
 * driver's context command in a scratch program. That command prints the known codes and the
 * document as loaded, optionally puts another encrypted file in place of config.enc and prints
 * them again, then opens a session for MP. A successful load is kept for the rest of the driver
 * process, while a failure leaves the next use to read again. The last test uses the code set
 * directly.
 */
#include "cli/ui/DownloadContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/ui/ScratchProgram.h"

namespace qv::cli {
namespace {

using test::ScratchProgram;

// The same document as kTwoPapersCompact spread over two lines, so the expected json line also
// shows that the document comes back with its whitespace dropped.
constexpr const char* kTwoPapers = R"({"global":{},"newspapers":[
    {"name":"Morning Post","code":"MP"},{"name":"Evening Bell","code":"eb"}]})";
constexpr const char* kTwoPapersCompact =
    R"({"global":{},"newspapers":[{"name":"Morning Post","code":"MP"},{"name":"Evening Bell","code":"eb"}]})";
// Differs from kTwoPapers in a name, in a code's case and in the count, so any reload would show
// in the output.
constexpr const char* kThreePapers = R"({"global":{},"newspapers":[
    {"name":"Morning Post II","code":"MP"},{"name":"Evening Bell","code":"EB"},
    {"name":"Noon","code":"NN"}]})";
// The line the driver prints when loading the codes throws ConfigCorruptException.
const std::string kBroken = "ConfigCorruptException: Config file \"config.enc\" is Broken!\n";

TEST(DownloadContext, DocumentAndCodesLoadOnceTogether) {
    ScratchProgram program;
    program.WriteConfig(kTwoPapers);
    // A newer document installed after the first load changes nothing in this run.
    const auto newer = program.EncryptToFile(kThreePapers, "newer.enc");
    auto result = program.Run({"context", newer.string()}, "");
    EXPECT_EQ(result.exitCode, 0);
    const std::string loaded = "codes: MP eb\njson: " + std::string(kTwoPapersCompact) + "\n";
    // The second codes and json lines repeat the first, and the session name still comes from the
    // first document. Fresh means the driver found today's date as both Today and StatusDate, with
    // no MinDate and no LastResult.
    EXPECT_EQ(result.output, loaded + loaded + "session: MP Morning Post fresh\n");
}

TEST(DownloadContext, FailedLoadKeepsNothingAndTheNextUseReadsAgain) {
    ScratchProgram program;
    std::filesystem::create_directories(program.ConfigDir());
    const auto good = program.EncryptToFile(kTwoPapers, "good.enc");
    struct Case {
        const char* name;
        std::string configEnc;  // bytes of config.enc; absent file when "-"
    };
    const Case cases[] = {
        {"missing file", "-"},
        {"not encrypted", kTwoPapers},
        {"truncated", "QVC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first so the missing-file case starts with no file left over from an earlier
        // case.
        std::filesystem::remove(program.ConfigDir() / "config.enc");
        if (c.configEnc != "-") {
            std::ofstream(program.ConfigDir() / "config.enc", std::ios::binary) << c.configEnc;
        }
        auto result = program.Run({"context", good.string()}, "");
        // Each broken form gives exactly one failure line, and then the good file put in its place
        // loads, so the failure was not kept.
        EXPECT_EQ(result.output, kBroken + "codes: MP eb\njson: " + kTwoPapersCompact + "\n" +
                                     "session: MP Morning Post fresh\n");
    }
}

TEST(DownloadContext, DocumentThatIsNotJsonIsBroken) {
    ScratchProgram program;
    program.WriteConfig("not json {");
    // Text that does not parse is reported as the same corruption, both for the codes and for a
    // session.
    EXPECT_EQ(program.Run({"context"}, "").output,
              kBroken + "session failed: Config file \"config.enc\" is Broken!\n");
}

TEST(DownloadContext, CodesOfAnEmptyOrMissingListAreEmpty) {
    for (const char* document : {R"({"global":{},"newspapers":[]})", R"({"global":{}})",
                                 R"({"global":{},"newspapers":[{"name":"No code"}]})"}) {
        SCOPED_TRACE(document);
        ScratchProgram program;
        program.WriteConfig(document);
        auto output = program.Run({"context"}, "").output;
        // An empty list, no list and an entry without a code all give an empty codes line.
        EXPECT_TRUE(output.starts_with("codes:\njson: ")) << output;
    }
}

TEST(DownloadContext, CodesCompareIgnoringCase) {
    DownloadContext::CodeSet codes{"MP", "eb", "\xC3\xA9t\xC3\xA9"};
    for (const char* code : {"mp", "Mp", "EB", "eB", "\xC3\x89T\xC3\x89"}) {
        EXPECT_TRUE(codes.contains(std::string_view(code))) << code;
    }
    // Nothing is trimmed or partly matched: a prefix, an added or inner space and the empty string
    // are all absent.
    for (const char* code : {"M", "MP ", "E B", ""}) {
        EXPECT_FALSE(codes.contains(std::string_view(code))) << code;
    }
}

}  // namespace
}  // namespace qv::cli
