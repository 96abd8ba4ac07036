// libFuzzer target: the URL-list builder's text steps. Lines: replacement
// pattern, replacement text, key, then the text used as template, as values
// (one per line) and as a page. Only an invalid or runaway pattern, or a
// replacement past its time or output bound, may throw;
// a replacement without "$" gives what PCRE2's own global substitution gives
// on valid UTF-8 (on invalid UTF-8, PCRE2's substitution stops early where
// matching goes on).
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "base/ArgumentError.h"
#include "base/Text.h"
#include "core/ParseTaskConfig.h"
#include "engine/download/UrlListBuildService.h"

namespace {

using qv::engine::UrlListBuildService;

constexpr std::size_t kMaxValues = 8;

// PCRE2's substitution with the builder's options and limits; nothing when
// PCRE2 fails.
std::optional<std::string> Substitute(std::string_view pattern, std::string_view replacement,
                                      const std::string& subject) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
    if (code == nullptr) return std::nullopt;
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, UrlListBuildService::RegexMatchLimit);
    pcre2_set_depth_limit(context, UrlListBuildService::RegexDepthLimit);
    std::string out(subject.size() * 2 + replacement.size() * 4 + 64, '\0');
    std::optional<std::string> result;
    for (int attempt = 0; attempt < 2 && !result; ++attempt) {
        PCRE2_SIZE length = out.size();
        int rc = pcre2_substitute(
            code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
            PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, nullptr, context,
            reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
            reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
        if (rc >= 0) {
            out.resize(length);
            result = out;
        } else if (rc == PCRE2_ERROR_NOMEMORY) {
            out.resize(length);
        } else {
            break;
        }
    }
    pcre2_match_context_free(context);
    pcre2_code_free(code);
    return result;
}

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty() && lines.size() < kMaxValues) {
        auto [line, rest] = qv::fuzz::SplitFirstLine(text);
        if (line.empty() && rest == text) {
            lines.emplace_back(text);
            break;
        }
        lines.emplace_back(line);
        text = rest;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace std::chrono;
    auto [pattern, rest1] = qv::fuzz::SplitFirstLine(qv::fuzz::AsText(data, size));
    auto [replacement, rest2] = qv::fuzz::SplitFirstLine(rest1);
    auto [key, text] = qv::fuzz::SplitFirstLine(rest2);

    const qv::base::CalendarDate date{year{2024}, February, day{29}};
    auto values = Lines(text);
    values.push_back(
        UrlListBuildService::ApplyTemplate(text, date, std::string(key), std::string("07")));

    if (UrlListBuildService::NormalizeEncodedUrl(std::string(text)).size() > text.size()) {
        __builtin_trap();  // decoding only ever shortens
    }
    if (UrlListBuildService::PreprocessHtmlForCssQuery(std::string(text)).size() > text.size()) {
        __builtin_trap();  // comments are unwrapped or dropped, nothing added
    }

    qv::core::ParseTaskConfig task;
    task.replacePattern = std::string(pattern);
    task.replaceValue = std::string(replacement);
    UrlListBuildService::List output;
    try {
        UrlListBuildService::ApplyReplace(values, task, output);
    } catch (const qv::base::ArgumentError&) {
        return 0;
    } catch (const qv::engine::UrlListLimitError&) {
        if (!output.empty()) __builtin_trap();  // a refused list adds nothing
        return 0;
    }
    if (output.size() != values.size()) __builtin_trap();
    if (pattern.empty() || replacement.find('$') != std::string_view::npos) return 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto subject = UrlListBuildService::NormalizeEncodedUrl(values[i]);
        if (qv::base::ToValidUtf8(subject) != subject) continue;
        auto expected = Substitute(pattern, replacement, subject);
        if (expected && *expected != output[i]) __builtin_trap();
    }
    return 0;
}
