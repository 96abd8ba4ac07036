/*
 * Shows the service agreement and keeps a record file of its acceptance. SaveUserAgreement writes
 * the agreement lines, a confirmation line and a timestamp line, each ending in CRLF.
 * EnsureUserAgreement reads back only the first 29 lines and compares them with the same lines
 * after white space is collapsed in both. As a result the timestamp, line-ending style,
 * indentation and a UTF-8 BOM do not affect the result. Both paths turn every failure into false.
 */
#include "engine/initializer/UserAgreementService.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <iostream>
#include <system_error>

#include "base/Text.h"
#include "core/AppConfig.h"

namespace qv::engine {

namespace {

// The agreement as shown and stored. Once released it must not change
// without reason: every stored record stops matching and users are asked again.
const std::vector<std::string> kAgreement = {
    "======================== 软件服务协议 ========================",
    "",
    "1. 使用范围与限制",
    "   本软件仅供个人学习与研究使用，每种报纸每日最多下载30次。",
    "   不得以任何方式绕过下载次数限制，不得用于商业用途，不得为他人提供下载或分发服务。",
    "",
    "2. 用户义务",
    "   用户应合法使用本软件，遵守所在地法律法规及各报纸网站的规定。",
    "   因违反上述规定而产生的一切后果，由用户自行承担。",
    "",
    "3. 版权声明",
    "   本软件的著作权归开发者所有，所下载内容的版权归其权利人所有。",
    "   不得对本软件进行反向工程或篡改，不得利用本软件下载付费内容。",
    "",
    "4. 数据与隐私",
    "   本软件不收集、不上传任何下载内容或个人信息。",
    "   日志或设置中如含有此类信息，由用户自行保管并承担相应风险。",
    "",
    "5. 免责声明",
    "   本软件按“现状”提供，不附带任何明示或默示的担保。",
    "   开发者不对用户的使用行为进行监控。",
    "   因使用本软件而产生的任何侵权、纠纷或损失，均由用户自行承担。",
    "",
    "6. 协议效力",
    "   开发者有权修改本协议条款，修改后的条款自发布之日起生效。",
    "   条款变更后继续使用本软件，即视为接受修改后的协议。",
    "",
    "==============================================================",
};

// Equals RecordLines' size: the 28 agreement lines plus the confirmation line. This leaves out the
// timestamp line that follows.
constexpr std::size_t kRecordLineCount = 29;

// Formats local time as a four-digit year, then two-digit month, day, hour, minute and second, in
// the pattern yyyy-MM-dd HH:mm:ss.
std::string LocalTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return base::FormatInteger(t.tm_year + 1900, 4) + "-" + base::FormatInteger(t.tm_mon + 1, 2) +
           "-" + base::FormatInteger(t.tm_mday, 2) + " " + base::FormatInteger(t.tm_hour, 2) + ":" +
           base::FormatInteger(t.tm_min, 2) + ":" + base::FormatInteger(t.tm_sec, 2);
}

[[noreturn]] void ThrowFileError(const std::filesystem::path& path, const char* what) {
    // errno is cleared before each file operation, so a zero here means the stream failed without
    // setting it; EIO stands in so the error code is never 0.
    int err = errno != 0 ? errno : EIO;
    throw std::system_error(err, std::generic_category(), std::string(what) + " " + path.string());
}

}  // namespace

const std::vector<std::string>& UserAgreementService::AgreementLines() {
    return kAgreement;
}

const std::vector<std::string>& UserAgreementService::RecordLines() {
    // Built once on first call; ExpectedLines depends on it.
    static const std::vector<std::string> lines = [] {
        auto all = kAgreement;
        all.emplace_back(ConfirmationLine);
        return all;
    }();
    return lines;
}

const std::vector<std::string>& UserAgreementService::ExpectedLines() {
    // Holds the normalized form of each record line, so a check only needs to normalize the lines
    // it reads.
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> all;
        for (const auto& line : RecordLines()) all.push_back(LineNormalize(line));
        return all;
    }();
    return lines;
}

const std::string& UserAgreementService::UserAgreementPath() {
    return core::AppConfig::UserAgreementPath();
}

void UserAgreementService::ShowAgreementToConsole() {
    // Clears the screen and its scrollback only on a terminal. Redirected output gets no control
    // codes.
    if (::isatty(STDOUT_FILENO) == 1) std::cout << "\x1b[H\x1b[2J\x1b[3J";
    WriteAgreement(std::cout);
    std::cout.flush();
}

void UserAgreementService::WriteAgreement(std::ostream& out) {
    for (const auto& line : kAgreement) out << line << '\n';
    out << '\n';
}

bool UserAgreementService::EnsureUserAgreement() {
    return EnsureUserAgreement(UserAgreementPath());
}

bool UserAgreementService::EnsureUserAgreement(const std::filesystem::path& recordPath) {
    try {
        std::error_code ec;
        // A missing record, or a directory at that path, means not yet accepted.
        if (!std::filesystem::is_regular_file(recordPath, ec)) return false;
        return SequenceEqualIgnoreWhitespace(ReadFirstNLines(recordPath, kRecordLineCount),
                                             ExpectedLines());
    } catch (...) {
        return false;
    }
}

bool UserAgreementService::SaveUserAgreement(const std::optional<std::string>& answer) {
    return SaveUserAgreement(answer, UserAgreementPath());
}

bool UserAgreementService::SaveUserAgreement(const std::optional<std::string>& answer,
                                             const std::filesystem::path& recordPath) {
    try {
        // Only "yes" counts, after trimming, in any ASCII letter case; " YES " passes and "y" does
        // not. A null answer fails.
        if (!answer || !base::AsciiEqualsIgnoreCase(base::Trim(*answer), "yes")) return false;
        WriteAgreementFile(RecordLines(), recordPath);
        return true;
    } catch (...) {
        return false;
    }
}

void UserAgreementService::WriteAgreementFile(const std::vector<std::string>& lines) {
    WriteAgreementFile(lines, UserAgreementPath());
}

void UserAgreementService::WriteAgreementFile(const std::vector<std::string>& lines,
                                              const std::filesystem::path& recordPath) {
    // The timestamp is taken before the file is opened or truncated.
    const std::string time = LocalTimestamp();
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    text += std::string(ConfirmationTimePrefix) + time + "\r\n";

    errno = 0;
    // trunc replaces any earlier record completely.
    std::ofstream out(recordPath, std::ios::binary | std::ios::trunc);
    if (!out) ThrowFileError(recordPath, "cannot create");
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // Checked after close, so a failure while flushing the buffered text is reported as well.
    if (!out) ThrowFileError(recordPath, "cannot write");
}

std::vector<std::string> UserAgreementService::ReadFirstNLines(const std::filesystem::path& path,
                                                               std::size_t n) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) ThrowFileError(path, "cannot open");

    // Skips a leading UTF-8 BOM. Otherwise the stream is rewound, so files shorter than three
    // bytes are still read from their start.
    char bom[3];
    if (!in.read(bom, 3) || std::string_view(bom, 3) != "\xEF\xBB\xBF") {
        in.clear();
        in.seekg(0);
    }

    std::vector<std::string> lines;
    std::string line;
    bool pending = false;  // a line has begun
    char c;
    // Stops after n lines, leaving the rest of the file unread.
    while (lines.size() < n && in.get(c)) {
        if (c == '\n' || c == '\r') {
            // "\r\n" counts as one line end, while a lone '\r' or '\n' each end a line. So
            // "a\r\nb\rc\n" gives a, b and c, and an empty line gives "".
            if (c == '\r' && in.peek() == '\n') in.get();
            lines.push_back(std::move(line));
            line.clear();
            pending = false;
        } else {
            line += c;
            pending = true;
        }
    }
    if (in.bad()) ThrowFileError(path, "cannot read");
    // Keeps a final line that has no line end. A file that ends right after its line end adds no
    // extra empty line.
    if (pending && lines.size() < n) lines.push_back(std::move(line));
    return lines;
}

bool UserAgreementService::SequenceEqualIgnoreWhitespace(const std::vector<std::string>& read,
                                                         const std::vector<std::string>& expected) {
    // A short file, such as one cut off before the confirmation line, fails here.
    if (read.size() != expected.size()) return false;
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (LineNormalize(read[i]) != expected[i]) return false;
    }
    return true;
}

// A null line compares as an empty one.
std::string UserAgreementService::LineNormalize(const std::optional<std::string>& line) {
    return CollapseWhitespace(line.value_or(""));
}

std::string UserAgreementService::CollapseWhitespace(std::string_view text) {
    std::string out;
    bool inSpace = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        // Invalid UTF-8 returns a negative value. Those bytes are copied unchanged rather than
        // dropped.
        std::int32_t cp = base::DecodeUtf8(text, pos);
        if (cp >= 0 && base::IsWhiteSpace(static_cast<char32_t>(cp))) {
            inSpace = true;
            continue;
        }
        // Each run of white space becomes one space, and only between kept text; leading and
        // trailing runs vanish. So " \t a  b " gives "a b".
        if (inSpace && !out.empty()) out += ' ';
        inSpace = false;
        out.append(text.substr(start, pos - start));
    }
    return out;
}

}  // namespace qv::engine
