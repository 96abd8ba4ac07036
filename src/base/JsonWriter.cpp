#include "base/JsonWriter.h"

namespace qv::base {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void Write(std::string& out, const JsonValue& value) {
    switch (value.Kind()) {
        case JsonKind::Null:
            out += "null";
            break;
        case JsonKind::Bool:
            out += value.AsBool() ? "true" : "false";
            break;
        case JsonKind::Number:
            out += value.NumberText();
            break;
        case JsonKind::String:
            AppendJsonString(out, value.AsString());
            break;
        case JsonKind::Array: {
            out += '[';
            bool first = true;
            for (const auto& item : value.AsArray()) {
                if (!first) out += ',';
                first = false;
                Write(out, item);
            }
            out += ']';
            break;
        }
        case JsonKind::Object: {
            out += '{';
            bool first = true;
            for (const auto& [name, member] : value.AsObject()) {
                if (!first) out += ',';
                first = false;
                AppendJsonString(out, name);
                out += ':';
                Write(out, member);
            }
            out += '}';
            break;
        }
    }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

std::string WriteCompactJson(const JsonValue& value) {
    std::string out;
    Write(out, value);
    return out;
}

}  // namespace qv::base
