/*
 * Evaluates a small path language over a JSON text or file and returns the selected values as
 * strings. Input is stripped of a byte-order mark, cut out of any wrapping text, repaired to valid
 * UTF-8 where needed, and parsed borrowing from that buffer. ParsePath turns the path into steps,
 * using ParseFilter for bracketed filters, and ApplyStep maps the whole selection through each
 * step in order. ThrowIfTooMany is checked before every growth of a selection or of the string
 * list. The public entry points turn that exception, and the parser's limit error, into an empty
 * result, optionally with a refusal message.
 */
#include "platform/parsing/JsonQuery.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>
#include <type_traits>
#include <variant>

#include "base/JsonLimitError.h"
#include "base/JsonWriter.h"
#include "base/PageBlock.h"
#include "base/Text.h"

namespace qv::platform {

namespace {

using base::JsonElement;
using base::JsonKind;

// SelectStringsFromFile strips it as well, and SelectStringsFromJson strips it again before
// unwrapping, so a mark never reaches the parser.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsAsciiDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Mostly ASCII in practice, so eight bytes are tested at a time.
bool IsValidUtf8(std::string_view text) noexcept {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text.size() - pos >= 8) {
            std::uint64_t block;
            std::memcpy(&block, text.data() + pos, 8);
            // A block with no high bit set is eight ASCII bytes. memcpy reads it without any
            // alignment requirement.
            if ((block & 0x8080808080808080ULL) == 0) {
                pos += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
        } else if (base::DecodeUtf8(text, pos) < 0) {
            return false;
        }
    }
    return true;
}

// "@.name" or "@name" to "name".
std::string_view StripCurrentItem(std::string_view text) noexcept {
    // Trimmed on both sides of the prefix, so " @. name " gives "name".
    text = base::Trim(text);
    if (text.starts_with("@.")) {
        text.remove_prefix(2);
    } else if (text.starts_with("@")) {
        text.remove_prefix(1);
    }
    return base::Trim(text);
}

// A whole number in the 32-bit range: optional sign, decimal digits.
std::optional<std::int32_t> ParseIndex(std::string_view text) noexcept {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (!IsAsciiDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        // The bound is one past INT32_MAX so that -2147483648 survives until the sign is applied.
        // The int64 stops growing there and cannot overflow.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    // Here +2147483648 is refused, while its negative was already accepted above.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// A floating-point number: optional sign, digits with an optional decimal
// point, optional exponent. Beyond the double range it reads as an infinity
// (or a zero when too small), so 1e400 is greater than every finite number.
std::optional<double> ParseDouble(std::string_view text) noexcept {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::size_t pos = 0;
    std::size_t digits = 0;
    std::int64_t magnitude = 0;  // decimal position of the first significant digit
    bool seenPoint = false;
    bool seenSignificant = false;
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        if (IsAsciiDigit(c)) {
            ++digits;
            if (c != '0' && !seenSignificant) seenSignificant = true;
            // Integer digits count up from the first nonzero one, and zeros after the point before
            // it count down. "120.5" gives 3 and "0.001" gives -2; together with the exponent this
            // tells overflow from underflow.
            if (seenSignificant && !seenPoint) ++magnitude;
            if (!seenSignificant && seenPoint) --magnitude;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            negativeExponent = text[pos] == '-';
            ++pos;
        }
        std::size_t start = pos;
        for (; pos < text.size() && IsAsciiDigit(text[pos]); ++pos) {
            // Exponent digits past a billion are consumed but no longer added, so the int64 cannot
            // overflow. Such exponents are out of range either way.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[pos] - '0');
        }
        if (pos == start) return std::nullopt;
        if (negativeExponent) exponent = -exponent;
    }
    if (pos != text.size()) return std::nullopt;

    double value = 0;
    // from_chars reads the unsigned text again, after the scan above has already checked its
    // shape.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // "1e400" gives 1 + 400 > 0, so infinity. "0.001e-400" gives -2 - 400, so zero.
        value = seenSignificant && magnitude + exponent > 0
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    } else if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// String and bool filters pass only values of their own kind. Every other kind falls through to
// the numeric tests, which parse the number's written text, so a string "5" never passes a number
// filter.
bool Passes(JsonElement value, const ArrayFilterStep& filter) {
    switch (filter.Kind()) {
        case FilterKind::StringEquals:
            return value.IsString() && value.AsString() == *filter.StringValue();
        case FilterKind::BoolEquals:
            return value.IsBool() && value.AsBool() == filter.BoolValue();
        default:
            break;
    }
    if (!value.IsNumber()) return false;
    auto number = ParseDouble(value.NumberText());
    if (!number) return false;
    double limit = filter.NumericValue();
    switch (filter.Kind()) {
        case FilterKind::NumberEquals:
            return *number == limit;
        case FilterKind::NumberGreater:
            return *number > limit;
        case FilterKind::NumberGreaterOrEqual:
            return *number >= limit;
        case FilterKind::NumberLess:
            return *number < limit;
        case FilterKind::NumberLessOrEqual:
            return *number <= limit;
        default:
            return false;
    }
}

// Scans left to right without overlap and resumes after each hit, so inserted text is never
// searched again.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    for (auto hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

// A whole file's bytes, read into memory of its size that is not filled
// beforehand (filling it cost as much as the read).
struct FileBytes {
    // Sized from the size taken before the read. A file that shrank leaves text shorter than the
    // block.
    base::PageBlock block;
    std::string grown;  // only for a file that grew while it was read
    std::string_view text;
};

// Empty on any error.
std::optional<FileBytes> ReadFile(const std::filesystem::path& file) {
    std::error_code ec;
    // Directories and missing paths give nothing. Error codes are used here rather than
    // exceptions.
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(file, ec);
    // The size must fit std::streamsize to be passed to read.
    if (ec || size > std::numeric_limits<std::streamsize>::max()) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    FileBytes bytes;
    bytes.block = base::PageBlock(static_cast<std::size_t>(size));
    auto* data = reinterpret_cast<char*>(bytes.block.Data());
    in.read(data, static_cast<std::streamsize>(size));
    if (in.bad()) return std::nullopt;
    // A short read sets failbit, and gcount tells how much arrived.
    const auto got = static_cast<std::size_t>(in.gcount());
    bytes.text = std::string_view(data, got);
    // The file is peeked only after a full read. Any further byte means it grew, so the first part
    // is copied into grown and the rest appended.
    if (in && in.peek() != std::ifstream::traits_type::eof()) {
        // The file grew since its size was taken: read the rest too.
        bytes.grown.assign(data, got);
        bytes.grown.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        bytes.text = bytes.grown;
    }
    return bytes;
}

// Before a selection grows past the bound, not after.
void ThrowIfTooMany(std::size_t count, std::size_t more) {
    // min keeps the subtraction from wrapping when count is already past the bound. With count
    // 999,999 and more 2, 2 > 1 throws before anything is added.
    if (more > JsonQuery::kMaxSelectedValues - std::min(count, JsonQuery::kMaxSelectedValues)) {
        throw JsonQueryLimitError(
            "The JSON path selects more than " +
            base::FormatInteger(static_cast<long long>(JsonQuery::kMaxSelectedValues)) +
            " values.");
    }
}

}  // namespace

std::vector<std::string> JsonQuery::SelectStringsFromJson(std::string_view json,
                                                          std::string_view path) noexcept {
    std::string refusal;
    return SelectStringsFromJson(json, path, refusal);
}

std::vector<std::string> JsonQuery::SelectStringsFromJson(std::string_view json,
                                                          std::string_view path,
                                                          std::string& refusal) noexcept {
    // Cleared first so it is empty on success and on every failure other than a bound.
    refusal.clear();
    try {
        // Blank input gives an empty list without a refusal.
        if (base::IsBlank(json) || base::IsBlank(path)) return {};
        if (json.starts_with(kByteOrderMark)) json.remove_prefix(kByteOrderMark.size());
        json = TryUnwrapJson(json);
        // Text that is not valid UTF-8 is read as a decoder would read it, with
        // U+FFFD for the bad bytes, instead of failing the whole document.
        std::string repaired;
        // The text is copied only when it needs repair.
        if (!IsValidUtf8(json)) {
            repaired = base::ToValidUtf8(json);
            json = repaired;
        }
        // json (or repaired) outlives the document and its elements.
        auto document = base::JsonDocument::ParseBorrowing(json);
        // ConvertElementsToStrings builds owned strings, so the result does not depend on document
        // or repaired after return.
        return ConvertElementsToStrings(SelectElementsOrThrow(document.Root(), path));
    } catch (const base::JsonLimitError& e) {
        refusal = e.what();
    } catch (const JsonQueryLimitError& e) {
        refusal = e.what();
    } catch (...) {
    }
    // Any other exception also ends here, with refusal left empty.
    return {};
}

std::vector<std::string> JsonQuery::SelectStringsFromFile(const std::filesystem::path& file,
                                                          std::string_view path) noexcept {
    try {
        if (base::IsBlank(file.string()) || base::IsBlank(path)) return {};
        // data stays alive until SelectStringsFromJson returns, and that function's strings are
        // copies.
        const auto data = ReadFile(file);
        if (!data) return {};
        std::string_view text = data->text;
        if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
        return SelectStringsFromJson(text, path);
    } catch (...) {
        return {};
    }
}

std::string_view JsonQuery::TryUnwrapJson(std::string_view text) noexcept {
    std::string_view rest = base::TrimStart(text);
    // Text already starting with an object or array is returned whole, including its leading
    // blanks.
    if (rest.empty() || rest.front() == '{' || rest.front() == '[') return text;
    std::size_t from = text.size() - rest.size();
    std::size_t brace = text.find('{', from);
    std::size_t bracket = text.find('[', from);
    if (brace == std::string_view::npos && bracket == std::string_view::npos) return text;
    // npos is larger than any position, so min picks whichever opener comes first.
    std::size_t start = std::min(brace, bracket);
    char close = text[start] == '{' ? '}' : ']';
    // The close is the last matching bracket anywhere in the text. In "cb({\"a\":1});" start is 3
    // and the cut is {"a":1}.
    std::size_t end = text.rfind(close);
    // With no matching close after the opener, the text is returned unchanged.
    if (end == std::string_view::npos || end <= start) return text;
    return text.substr(start, end - start + 1);
}

JsonQuery::ElementList JsonQuery::SelectElements(JsonElement root, std::string_view path) noexcept {
    try {
        return SelectElementsOrThrow(root, path);
    } catch (...) {
        return {};
    }
}

JsonQuery::ElementList JsonQuery::SelectElementsOrThrow(JsonElement root, std::string_view path) {
    if (base::IsBlank(path)) return {};
    path = base::Trim(path);
    // These root-only paths select the root itself without parsing.
    if (path == "$" || path == "$." || path == ".") return {root};
    auto steps = ParsePath(path);
    // A path that yields no steps selects nothing, not the root.
    if (steps.empty()) return {};
    ElementList current{root};
    for (const auto& step : steps) {
        current = ApplyStep(current, step);
        // Once the selection is empty, no later step can add to it.
        if (current.empty()) break;
    }
    return current;
}

std::vector<PathStep> JsonQuery::ParsePath(std::string_view path) {
    path = base::Trim(path);
    std::vector<PathStep> steps;
    // Recursive descent is not supported: such a path selects nothing.
    if (path.find("..") != std::string_view::npos) return steps;

    const std::size_t n = path.size();
    std::size_t pos = 0;
    if (path.starts_with("$.")) {
        pos = 2;
    } else if (path.starts_with("$")) {
        pos = 1;
    }
    auto upTo = [&](char c, std::size_t from) {
        std::size_t at = path.find(c, from);
        return at == std::string_view::npos ? n : at;
    };

    // For "$.list[0].name", pos starts at 2. "list" becomes a PropertyStep, "[0]" an
    // ArrayIndexStep(0), the dot is skipped, and "name" becomes a second PropertyStep.
    while (pos < n) {
        std::size_t before = pos;
        // A dot between steps is skipped, and a trailing dot ends the path.
        if (path[pos] == '.' && ++pos == n) break;

        // A name runs to the next dot or bracket, whichever comes first.
        std::size_t nameEnd = std::min(upTo('.', pos), upTo('[', pos));
        if (nameEnd > pos)
            steps.emplace_back(PropertyStep(std::string(path.substr(pos, nameEnd - pos))));
        pos = nameEnd;

        while (pos < n && path[pos] == '[') {
            if (pos + 1 == n) return steps;  // a bare "[" at the end
            if (path[pos + 1] == '?') {
                pos += 2;
                // The opening parenthesis is optional.
                if (pos < n && path[pos] == '(') ++pos;
                std::size_t close = n;
                int depth = 1;
                // depth starts at 1 for the opening parenthesis, so the first unmatched ')' closes
                // the filter. Without one, close stays n and the rest of the path is the filter
                // text.
                for (std::size_t i = pos; i < n; ++i) {
                    if (path[i] == '(') ++depth;
                    if (path[i] == ')' && --depth == 0) {
                        close = i;
                        break;
                    }
                }
                auto filter = ParseFilter(path.substr(pos, close - pos));
                // Moves past the next ']' after the ')'. With no ']', upTo gives n, and min keeps
                // pos at n.
                pos = close == n ? n : std::min(n, upTo(']', close + 1) + 1);
                // A filter that does not parse adds no step, so the selection continues
                // unfiltered.
                if (filter) steps.emplace_back(std::move(*filter));
                continue;
            }
            // Without a ']', the bracket text runs to the end of the path.
            std::size_t close = upTo(']', pos + 1);
            auto inside = base::Trim(path.substr(pos + 1, close - pos - 1));
            pos = std::min(n, close + 1);
            if (inside == "*") {
                steps.emplace_back(ArrayWildcardStep());
            } else if (auto index = ParseIndex(inside)) {
                steps.emplace_back(ArrayIndexStep(*index));
            }
        }
        if (pos == before) break;  // cannot happen; guards the loop
    }
    return steps;
}

std::optional<ArrayFilterStep> JsonQuery::ParseFilter(std::string_view filter) {
    if (base::IsBlank(filter)) return std::nullopt;
    filter = base::Trim(filter);

    // With no comparison sign, "@.active" becomes a test that active is the bool true.
    if (filter.find_first_of("=><") == std::string_view::npos) {
        auto name = StripCurrentItem(filter);
        if (name.empty()) return std::nullopt;
        return ArrayFilterStep::BoolEquals(std::string(name), true);
    }

    // The first operator of the table found after the start wins, even
    // inside a quoted value.
    const FilterOp* op = nullptr;
    std::size_t at = 0;
    // The table lists two-character operators before their one-character prefixes, so "@.a>=1"
    // finds ">=" rather than ">". at > 0 requires a name before the operator.
    for (const auto& candidate : FilterOps) {
        at = filter.find(candidate.text);
        if (at != std::string_view::npos && at > 0) {
            op = &candidate;
            break;
        }
    }
    if (op == nullptr) return std::nullopt;

    auto name = StripCurrentItem(filter.substr(0, at));
    if (name.empty()) return std::nullopt;
    auto value = base::Trim(filter.substr(at + op->text.size()));
    // "==" and "=" carry StringEquals in the table, and the value decides between string, bool and
    // number below.
    const bool equality = op->kind == FilterKind::StringEquals;

    // Quoted values are allowed only with equality. The text between the first and last quote is
    // taken, \" is unescaped and then \\, so @.code=='X' gives StringEquals on code with X.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
        if (!equality) return std::nullopt;
        // end is 0 when the opening quote is the only one.
        std::size_t end = value.rfind(value.front());
        if (end == 0) return std::nullopt;
        auto unescaped = ReplaceAll(value.substr(1, end - 1), "\\\"", "\"");
        return ArrayFilterStep::StringEquals(std::string(name),
                                             ReplaceAll(unescaped, "\\\\", "\\"));
    }
    // Booleans match in any case and, like strings, only with equality.
    auto lower = base::ToLowerInvariant(value);
    if (lower == "true" || lower == "false") {
        if (!equality) return std::nullopt;
        return ArrayFilterStep::BoolEquals(std::string(name), lower == "true");
    }
    // "@.price>=10" gives a NumberGreaterOrEqual test against 10, and "@.n=3" gives NumberEquals.
    auto number = ParseDouble(value);
    if (!number) return std::nullopt;
    return ArrayFilterStep::Number(std::string(name),
                                   equality ? FilterKind::NumberEquals : op->kind, *number);
}

// Applies one step to each element in order and concatenates the results. Elements of the wrong
// kind add nothing, and the bound is checked before each push or run of pushes.
JsonQuery::ElementList JsonQuery::ApplyStep(const ElementList& elements, const PathStep& step) {
    ElementList out;
    std::visit(
        [&](const auto& s) {
            using Step = std::decay_t<decltype(s)>;
            for (JsonElement element : elements) {
                if constexpr (std::is_same_v<Step, PropertyStep>) {
                    if (!element.IsObject()) continue;
                    // "*" selects every member value in document order.
                    if (s.Name() == "*") {
                        ThrowIfTooMany(out.size(), element.Size());
                        for (const auto& member : element.Members()) out.push_back(member.value);
                    } else if (auto value = element.Find(s.Name())) {
                        ThrowIfTooMany(out.size(), 1);
                        out.push_back(*value);
                    }
                } else if constexpr (std::is_same_v<Step, ArrayIndexStep>) {
                    // Negative indexes never match.
                    if (!element.IsArray() || s.Index() < 0) continue;
                    auto wanted = static_cast<std::size_t>(s.Index());
                    if (wanted >= element.Size()) continue;
                    // Items are reached by stepping the iterator forward to the wanted position.
                    auto it = element.Items().begin();
                    for (std::size_t i = 0; i < wanted; ++i) ++it;
                    ThrowIfTooMany(out.size(), 1);
                    out.push_back(*it);
                } else if constexpr (std::is_same_v<Step, ArrayWildcardStep>) {
                    if (!element.IsArray()) continue;
                    ThrowIfTooMany(out.size(), element.Size());
                    for (JsonElement item : element.Items()) out.push_back(item);
                } else {
                    // The filter keeps whole items, not the tested value, so
                    // $.list[?(@.code=="X")] yields the objects whose code is X. Items lacking the
                    // property are dropped.
                    if (!element.IsArray()) continue;
                    for (JsonElement item : element.Items()) {
                        if (!item.IsObject()) continue;
                        auto value = item.Find(s.PropertyName());
                        if (!value || !Passes(*value, s)) continue;
                        ThrowIfTooMany(out.size(), 1);
                        out.push_back(item);
                    }
                }
            }
        },
        step);
    return out;
}

std::vector<std::string> JsonQuery::ConvertElementsToStrings(const ElementList& elements) {
    std::vector<std::string> out;
    for (JsonElement element : elements) {
        // An array counts by its items because each becomes its own string. Arrays are flattened
        // one level, with each item written as compact JSON rather than unwrapped as a directly
        // selected string is.
        ThrowIfTooMany(out.size(), element.IsArray() ? element.Size() : 1);
        switch (element.Kind()) {
            case JsonKind::Object:
                out.push_back(ToCompactJson(element));
                break;
            case JsonKind::Array:
                for (JsonElement item : element.Items()) out.push_back(ToCompactJson(item));
                break;
            case JsonKind::String:
                out.emplace_back(element.AsString());
                break;
            case JsonKind::Number:
                // Numbers keep their text as written in the source, so no rounding happens here.
                out.emplace_back(element.NumberText());
                break;
            case JsonKind::Bool:
                out.emplace_back(element.AsBool() ? "true" : "false");
                break;
            case JsonKind::Null:
                out.emplace_back("null");
                break;
        }
    }
    return out;
}

std::string JsonQuery::ToCompactJson(JsonElement element) {
    return base::WriteCompactJson(element);
}

}  // namespace qv::platform
