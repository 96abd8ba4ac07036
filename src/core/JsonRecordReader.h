#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/JsonDocument.h"
#include "core/ConfigTypes.h"

// The record-reading rules shared by the configuration and update documents:
// members in document order, names matched exactly, unknown members skipped,
// a repeated key read again with the later value winning, every wrong JSON
// form a base::JsonReadError.
namespace qv::core::json_record {

template <typename R, typename T>
struct Field {
    std::string_view name;
    T R::*member;
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <typename R, typename T>
Field(std::string_view, T R::*) -> Field<R, T>;

// Specialised per record: `static constexpr auto kFields = std::tuple{Field{...}, ...};`
template <typename R>
struct RecordFields;

template <typename R>
concept Record = requires {
    RecordFields<R>::kFields;
};

[[noreturn]] void Fail(std::string_view key, std::string_view expected);

void ReadValue(base::JsonElement v, std::string_view key, Text& out);
void ReadValue(base::JsonElement v, std::string_view key, std::int32_t& out);
void ReadValue(base::JsonElement v, std::string_view key, OptionalInt& out);
void ReadValue(base::JsonElement v, std::string_view key, bool& out);
void ReadValue(base::JsonElement v, std::string_view key, OptionalBool& out);
void ReadValue(base::JsonElement v, std::string_view key, OptionalHeaderMap& out);

template <Record R>
std::optional<R> ReadRecord(base::JsonElement v, std::string_view key);

template <Record R>
void ReadValue(base::JsonElement v, std::string_view key, std::optional<R>& out) {
    out = ReadRecord<R>(v, key);
}

template <Record R>
void ReadValue(base::JsonElement v, std::string_view key, RecordList<R>& out) {
    if (v.IsNull()) {
        out.reset();
        return;
    }
    if (!v.IsArray()) Fail(key, "an array");
    std::vector<std::optional<R>> items;
    items.reserve(v.Size());
    for (base::JsonElement item : v.Items()) items.push_back(ReadRecord<R>(item, key));
    out = std::move(items);
}

template <Record R>
std::optional<R> ReadRecord(base::JsonElement v, std::string_view key) {
    if (v.IsNull()) return std::nullopt;
    if (!v.IsObject()) Fail(key, "an object");
    R record{};
    // A named member rather than a structured binding: clang before 16
    // cannot capture bindings in the lambda.
    for (const base::JsonMember member : v.Members()) {
        std::apply(
            [&](const auto&... field) {
                (void)((field.name == member.name
                            ? (ReadValue(member.value, field.name, record.*(field.member)), true)
                            : false) ||
                       ...);
            },
            RecordFields<R>::kFields);
    }
    return record;
}

// Parses text (the reader rules) and reads its one value as record R.
template <Record R>
std::optional<R> ReadDocument(std::string_view text) {
    // Borrowing: every value read is copied out before the document goes.
    const auto document = base::JsonDocument::ParseBorrowing(text);
    return ReadRecord<R>(document.Root(), "$");
}

}  // namespace qv::core::json_record
