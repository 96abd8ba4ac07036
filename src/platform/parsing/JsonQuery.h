#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/JsonDocument.h"
#include "platform/parsing/PathStep.h"

namespace qv::platform {

// Picks values out of a JSON text with a short path and hands them back as
// strings. The path language is our own small one, not JSONPath:
//   $.a.b   a.b   $.list[0]   $.list[*]   $.obj.*   $.list[?(@.code=="X")]
//   filters: @.name (is true), ==, =, >, >=, <, <= against 'text', "text",
//   true/false (any case) or a number.
// What the language cannot read is passed over or selects nothing; nothing
// here throws, and every failure gives an empty list.
// A selection past JsonQuery::kMaxSelectedValues.
class JsonQueryLimitError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class JsonQuery {
  public:
    using ElementList = std::vector<base::JsonElement>;

    struct FilterOp {
        std::string_view text;
        FilterKind kind;  // for "==" and "=" the value decides the kind
    };
    // Searched in this order: the first one found after the start of the
    // filter text is the filter's operator.
    static constexpr std::array<FilterOp, 6> FilterOps{{
        {">=", FilterKind::NumberGreaterOrEqual},
        {"<=", FilterKind::NumberLessOrEqual},
        {"==", FilterKind::StringEquals},
        {">", FilterKind::NumberGreater},
        {"<", FilterKind::NumberLess},
        {"=", FilterKind::StringEquals},
    }};

    // Most values one path may select, counted at every step and in the
    // strings made (an array's items each make one); a path that selects
    // more gives nothing. Real page lists hold hundreds of values and the
    // configuration's newspaper list thousands.
    static constexpr std::size_t kMaxSelectedValues = 1'000'000;

    JsonQuery() = delete;

    // The selected values as strings, in selection order: objects and array
    // items as compact JSON, strings unescaped without quotation marks,
    // numbers as written, true/false/null as their words. Entries are not
    // trimmed, de-duplicated or cleared of blanks.
    static std::vector<std::string> SelectStringsFromJson(std::string_view json,
                                                          std::string_view path) noexcept;
    // As above; when the document or the selection passes one of the
    // bounds (nesting, kMaxSelectedValues), refusal says which in one
    // sentence, and is left empty otherwise.
    static std::vector<std::string> SelectStringsFromJson(std::string_view json,
                                                          std::string_view path,
                                                          std::string& refusal) noexcept;
    // As SelectStringsFromJson on the text of a UTF-8 file (byte-order mark accepted).
    static std::vector<std::string> SelectStringsFromFile(const std::filesystem::path& file,
                                                          std::string_view path) noexcept;

    // The JSON value cut out of a text that wraps it (a script call, an
    // assignment), or the text unchanged.
    static std::string_view TryUnwrapJson(std::string_view text) noexcept;

    static ElementList SelectElements(base::JsonElement root, std::string_view path) noexcept;
    // As SelectElements, but a selection past kMaxSelectedValues throws
    // JsonQueryLimitError instead of giving nothing.
    static ElementList SelectElementsOrThrow(base::JsonElement root, std::string_view path);
    static std::vector<PathStep> ParsePath(std::string_view path);
    static std::optional<ArrayFilterStep> ParseFilter(std::string_view filter);
    // Throw JsonQueryLimitError past kMaxSelectedValues.
    static ElementList ApplyStep(const ElementList& elements, const PathStep& step);
    static std::vector<std::string> ConvertElementsToStrings(const ElementList& elements);
    // No blanks between tokens, members in document order (repeated names
    // kept), numbers as written, non-ASCII letters unescaped.
    static std::string ToCompactJson(base::JsonElement element);
};

}  // namespace qv::platform
