#pragma once

#include <string>
#include <string_view>

#include "base/HeaderMap.h"
#include "base/JsonDocument.h"

namespace qv::core {

// Reader of every `requestHeaders` value: a JSON object whose member values
// become texts. Failures throw base::JsonReadError.
class StringDictionaryConverter {
  public:
    static constexpr std::string_view kExpectedStartObject =
        "Expected StartObject for Dictionary<string,string>.";
    static constexpr std::string_view kExpectedPropertyName =
        "Expected PropertyName in Dictionary<string,string>.";
    // The next two belong to truncated input, which the whole-text parser
    // already rejects before any record is read.
    static constexpr std::string_view kIncompleteObject =
        "Incomplete JSON object for Dictionary<string,string>.";
    static constexpr std::string_view kUnexpectedEnd =
        "Unexpected end when reading Dictionary<string,string> value.";

    static base::HeaderMap Read(base::JsonElement value);

    // The text of a JSON number as written: integers that fit 64 bits as
    // their digits, anything else as the shortest round-trip double.
    static std::string ReadNumberAsString(std::string_view numberText);
};

}  // namespace qv::core
