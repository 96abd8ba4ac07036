#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/CalendarDate.h"
#include "base/HeaderMap.h"
#include "core/ArgsConfig.h"
#include "core/EffectiveConfig.h"
#include "core/ParseTaskConfig.h"
#include "core/UrlListBuildContext.h"
#include "platform/net/WgetClient.h"

namespace qv::engine {

// What one task's values passed: UrlListBuildService's bounds on the
// addresses a task adds and on the work of its replacement.
class UrlListLimitError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Turns an edition date into page-file addresses by running the parse tasks
// of an argument set in order. Each task appends to a named list of the
// context; later tasks read earlier lists through `target` and the current
// key through "{{key}}". Fetches go through the caller's client.
class UrlListBuildService {
  public:
    using List = core::UrlListBuildContext::List;

    // Matching work allowed per regular-expression match before the pattern
    // is given up as runaway backtracking.
    static constexpr std::uint32_t RegexMatchLimit = 1'000'000;
    static constexpr std::uint32_t RegexDepthLimit = 250'000;
    // Time one call of ApplyReplace may spend matching, over all its
    // values, and most bytes it may write: each match is bounded above, but
    // a value of millions of matches, or a replacement that repeats its
    // groups, is not.
    static constexpr std::chrono::seconds kMaxReplaceTime{2};
    static constexpr std::size_t kMaxReplaceOutputBytes = std::size_t{64} << 20;
    // Most addresses one task may add, over all the pages it reads. Real
    // editions have up to a few hundred pages and real index pages up to
    // tens of thousands of links. A response that would carry a task past
    // it, or past the other bounds of its query or replacement, contributes
    // nothing, and the build goes on; the context notes why.
    static constexpr std::size_t kMaxTaskAddresses = 100'000;

    // Throws base::ArgumentError for a null config, args or wget (checked in
    // that order), base::OperationCanceledError when ct is cancelled, and
    // passes on the errors of the client, the selector and the replacement
    // pattern. Fetch failures only leave lists short.
    static core::UrlListBuildContext Build(const core::EffectiveConfig* config,
                                           const core::ArgsConfig* args, base::CalendarDate date,
                                           platform::WgetClient* wget, std::stop_token ct = {});

    static void ExecuteRuleTask(const core::ParseTaskConfig& task, base::CalendarDate date,
                                core::UrlListBuildContext& context, std::int32_t padWidth);
    static void ExecuteHtmlTask(const core::ParseTaskConfig& task, base::CalendarDate date,
                                core::UrlListBuildContext& context,
                                const std::optional<base::HeaderMap>& headers,
                                std::int32_t padWidth, platform::WgetClient& wget,
                                std::stop_token ct);
    static void ExecuteJsonTask(const core::ParseTaskConfig& task, base::CalendarDate date,
                                core::UrlListBuildContext& context,
                                const std::optional<base::HeaderMap>& headers,
                                std::int32_t padWidth, platform::WgetClient& wget,
                                std::stop_token ct);

    // The body text of a successful in-memory fetch; nothing for a blank
    // address (no request) or a failed fetch. A body that a bound of the
    // client refused is noted in context, when given, with the reason.
    static std::optional<std::string> FetchContent(platform::WgetClient& wget,
                                                   const std::string& url,
                                                   const std::optional<base::HeaderMap>& headers,
                                                   const std::optional<std::string>& body,
                                                   std::stop_token ct,
                                                   core::UrlListBuildContext* context = nullptr);

    // Replaces, in this order and at every occurrence (letter case
    // significant): {{yyyy}} {{YYYY}} {{MM}} {{mm}} {{dd}} {{DD}}
    // {{yyyyMMdd}} {{YYYYMMDD}} {{yyyy-MM-dd}} {{YYYY-MM-DD}}, then {{key}}
    // and {{NN}} when those texts are given and not empty.
    static std::string ApplyTemplate(std::string_view tmpl, base::CalendarDate date,
                                     const std::optional<std::string>& key,
                                     const std::optional<std::string>& nn);

    // The page number zero-padded to the task's width (when given) or the
    // argument set's; plain decimal for a width of 1 or less.
    static std::string BuildNnString(std::int64_t number, std::optional<std::int32_t> taskWidth,
                                     std::int32_t padWidth);

    // Appends every value, percent-decoded when it is an encoded address and
    // rewritten by the task's replacePattern, to output. The pattern is
    // compiled once per call and only when there are values; an invalid
    // pattern throws base::ArgumentError naming it, and a match that fails
    // on the values (runaway backtracking among them) or work past
    // kMaxReplaceTime or kMaxReplaceOutputBytes throws UrlListLimitError;
    // output is then as it was.
    static void ApplyReplace(const std::vector<std::string>& values,
                             const core::ParseTaskConfig& task, List& output);

    // The whole text percent-decoded when it holds an encoded "http:" or
    // "https:" address; otherwise, or when it cannot be decoded, unchanged.
    static std::string NormalizeEncodedUrl(std::string text);

    // Unwraps comments whose content starts with a p, img or a tag (any
    // letter case) and drops every other comment.
    static std::string PreprocessHtmlForCssQuery(std::string html);

    // The tag name opening text[start, start + length): white space, "<",
    // white space, then letters and decimal digits. Nothing when absent.
    static std::optional<std::string_view> TryGetCommentRootTagName(std::string_view text,
                                                                    std::size_t start,
                                                                    std::size_t length) noexcept;
};

}  // namespace qv::engine
