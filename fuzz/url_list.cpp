// libFuzzer target: the URL-list builder's text steps. Lines: replacement
// pattern, replacement text, key, then the text used as template, as values
// (one per line) and as a page. Only an invalid or runaway pattern may throw.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "base/ArgumentError.h"
#include "core/ParseTaskConfig.h"
#include "engine/download/UrlListBuildService.h"

namespace {

using qv::engine::UrlListBuildService;

constexpr std::size_t kMaxValues = 8;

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
    }
    if (output.size() != values.size()) __builtin_trap();
    return 0;
}
