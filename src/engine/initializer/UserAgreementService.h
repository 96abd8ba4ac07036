#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qv::engine {

// The usage agreement: its 28 lines, the acceptance record
// Config/UserAgreement.txt, and the check at start-up that a record matching
// the built-in text exists. The operations taking a path work on that file
// instead of UserAgreementPath.
class UserAgreementService {
  public:
    static constexpr std::string_view ConfirmationLine = "User has confirmed agreement: Yes";
    static constexpr std::string_view ConfirmationTimePrefix = "Confirmation time: ";

    static const std::vector<std::string>& AgreementLines();  // the 28 lines
    static const std::vector<std::string>& RecordLines();     // the 28 and the confirmation line
    static const std::vector<std::string>& ExpectedLines();   // RecordLines, normalised
    static const std::string& UserAgreementPath();

    // Clears the console when it is a terminal, then writes the agreement.
    static void ShowAgreementToConsole();
    // The agreement lines and one empty line.
    static void WriteAgreement(std::ostream& out);

    // True when the record's first 29 lines match the built-in text. Never throws.
    static bool EnsureUserAgreement();
    static bool EnsureUserAgreement(const std::filesystem::path& recordPath);

    // Writes the record when the trimmed answer is "yes" in any letter case.
    // Never throws.
    static bool SaveUserAgreement(const std::optional<std::string>& answer);
    static bool SaveUserAgreement(const std::optional<std::string>& answer,
                                  const std::filesystem::path& recordPath);

    // Replaces the record with the lines and the confirmation time, each
    // ending in CR LF. Throws std::system_error when the file cannot be written.
    static void WriteAgreementFile(const std::vector<std::string>& lines);
    static void WriteAgreementFile(const std::vector<std::string>& lines,
                                   const std::filesystem::path& recordPath);

    // At most n lines from the start of the file (a byte-order mark skipped;
    // lines end at LF, CR LF or CR). Throws std::system_error when the file
    // cannot be read.
    static std::vector<std::string> ReadFirstNLines(const std::filesystem::path& path,
                                                    std::size_t n);

    static bool SequenceEqualIgnoreWhitespace(const std::vector<std::string>& read,
                                              const std::vector<std::string>& expected);
    static std::string LineNormalize(const std::optional<std::string>& line);
    // Each run of Unicode white space becomes one blank; both ends trimmed.
    static std::string CollapseWhitespace(std::string_view text);
};

}  // namespace qv::engine
