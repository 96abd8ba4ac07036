#include "core/StringDictionaryConverter.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/JsonReadError.h"

namespace qv::core {

namespace {

using base::JsonElement;
using base::JsonKind;
using base::JsonReadError;

std::string ValueText(JsonElement value) {
    switch (value.Kind()) {
        case JsonKind::String:
            return std::string(value.AsString());
        case JsonKind::Number:
            return StringDictionaryConverter::ReadNumberAsString(value.NumberText());
        case JsonKind::Bool:
            return value.AsBool() ? "true" : "false";
        default:
            return std::string();  // null, or the start of an object or array
    }
}

// Reads the members of one object into map as a token reader would: an array
// value leaves a non-name token next; an object value's members land in the
// same map and its end closes the map early.
void ReadMembers(JsonElement object, base::HeaderMap& map) {
    for (const auto& [name, value] : object.Members()) {
        map.Set(name, ValueText(value));
        if (value.IsArray())
            throw JsonReadError(std::string(StringDictionaryConverter::kExpectedPropertyName));
        if (value.IsObject()) {
            ReadMembers(value, map);
            throw JsonReadError("The header map of '" + std::string(name) +
                                "' holds an object: the read stopped inside it.");
        }
    }
}

// Shortest round-trip text of a double in the classic general format:
// plain for zero and for magnitudes from 1E-04 up to 15 (or more significant)
// integer digits, otherwise d.dddE+XX.
std::string FormatShortestDouble(double d) {
    if (d == 0) return "0";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));  // -d.ddde+XX
    bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    auto e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::string_view expText = sci.substr(e + 1);
    if (expText.front() == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

    int significant = static_cast<int>(digits.size());
    int integerDigits = exponent + 1;
    std::string out = negative ? "-" : "";
    if (exponent >= -4 && integerDigits <= std::max(15, significant)) {
        if (integerDigits <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-integerDigits), '0');
            out += digits;
        } else if (integerDigits >= significant) {
            out += digits;
            out.append(static_cast<std::size_t>(integerDigits - significant), '0');
        } else {
            out += digits.substr(0, static_cast<std::size_t>(integerDigits));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(integerDigits));
        }
        return out;
    }
    out += digits[0];
    if (significant > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    int magnitude = std::abs(exponent);
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
    return out;
}

}  // namespace

std::string StringDictionaryConverter::ReadNumberAsString(std::string_view numberText) {
    const char* first = numberText.data();
    const char* last = first + numberText.size();
    if (numberText.find_first_of(".eE") == std::string_view::npos) {
        std::int64_t integer = 0;
        auto [ptr, ec] = std::from_chars(first, last, integer);
        if (ec == std::errc{} && ptr == last) return std::to_string(integer);
    }
    double d = 0;
    auto [ptr, ec] = std::from_chars(first, last, d);
    if (ec == std::errc::result_out_of_range) {
        // Too small reads as zero; too large has no double value at all.
        bool tiny = numberText.find("e-") != std::string_view::npos ||
                    numberText.find("E-") != std::string_view::npos ||
                    numberText.starts_with("0.") || numberText.starts_with("-0.");
        if (!tiny)
            throw JsonReadError("The number " + std::string(numberText) + " is out of range.");
        return "0";
    }
    if (ptr != last || ec != std::errc{} || !std::isfinite(d)) {
        throw JsonReadError("The number " + std::string(numberText) + " cannot be read.");
    }
    return FormatShortestDouble(d);
}

base::HeaderMap StringDictionaryConverter::Read(JsonElement value) {
    if (!value.IsObject()) throw JsonReadError(std::string(kExpectedStartObject));
    base::HeaderMap map;
    ReadMembers(value, map);
    return map;
}

}  // namespace qv::core
