/*
 * Writes a JSON element as compact text: Write walks the element recursively, emitting literals,
 * stored number text, and arrays and objects with a comma before every item but the first, while
 * AppendJsonString quotes member names and string values. Strings are copied byte by byte,
 * escaping only the quotation mark, the backslash and control characters.
 */
#include "base/JsonWriter.h"

namespace qv::base {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void Write(std::string& out, JsonElement element) {
    switch (element.Kind()) {
        case JsonKind::Null:
            out += "null";
            break;
        case JsonKind::Bool:
            out += element.AsBool() ? "true" : "false";
            break;
        case JsonKind::Number:
            // Number text goes out as stored, so a number read as "1.50" is written unchanged.
            out += element.NumberText();
            break;
        case JsonKind::String:
            AppendJsonString(out, element.AsString());
            break;
        case JsonKind::Array: {
            out += '[';
            bool first = true;
            for (JsonElement item : element.Items()) {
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
            for (const JsonMember& member : element.Members()) {
                if (!first) out += ',';
                first = false;
                AppendJsonString(out, member.name);
                out += ':';
                Write(out, member.value);
            }
            out += '}';
            break;
        }
    }
}

void AppendUnicodeEscape(std::string& out, unsigned c) {
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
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
                if (c < 0x20 || c == 0x7F) {
                    AppendUnicodeEscape(out, c);
                } else if (c == 0xC2 && i + 1 < text.size() &&
                           static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
                           static_cast<unsigned char>(text[i + 1]) >= 0x80) {
                    // U+0080-U+009F, the C1 controls, in UTF-8
                    AppendUnicodeEscape(out, static_cast<unsigned char>(text[++i]));
                } else {
                    // Any other byte, including each byte of a multi-byte UTF-8 sequence or of
                    // invalid UTF-8, is copied unchanged.
                    out += ch;
                }
        }
    }
    out += '"';
}

std::string WriteCompactJson(JsonElement element) {
    std::string out;
    Write(out, element);
    return out;
}

}  // namespace qv::base
