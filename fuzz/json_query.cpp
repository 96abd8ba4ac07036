// libFuzzer target: the JSON document layer and the path query. The first
// line is the path, the rest the document. A document that reads must write
// back as compact JSON that reads again to the same text; the query never
// throws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "base/JsonDocument.h"
#include "base/JsonReadError.h"
#include "base/JsonWriter.h"
#include "platform/parsing/JsonQuery.h"

namespace {

using qv::base::JsonDocument;
using qv::platform::JsonQuery;

// Every accessor of every value, so that a broken node shows.
void Walk(qv::base::JsonElement element) {
    switch (element.Kind()) {
        case qv::base::JsonKind::Array:
            for (auto item : element.Items()) Walk(item);
            break;
        case qv::base::JsonKind::Object:
            for (const auto& member : element.Members()) {
                if (!element.Find(member.name)) __builtin_trap();
                Walk(member.value);
            }
            break;
        case qv::base::JsonKind::String:
            (void)element.AsString();
            break;
        case qv::base::JsonKind::Number:
            if (element.NumberText().empty()) __builtin_trap();
            break;
        default:
            (void)element.AsBool();
            break;
    }
}

void CheckDocument(std::string_view text) {
    std::string compact;
    try {
        auto document = JsonDocument::Parse(text);
        Walk(document.Root());
        compact = qv::base::WriteCompactJson(document.Root());
    } catch (const qv::base::JsonReadError&) {
        return;
    }
    // Borrowing reads the same values as copying.
    try {
        auto borrowed = JsonDocument::ParseBorrowing(text);
        if (qv::base::WriteCompactJson(borrowed.Root()) != compact) __builtin_trap();
    } catch (const qv::base::JsonReadError&) {
        __builtin_trap();
    }
    try {
        auto again = JsonDocument::Parse(compact);
        if (qv::base::WriteCompactJson(again.Root()) != compact) __builtin_trap();
    } catch (const qv::base::JsonReadError&) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [path, json] = qv::fuzz::SplitFirstLine(qv::fuzz::AsText(data, size));
    CheckDocument(json);
    (void)JsonQuery::SelectStringsFromJson(json, path.empty() ? "$." : path);
    (void)JsonQuery::TryUnwrapJson(json);
    try {
        (void)JsonQuery::ParsePath(path);
    } catch (...) {
        __builtin_trap();  // documented as never failing
    }
    return 0;
}
