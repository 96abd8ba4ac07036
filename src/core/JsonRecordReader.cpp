/*
 * Converts single JSON values into configuration fields, with one overload per field type. Each
 * overload throws a JsonReadError naming the key when the JSON kind does not fit. The optional
 * types accept null as absent, while plain int32 and bool fields reject null.
 */
#include "core/JsonRecordReader.h"

#include <charconv>

#include "base/JsonReadError.h"
#include "core/StringDictionaryConverter.h"

namespace qv::core::json_record {

using base::JsonElement;
using base::JsonKind;

// Declared noreturn, and every caller relies on that: after a failed check no later line runs, so
// nothing is assigned.
void Fail(std::string_view key, std::string_view expected) {
    throw base::JsonReadError("The JSON value of '" + std::string(key) + "' is not " +
                              std::string(expected) + ".");
}

void ReadValue(JsonElement v, std::string_view key, Text& out) {
    if (v.IsNull()) {
        out.reset();
    } else if (v.IsString()) {
        out = std::string(v.AsString());
    } else {
        Fail(key, "a string");
    }
}

void ReadValue(JsonElement v, std::string_view key, std::int32_t& out) {
    if (v.Kind() != JsonKind::Number) Fail(key, "an integer");
    const std::string_view text = v.NumberText();
    // Any fraction or exponent is refused, even one denoting a whole number: 1.0 and 1e2 both
    // fail, while 100 passes.
    if (text.find_first_of(".eE") != std::string_view::npos) Fail(key, "an integer");
    std::int32_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Also catches values outside int32, such as 2147483648, which from_chars reports as out of
    // range, and any unconsumed characters.
    if (ec != std::errc{} || ptr != text.data() + text.size()) Fail(key, "a 32-bit integer");
    out = value;
}

void ReadValue(JsonElement v, std::string_view key, OptionalInt& out) {
    if (v.IsNull()) {
        out.reset();
        return;
    }
    std::int32_t value = 0;
    ReadValue(v, key, value);
    out = value;
}

void ReadValue(JsonElement v, std::string_view key, bool& out) {
    if (v.Kind() != JsonKind::Bool) Fail(key, "true or false");
    out = v.AsBool();
}

void ReadValue(JsonElement v, std::string_view key, OptionalBool& out) {
    if (v.IsNull()) {
        out.reset();
        return;
    }
    bool value = false;
    ReadValue(v, key, value);
    out = value;
}

// The key is unused here, because header-map errors carry the converter's own messages.
void ReadValue(JsonElement v, std::string_view, OptionalHeaderMap& out) {
    if (v.IsNull()) {
        out.reset();
        return;
    }
    out = StringDictionaryConverter::Read(v);
}

}  // namespace qv::core::json_record
