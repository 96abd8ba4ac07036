/*
 * Builds named address lists by running a newspaper's parse tasks in order against one shared
 * context. Build sets the running key from each task's key template and merges the headers. It
 * then sends each task by mode: html tasks fetch pages and collect links with a CSS selector, json
 * tasks fetch one document and select strings by path, and rule tasks generate numbered addresses
 * from a template. Each task appends to the list named by its returnType, and a later task can
 * name an earlier list as its target. Values go through NormalizeEncodedUrl and an optional regex
 * replacement. A response that breaks a size, time or parse bound is dropped with a refusal note
 * instead of stopping the build.
 */
#include "engine/download/UrlListBuildService.h"

// PCRE2 needs the code-unit width defined before its header is included; 8 selects the
// byte-oriented UTF-8 functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <utility>

#include "base/ArgumentError.h"
#include "base/OperationCanceledError.h"
#include "base/Text.h"
#include "platform/collections/DictionaryMergeHelper.h"
#include "platform/parsing/CssQuery.h"
#include "platform/parsing/JsonQuery.h"

namespace qv::engine {

namespace {

// The source list that a rule task counts when its target is blank.
constexpr std::string_view kDefaultSourceList = "htmlUrls";
// The selector an html task uses when fieldPattern is blank.
constexpr std::string_view kDefaultSelector = "a[href]";
// A json task whose returnType is this name, in any case, also sets context.Key to its first new
// value.
constexpr std::string_view kKeyList = "key";
// The page-number placeholder that BuildNnString fills.
constexpr std::string_view kPagePlaceholder = "{{NN}}";

// Comments whose content starts with one of these tags hold markup the
// publisher hid; the rest are dropped.
constexpr std::array<std::string_view, 3> kCommentTags = {"p", "img", "a"};

void ThrowIfCancelled(const std::stop_token& ct) {
    if (ct.stop_requested()) throw base::OperationCanceledError();
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Moving past the inserted text means a replacement that contains the placeholder is not
        // expanded a second time.
        pos += to.size();
    }
}

std::string_view TrimmedOrEmpty(const core::Text& text) {
    // The returned view points into the task's own text, which must outlive it.
    return text ? base::Trim(*text) : std::string_view();
}

// The task's own page number for html and json templates: always page 1.
std::optional<std::string> FirstPageText(const core::ParseTaskConfig& task, std::int32_t padWidth) {
    // Called only with a non-blank target. Without the placeholder it returns nothing, so
    // ApplyTemplate leaves page numbers untouched.
    if (task.target->find(kPagePlaceholder) == std::string::npos) return std::nullopt;
    return UrlListBuildService::BuildNnString(1, task.nnPadWidth, padWidth);
}

std::optional<std::string> RequestBody(const core::ParseTaskConfig& task, base::CalendarDate date,
                                       const core::UrlListBuildContext& context) {
    // The body is filled with the date and the key as they stand when the task starts, never with
    // a page number.
    if (base::IsBlank(task.postData)) return std::nullopt;
    return UrlListBuildService::ApplyTemplate(*task.postData, date, context.Key, std::nullopt);
}

// ---- regular expressions -------------------------------------------------

struct CodeDeleter {
    void operator()(pcre2_code* p) const noexcept { pcre2_code_free(p); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* p) const noexcept { pcre2_match_data_free(p); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* p) const noexcept { pcre2_match_context_free(p); }
};

std::string PcreMessage(int code) {
    std::array<PCRE2_UCHAR, 256> buffer{};
    // The message is written into a fixed buffer; a negative return, from an unknown code or from
    // truncation, falls back to the bare number.
    int n = pcre2_get_error_message(code, buffer.data(), buffer.size());
    if (n < 0) return "error " + base::FormatInteger(code);
    return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
}

[[noreturn]] void ThrowPatternError(std::string_view pattern, const std::string& what) {
    throw base::ArgumentError("replacePattern",
                              "replacePattern \"" + std::string(pattern) + "\" " + what);
}

// One part of a replacement text: literal text, or a group by number or name.
struct ReplacementPart {
    std::string literal;
    // A literal part has group -1 and an empty name; otherwise the part is read from the match.
    int group = -1;
    std::string name;  // a name shared by several groups, looked up per match
};

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Our own expander: "$n" and "${n}" by number, "${name}" by name, "$$" a
// dollar. A reference to a group the pattern lacks, and every other "$",
// stay literal.
std::vector<ReplacementPart> ParseReplacement(std::string_view text, const pcre2_code* code) {
    std::uint32_t captures = 0;
    // The capture count bounds the group numbers that are accepted; 0 stands for the whole match.
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    std::vector<ReplacementPart> parts;
    std::string literal;
    auto flush = [&] {
        if (!literal.empty()) parts.push_back({std::move(literal), -1, {}});
        literal.clear();
    };
    auto groupNumber = [&](std::string_view digits) -> int {
        auto n = base::ParseInteger(digits);
        return n && *n >= 0 && *n <= static_cast<long long>(captures) ? static_cast<int>(*n) : -1;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // A "$" that is the last character is kept as a literal.
        if (c != '$' || i + 1 == text.size()) {
            literal += c;
            ++i;
            continue;
        }
        char next = text[i + 1];
        if (next == '$') {
            literal += '$';
            i += 2;
            continue;
        }
        if (IsAsciiDigit(next)) {
            std::size_t end = i + 1;
            while (end < text.size() && IsAsciiDigit(text[end])) ++end;
            // The digit run is read whole. With two groups, "$12" is refused as a whole and stays
            // literal; it is not read as group 1 followed by "2".
            int group = groupNumber(text.substr(i + 1, end - i - 1));
            if (group >= 0) {
                flush();
                parts.push_back({{}, group, {}});
                i = end;
                continue;
            }
        } else if (next == '{') {
            auto close = text.find('}', i + 2);
            // close > i + 2 rejects "${}", which stays literal.
            if (close != std::string_view::npos && close > i + 2) {
                auto name = text.substr(i + 2, close - i - 2);
                int group = -1;
                std::string sharedName;
                if (std::all_of(name.begin(), name.end(), IsAsciiDigit)) {
                    group = groupNumber(name);
                } else {
                    std::string nameZ(name);
                    // A unique name gives its group number. A name shared by several groups is
                    // kept and resolved per match; an unknown name stays literal.
                    int rc = pcre2_substring_number_from_name(
                        code, reinterpret_cast<PCRE2_SPTR>(nameZ.c_str()));
                    if (rc >= 0) {
                        group = rc;
                    } else if (rc == PCRE2_ERROR_NOUNIQUESUBSTRING) {
                        sharedName = std::move(nameZ);
                    }
                }
                if (group >= 0 || !sharedName.empty()) {
                    flush();
                    parts.push_back({{}, group, std::move(sharedName)});
                    i = close + 1;
                    continue;
                }
            }
        }
        // Examples: with groups (a)(?<x>b), "[$2|${x}|$9|$$]" parses to "[", group 2, "|", group
        // 2, and the literal "|$9|$]".
        literal += '$';
        ++i;
    }
    flush();
    return parts;
}

// Compiled once per ApplyReplace call and reused for every value of one list. matching_ and spent_
// add up across those values, so the time and output bounds cover the whole list, not each value.
class CompiledReplace {
  public:
    CompiledReplace(const std::string& pattern, const std::string& replacement)
        : pattern_(pattern) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // UTF and UCP make character classes Unicode-aware; MATCH_INVALID_UTF lets subjects with
        // invalid UTF-8 be matched instead of rejected.
        code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                  PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset,
                                  nullptr));
        if (!code_) {
            ThrowPatternError(pattern, "is not a valid regular expression: " + PcreMessage(error) +
                                           " at offset " +
                                           base::FormatInteger(static_cast<long long>(offset)) +
                                           ".");
        }
        // Sized from the pattern, so the ovector has room for every group.
        matchData_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
        context_.reset(pcre2_match_context_create(nullptr));
        // The create functions return null when allocation fails.
        if (!matchData_ || !context_) throw std::bad_alloc();
        // Bounds against patterns that backtrack without end.
        pcre2_set_match_limit(context_.get(), UrlListBuildService::RegexMatchLimit);
        pcre2_set_depth_limit(context_.get(), UrlListBuildService::RegexDepthLimit);
        parts_ = ParseReplacement(replacement, code_.get());
    }

    // Replaces every match. After an empty match it retries at the same place, anchored and
    // non-empty, and only on failure steps one character on. Pattern "x*" with replacement "-"
    // turns "ab" into "-a-b-".
    std::string ReplaceAll(const std::string& subject) {
        const auto* data = reinterpret_cast<PCRE2_SPTR>(subject.data());
        const std::size_t length = subject.size();
        Reserve(length);
        std::string out;
        bool replaced = false;
        std::size_t copied = 0;
        std::size_t start = 0;
        std::uint32_t options = 0;
        // The <= lets an empty match at the very end be found.
        while (start <= length) {
            // The time is checked between matches; a single pcre2_match call is held back only by
            // the match and depth limits.
            if (matching_ > UrlListBuildService::kMaxReplaceTime) {
                throw UrlListLimitError("replacePattern \"" + pattern_ + "\" took more than " +
                                        base::FormatInteger(static_cast<long long>(
                                            UrlListBuildService::kMaxReplaceTime.count())) +
                                        " seconds over one list of values.");
            }
            const auto before = std::chrono::steady_clock::now();
            int rc = pcre2_match(code_.get(), data, length, start, options, matchData_.get(),
                                 context_.get());
            matching_ += std::chrono::steady_clock::now() - before;
            if (rc == PCRE2_ERROR_NOMATCH) {
                if (options == 0) break;
                // No non-empty match where the last empty one was: move on
                // by one character.
                options = 0;
                ++start;
                // Skips UTF-8 continuation bytes (10xxxxxx), so the next attempt starts on a
                // character boundary as UTF mode requires.
                while (start < length &&
                       (static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80) {
                    ++start;
                }
                continue;
            }
            if (rc < 0) ThrowMatchError(rc);
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(matchData_.get());
            if (ov[0] > ov[1] || ov[0] < copied) break;  // \K tricks: leave the rest as is
            // The budget is checked before the text grows.
            Reserve(out.size() + (ov[0] - copied));
            out.append(subject, copied, ov[0] - copied);
            Expand(subject, rc, out);
            replaced = true;
            copied = ov[1];
            start = ov[1];
            // Without these options the same empty match would be found again at the same place,
            // and the loop would not end.
            options = ov[0] == ov[1] ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
        }
        if (!replaced) {
            // An unchanged value still counts its full length against the budget.
            spent_ += length;
            return subject;
        }
        Reserve(out.size() + (length - copied));
        out.append(subject, copied);
        spent_ += out.size();
        return out;
    }

  private:
    // Before a value's text grows to size: the call's output stays bounded
    // whatever the replacement repeats.
    void Reserve(std::size_t size) const {
        // Written as a subtraction from the limit. spent_ never goes past the limit, because every
        // addition was checked here first, so the subtraction cannot wrap. A value longer than the
        // remaining budget is refused at the start of ReplaceAll, even if the replacement would
        // have shrunk it.
        if (size > UrlListBuildService::kMaxReplaceOutputBytes - spent_) {
            throw UrlListLimitError("replacePattern \"" + pattern_ + "\" would write more than " +
                                    base::FormatInteger(static_cast<long long>(
                                        UrlListBuildService::kMaxReplaceOutputBytes >> 20)) +
                                    " MiB for one list of values.");
        }
    }

    [[noreturn]] void ThrowMatchError(int rc) const {
        // The values come from a response: a match that fails on them
        // refuses them, as the other bounds of one call do, and the session
        // goes on.
        if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
            rc == PCRE2_ERROR_HEAPLIMIT) {
            throw UrlListLimitError("replacePattern \"" + pattern_ +
                                    "\" was stopped: matching needed too much backtracking (" +
                                    PcreMessage(rc) + ").");
        }
        throw UrlListLimitError("replacePattern \"" + pattern_ +
                                "\" could not be matched: " + PcreMessage(rc) + ".");
    }

    // The text of part for this match, a view into the replacement or the
    // subject.
    std::string_view PartText(const ReplacementPart& part, const std::string& subject,
                              int rc) const {
        // A literal part is returned as it is.
        if (part.group < 0 && part.name.empty()) return part.literal;
        int group = part.group;
        if (!part.name.empty()) group = SetGroupByName(part.name);
        // pcre2_match returns one more than the highest group that was set, so groups at rc or
        // beyond did not take part in the match.
        if (group < 0 || group >= rc) return {};  // unset groups are empty
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(matchData_.get());
        auto from = ov[2 * group];
        auto to = ov[2 * group + 1];
        if (from == PCRE2_UNSET || to < from) return {};
        return std::string_view(subject).substr(from, to - from);
    }

    // The whole expansion is measured before any of it is written.
    void Expand(const std::string& subject, int rc, std::string& out) const {
        // The first pass adds up the part sizes and checks the budget after each one, so a
        // replacement that repeats a large group is refused before anything is written. PartText
        // therefore runs twice for each part.
        std::size_t size = 0;
        for (const auto& part : parts_) {
            size += PartText(part, subject, rc).size();
            Reserve(out.size() + size);
        }
        for (const auto& part : parts_) out += PartText(part, subject, rc);
    }

    // The first group that took part in the match among those sharing a name.
    int SetGroupByName(const std::string& name) const {
        // Entries are scanned in name-table order, and the first group with a set ovector pair is
        // chosen.
        PCRE2_SPTR first = nullptr;
        PCRE2_SPTR last = nullptr;
        int size = pcre2_substring_nametable_scan(
            code_.get(), reinterpret_cast<PCRE2_SPTR>(name.c_str()), &first, &last);
        if (size <= 0) return -1;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(matchData_.get());
        std::uint32_t pairs = pcre2_get_ovector_count(matchData_.get());
        for (PCRE2_SPTR entry = first; entry <= last; entry += size) {
            // In the 8-bit name table, each entry starts with the group number in two bytes, high
            // byte first.
            int group = (entry[0] << 8) | entry[1];
            // Group numbers past the ovector's pairs are skipped and never read.
            if (static_cast<std::uint32_t>(group) < pairs && ov[2 * group] != PCRE2_UNSET) {
                return group;
            }
        }
        return -1;
    }

    std::string pattern_;
    std::chrono::steady_clock::duration matching_{};  // in pcre2_match so far
    std::size_t spent_ = 0;                           // bytes of the values replaced so far
    std::unique_ptr<pcre2_code, CodeDeleter> code_;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> matchData_;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context_;
    std::vector<ReplacementPart> parts_;
};

// ---- percent-decoding ------------------------------------------------------

int HexValue(char c) {
    // Returns -1 for any character that is not a hex digit.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Needs "%" and two hex digits inside the text, so "%4" at the end or "%G1" is not an escape.
bool IsEscapeAt(std::string_view text, std::size_t i) {
    return i + 2 < text.size() && text[i] == '%' && HexValue(text[i + 1]) >= 0 &&
           HexValue(text[i + 2]) >= 0;
}

// Decodes every escape that forms UTF-8; escapes that do not stay as written.
std::string PercentDecode(std::string_view text) {
    // Example: "%41%FF" becomes "A%FF". 0x41 is valid UTF-8, while a lone 0xFF byte is not, so its
    // escape is kept.
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!IsEscapeAt(text, i)) {
            out += text[i++];
            continue;
        }
        // A run of consecutive escapes, decoded together so multi-byte
        // characters come out whole.
        std::string bytes;
        std::size_t runStart = i;
        while (IsEscapeAt(text, i)) {
            bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 3;
        }
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            std::size_t start = pos;
            if (base::DecodeUtf8(bytes, pos) < 0) {
                // Each decoded byte came from exactly three characters, so runStart + start * 3
                // finds the escape that produced the first byte of the failed sequence.
                out.append(text.substr(runStart + start * 3, 3));
            } else {
                out.append(bytes, start, pos - start);
            }
        }
    }
    return out;
}

bool ContainsAsciiIgnoreCase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    // A plain ASCII case-insensitive search at every offset.
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if (base::AsciiEqualsIgnoreCase(text.substr(i, needle.size()), needle)) return true;
    }
    return false;
}

bool IsNameCharacter(std::int32_t cp) {
    // Letters and decimal digits by Unicode category; anything else, such as "-", "/" or ">", ends
    // a name.
    switch (utf8proc_category(cp)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_ND:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- build ---------------------------------------------------------------

core::UrlListBuildContext UrlListBuildService::Build(const core::EffectiveConfig* config,
                                                     const core::ArgsConfig* args,
                                                     base::CalendarDate date,
                                                     platform::WgetClient* wget,
                                                     std::stop_token ct) {
    // Missing inputs throw ArgumentError; everything after this reports trouble through the
    // context's refusal notes.
    if (config == nullptr) throw base::ArgumentError::Required("config");
    if (args == nullptr) throw base::ArgumentError::Required("args");
    if (wget == nullptr) throw base::ArgumentError::Required("wget");

    core::UrlListBuildContext context;
    const auto& globalHeaders = config->Global().requestHeaders;
    // A negative pad width is treated as 0, and BuildNnString raises any width below 1 to 1.
    const std::int32_t padWidth = std::max<std::int32_t>(args->nnPadWidth, 0);
    if (!args->parseTasks) return context;

    for (const auto& entry : *args->parseTasks) {
        ThrowIfCancelled(ct);
        if (!entry) continue;  // a null entry in parseTasks
        const auto& task = *entry;
        // The mode is trimmed and lower-cased, so " HTML " counts as html. An unknown mode that is
        // not empty still updates the key below and then adds nothing.
        const auto mode = base::ToLowerInvariant(TrimmedOrEmpty(task.mode));
        if (mode.empty()) continue;

        if (!base::IsBlank(task.key)) {
            // The current key is passed in, so a key template can build on the previous key
            // through {{key}}.
            context.Key = ApplyTemplate(*task.key, date, context.Key, std::nullopt);
        }
        const auto headers =
            platform::DictionaryMergeHelper::Merge(globalHeaders, task.requestHeaders, true);

        if (mode == "html") {
            ExecuteHtmlTask(task, date, context, headers, padWidth, *wget, ct);
        } else if (mode == "json") {
            ExecuteJsonTask(task, date, context, headers, padWidth, *wget, ct);
        } else if (mode == "rule") {
            ExecuteRuleTask(task, date, context, padWidth);
        }
    }
    return context;
}

// The count is the size of the source list when that list exists, even when it is empty. nnDefault
// is used only when the list is missing. With a source of 12 entries, nnFrom 5, width 3 and
// template ".../{{NN}}.pdf", it makes .../005.pdf through .../016.pdf.
void UrlListBuildService::ExecuteRuleTask(const core::ParseTaskConfig& task,
                                          base::CalendarDate date,
                                          core::UrlListBuildContext& context,
                                          std::int32_t padWidth) {
    const auto outputName = TrimmedOrEmpty(task.returnType);
    if (outputName.empty()) return;
    auto& output = context.GetOrCreateList(outputName);

    const std::string sourceName =
        base::IsBlank(task.target) ? std::string(kDefaultSourceList) : *task.target;
    std::int64_t count = 0;
    if (auto it = context.Lists().find(sourceName); it != context.Lists().end()) {
        count = static_cast<std::int64_t>(it->second.size());  // only the count is used
    } else if (task.nnDefault && *task.nnDefault > 0) {
        count = *task.nnDefault;
    }
    if (count <= 0) return;

    // urlRule takes precedence; without it, target serves both as the source-list name and as the
    // template.
    const auto& tmpl = base::IsBlank(task.urlRule) ? task.target : task.urlRule;
    if (base::IsBlank(tmpl)) return;

    // The check comes before reserve, so an oversized count never allocates.
    if (static_cast<std::uint64_t>(count) > kMaxTaskAddresses) {
        context.NoteRefusal("The rule task for " + std::string(outputName) + " would add " +
                            base::FormatInteger(count) + " addresses, more than " +
                            base::FormatInteger(static_cast<long long>(kMaxTaskAddresses)) + ".");
        return;
    }
    const std::int64_t first = task.nnFrom.value_or(1);
    std::vector<std::string> addresses;
    addresses.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        auto nn = BuildNnString(first + i, task.nnPadWidth, padWidth);
        auto address = ApplyTemplate(*tmpl, date, context.Key, nn);
        // Addresses that come out blank are dropped, so the list may end up shorter than the
        // count.
        if (!base::IsBlank(address)) addresses.push_back(std::move(address));
    }
    try {
        ApplyReplace(addresses, task, output);
    } catch (const UrlListLimitError& e) {
        context.NoteRefusal("The rule task for " + std::string(outputName) +
                            " added nothing: " + e.what());
    }
}

namespace {

// Addresses in refusal lines are cut to this many bytes.
constexpr std::size_t kMaxShownAddressBytes = 200;

std::string ShownAddress(std::string_view address) {
    // The cut steps back over UTF-8 continuation bytes, so a multi-byte character is never split.
    // address[cut] exists because the size exceeds the cut.
    if (address.size() <= kMaxShownAddressBytes) return std::string(address);
    std::size_t cut = kMaxShownAddressBytes;
    while (cut > 0 && (static_cast<unsigned char>(address[cut]) & 0xC0) == 0x80) --cut;
    return std::string(address.substr(0, cut)) + "...";
}

// Called inside a handler: notes why the response from address was refused.
void NoteRefusedResponse(core::UrlListBuildContext& context, std::string_view address) {
    try {
        // Rethrows the exception being handled. It must be called inside a catch block, and only
        // std::exception types are turned into notes.
        throw;
    } catch (const std::exception& e) {
        context.NoteRefusal("Nothing was taken from " + ShownAddress(address) + ": " + e.what());
    }
}

// The bound on what one task adds, counted from the list's size when the
// task began.
void CheckTaskAddresses(std::size_t added, std::size_t more) {
    // min keeps the subtraction from wrapping. With the limit at L, a task that has already added
    // L - 2 addresses is refused 3 more.
    if (more > UrlListBuildService::kMaxTaskAddresses -
                   std::min(added, UrlListBuildService::kMaxTaskAddresses)) {
        throw UrlListLimitError(
            "The task would add more than " +
            base::FormatInteger(static_cast<long long>(UrlListBuildService::kMaxTaskAddresses)) +
            " addresses.");
    }
}

// One response's values into the task's list, or nothing with the reason
// noted.
void AddResponseValues(const std::vector<std::string>& values, const core::ParseTaskConfig& task,
                       UrlListBuildService::List& output, std::size_t taskStart,
                       core::UrlListBuildContext& context, std::string_view address) {
    // Either failure drops only this response's values; values from earlier responses stay in the
    // list.
    try {
        CheckTaskAddresses(output.size() - taskStart, values.size());
        UrlListBuildService::ApplyReplace(values, task, output);
    } catch (const UrlListLimitError&) {
        NoteRefusedResponse(context, address);
    }
}

void ProcessHtmlPage(std::optional<std::string> page, const std::string& baseUrl,
                     const std::string& selector, const core::ParseTaskConfig& task,
                     UrlListBuildService::List& output, std::size_t taskStart,
                     core::UrlListBuildContext& context) {
    // An empty or missing page adds nothing and no note; FetchContent has already noted any
    // refusal.
    if (!page || page->empty()) return;
    std::string text = task.unwrapComments
                           ? UrlListBuildService::PreprocessHtmlForCssQuery(std::move(*page))
                           : std::move(*page);
    std::vector<std::string> values;
    try {
        // baseUrl is the address of the page, so relative hrefs resolve against the page they were
        // found on.
        values = platform::CssQuery::QueryAbsoluteHrefs(baseUrl, text, selector);
    } catch (const platform::HtmlNestingError&) {
        NoteRefusedResponse(context, baseUrl);
        return;  // a page too deeply nested to parse counts as not fetched
    } catch (const platform::LinkListLimitError&) {
        NoteRefusedResponse(context, baseUrl);
        return;
    }
    AddResponseValues(values, task, output, taskStart, context, baseUrl);
}

}  // namespace

// When target names an existing list, every page in that list is fetched. Otherwise target is a
// template for one page-1 address. taskStart ensures the per-task bound counts only what this task
// adds, even when the output list already had entries.
void UrlListBuildService::ExecuteHtmlTask(const core::ParseTaskConfig& task,
                                          base::CalendarDate date,
                                          core::UrlListBuildContext& context,
                                          const std::optional<base::HeaderMap>& headers,
                                          std::int32_t padWidth, platform::WgetClient& wget,
                                          std::stop_token ct) {
    const auto outputName = TrimmedOrEmpty(task.returnType);
    if (outputName.empty()) return;
    auto& output = context.GetOrCreateList(outputName);
    const auto taskStart = output.size();

    const std::string selector =
        base::IsBlank(task.fieldPattern) ? std::string(kDefaultSelector) : *task.fieldPattern;
    // Worked out once, so every page of the list gets the same body.
    const auto body = RequestBody(task, date, context);

    if (!base::IsBlank(task.target)) {
        if (auto it = context.Lists().find(*task.target); it != context.Lists().end()) {
            // A snapshot: the task may be appending to the very list it walks.
            const List pages = it->second;
            for (const auto& page : pages) {
                ThrowIfCancelled(ct);
                if (base::IsBlank(page)) continue;
                ProcessHtmlPage(FetchContent(wget, page, headers, body, ct, &context), page,
                                selector, task, output, taskStart, context);
            }
            // Once target names a list, the template path is not used, even when the list is
            // empty.
            return;
        }
    }

    if (base::IsBlank(task.target)) return;
    const auto address =
        ApplyTemplate(*task.target, date, context.Key, FirstPageText(task, padWidth));
    if (base::IsBlank(address)) return;
    ProcessHtmlPage(FetchContent(wget, address, headers, body, ct, &context), address, selector,
                    task, output, taskStart, context);
}

// Makes one request: to the first address of the target list, or to the filled template when there
// is no such list or it is empty.
void UrlListBuildService::ExecuteJsonTask(const core::ParseTaskConfig& task,
                                          base::CalendarDate date,
                                          core::UrlListBuildContext& context,
                                          const std::optional<base::HeaderMap>& headers,
                                          std::int32_t padWidth, platform::WgetClient& wget,
                                          std::stop_token ct) {
    const auto outputName = TrimmedOrEmpty(task.returnType);
    if (outputName.empty()) return;
    auto& output = context.GetOrCreateList(outputName);

    std::optional<std::string> address;
    if (!base::IsBlank(task.target)) {
        auto it = context.Lists().find(*task.target);
        if (it != context.Lists().end() && !it->second.empty()) address = it->second.front();
    }
    if (!address) {
        // An existing but empty list falls through to the template.
        if (base::IsBlank(task.target)) return;
        address = ApplyTemplate(*task.target, date, context.Key, FirstPageText(task, padWidth));
    }
    if (base::IsBlank(address)) return;

    const auto text =
        FetchContent(wget, *address, headers, RequestBody(task, date, context), ct, &context);
    if (!text || text->empty() || base::IsBlank(task.jsonPath)) return;
    // The JSON path is also a template, filled with the date and key but no page number.
    const auto path = ApplyTemplate(*task.jsonPath, date, context.Key, std::nullopt);
    if (base::IsBlank(path)) return;

    std::string refusal;
    // A refusal comes back through the out parameter instead of an exception, and it drops the
    // whole response.
    auto values = platform::JsonQuery::SelectStringsFromJson(*text, path, refusal);
    if (!refusal.empty()) {
        context.NoteRefusal("Nothing was taken from " + ShownAddress(*address) + ": " + refusal);
        return;
    }
    // Blank strings are removed before the bound and the replacement, so they neither count nor
    // get stored.
    std::erase_if(values, [](const std::string& v) { return base::IsBlank(v); });
    if (values.empty()) return;

    const auto before = output.size();
    AddResponseValues(values, task, output, before, context, *address);
    if (base::AsciiEqualsIgnoreCase(outputName, kKeyList) && output.size() > before) {
        // output[before] is the first value after normalising and replacement. Nothing changes
        // when the response was refused.
        context.Key = output[before];
    }
}

std::optional<std::string> UrlListBuildService::FetchContent(
    platform::WgetClient& wget, const std::string& url,
    const std::optional<base::HeaderMap>& headers, const std::optional<std::string>& body,
    std::stop_token ct, core::UrlListBuildContext* context) {
    // A blank address is never requested. A failure is noted only when a context is given and the
    // client reports a refusal reason.
    if (base::IsBlank(url)) return std::nullopt;
    auto result = wget.Run(url, headers, body, std::nullopt, std::move(ct));
    if (!result.IsSuccess()) {
        if (context != nullptr && result.Refusal()) {
            context->NoteRefusal("Nothing was taken from " + ShownAddress(url) + ": " +
                                 *result.Refusal());
        }
        return std::nullopt;
    }
    return result.BodyText();
}

// ---- text helpers ----------------------------------------------------------

std::string UrlListBuildService::ApplyTemplate(std::string_view tmpl, base::CalendarDate date,
                                               const std::optional<std::string>& key,
                                               const std::optional<std::string>& nn) {
    // Example: for 2024-01-05, {{yyyy}} gives 2024, {{MM}} gives 01, {{yyyyMMdd}} gives 20240105
    // and {{yyyy-MM-dd}} gives 2024-01-05. Only the spellings listed are recognised, so "{{Mm}}"
    // stays as written. Date fields are filled first, then the key, then the page number, so a key
    // that contains "{{NN}}" gets that filled too.
    std::string text(tmpl);
    if (text.empty()) return text;
    const auto year = base::FormatInteger(static_cast<int>(date.year()), 4);
    const auto month = base::FormatInteger(static_cast<unsigned>(date.month()), 2);
    const auto day = base::FormatInteger(static_cast<unsigned>(date.day()), 2);
    const auto compact = year + month + day;
    const auto iso = year + "-" + month + "-" + day;
    const std::pair<std::string_view, const std::string&> dateParts[] = {
        {"{{yyyy}}", year},        {"{{YYYY}}", year},        {"{{MM}}", month},
        {"{{mm}}", month},         {"{{dd}}", day},           {"{{DD}}", day},
        {"{{yyyyMMdd}}", compact}, {"{{YYYYMMDD}}", compact}, {"{{yyyy-MM-dd}}", iso},
        {"{{YYYY-MM-DD}}", iso},
    };
    for (const auto& [placeholder, value] : dateParts) ReplaceAll(text, placeholder, value);
    if (key && !key->empty()) ReplaceAll(text, "{{key}}", *key);
    // An empty key or page number leaves its placeholder in place.
    if (nn && !nn->empty()) ReplaceAll(text, kPagePlaceholder, *nn);
    return text;
}

std::string UrlListBuildService::BuildNnString(std::int64_t number,
                                               std::optional<std::int32_t> taskWidth,
                                               std::int32_t padWidth) {
    // The task's width takes precedence over the args width, and anything below 1 becomes 1.
    // Number 7 with width 3 gives "007"; with width 0 it gives "7".
    const std::int32_t width = taskWidth.value_or(padWidth);
    return base::FormatInteger(number, width > 1 ? width : 1);
}

void UrlListBuildService::ApplyReplace(const std::vector<std::string>& values,
                                       const core::ParseTaskConfig& task, List& output) {
    // With no values, the pattern is never compiled, so an invalid pattern goes unnoticed until a
    // list has values.
    if (values.empty()) return;
    std::optional<CompiledReplace> regex;
    if (task.replacePattern && !task.replacePattern->empty()) {
        // An invalid pattern throws ArgumentError. That error is not a limit error, so it leaves
        // Build altogether.
        regex.emplace(*task.replacePattern, task.replaceValue.value_or(std::string()));
    }
    const auto before = output.size();
    try {
        for (const auto& value : values) {
            auto text = NormalizeEncodedUrl(value);
            output.push_back(regex ? regex->ReplaceAll(text) : std::move(text));
        }
    } catch (const UrlListLimitError&) {
        // All or nothing: a limit error removes every value this call added, then passes the error
        // on.
        output.resize(before);
        throw;
    }
}

std::string UrlListBuildService::NormalizeEncodedUrl(std::string text) {
    if (text.empty()) return text;
    if (!ContainsAsciiIgnoreCase(text, "http%3A") && !ContainsAsciiIgnoreCase(text, "https%3A")) {
        return text;
    }
    try {
        return PercentDecode(text);
    } catch (const std::exception&) {
        // Any failure while decoding returns the input unchanged.
        return text;
    }
}

// Unwraps comments that hold hidden markup so the CSS query can see it. "<p>a</p><!-- <a
// href=x>y</a> --><!-- note -->" becomes "<p>a</p> <a href=x>y</a> ". The comment text is kept
// without its delimiters, and other comments are removed.
std::string UrlListBuildService::PreprocessHtmlForCssQuery(std::string html) {
    constexpr std::string_view open = "<!--";
    constexpr std::string_view close = "-->";
    // Text with no comment is returned as it is, without copying.
    if (html.find(open) == std::string::npos) return html;

    std::string out;
    out.reserve(html.size());
    std::size_t pos = 0;
    for (;;) {
        const auto start = html.find(open, pos);
        if (start == std::string::npos) {
            out.append(html, pos);
            break;
        }
        out.append(html, pos, start - pos);
        const auto inner = start + open.size();
        const auto end = html.find(close, inner);
        if (end == std::string::npos) {
            out.append(html, start);  // an unterminated comment stays as written
            break;
        }
        auto name = TryGetCommentRootTagName(html, inner, end - inner);
        if (name &&
            std::any_of(kCommentTags.begin(), kCommentTags.end(),
                        [&](std::string_view tag) { return base::EqualsIgnoreCase(*name, tag); })) {
            out.append(html, inner, end - inner);
        }
        pos = end + close.size();
    }
    return out;
}

// Skips whitespace, then "<" and more whitespace, then reads letters and digits. " < img src"
// gives "img", while "</a>" and "<!DOCTYPE" give nothing. Any start past the end gives nothing,
// and substr clamps the length. The result is a view into text.
std::optional<std::string_view> UrlListBuildService::TryGetCommentRootTagName(
    std::string_view text, std::size_t start, std::size_t length) noexcept {
    if (start > text.size()) return std::nullopt;
    const auto range = text.substr(start, length);
    std::size_t pos = 0;
    auto skipWhiteSpace = [&] {
        while (pos < range.size()) {
            std::size_t next = pos;
            auto cp = base::DecodeUtf8(range, next);
            if (cp < 0 || !base::IsWhiteSpace(static_cast<char32_t>(cp))) break;
            pos = next;
        }
    };
    skipWhiteSpace();
    if (pos >= range.size() || range[pos] != '<') return std::nullopt;
    ++pos;
    skipWhiteSpace();
    const std::size_t nameStart = pos;
    while (pos < range.size()) {
        std::size_t next = pos;
        auto cp = base::DecodeUtf8(range, next);
        if (cp < 0 || !IsNameCharacter(cp)) break;
        pos = next;
    }
    if (pos == nameStart) return std::nullopt;
    return range.substr(nameStart, pos - nameStart);
}

}  // namespace qv::engine
