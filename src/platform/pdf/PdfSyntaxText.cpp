/*
 * Writes byte strings and names as PDF syntax text, escaping what the syntax cannot hold as it is.
 */
#include "platform/pdf/PdfSyntaxText.h"

namespace qv::platform {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Printable ASCII other than the delimiters and '#', which starts an escape.
bool IsRegularNameByte(unsigned char c) {
    if (c < 33 || c > 126) return false;
    switch (c) {
        case '#':
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
        case '/':
        case '%':
            return false;
        default:
            return true;
    }
}

}  // namespace

// Bytes other than the escaped ones pass through unchanged: "a(b" becomes "(a\(b)".
std::string PdfSyntaxText::String(std::string_view bytes) {
    std::string text = "(";
    for (char c : bytes) {
        switch (c) {
            case '(':
            case ')':
            case '\\':
                text += '\\';
                text += c;
                break;
            case '\r':
                text += "\\r";
                break;
            case '\n':
                text += "\\n";
                break;
            default:
                text += c;
        }
    }
    return text + ")";
}

// Two lowercase digits per byte: "AB" gives "<4142>".
std::string PdfSyntaxText::HexString(std::string_view bytes) {
    std::string text = "<";
    for (unsigned char c : bytes) {
        text += kHexDigits[c >> 4];
        text += kHexDigits[c & 15];
    }
    return text + ">";
}

void PdfSyntaxText::AppendName(std::string& out, std::string_view name) {
    out += '/';
    // A leading '/' is skipped so that it is not written twice: "/A B" and "A B" both give
    // "/A#20B".
    for (std::size_t i = name.empty() || name[0] != '/' ? 0 : 1; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (IsRegularNameByte(c)) {
            out += static_cast<char>(c);
        } else {
            out += '#';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 15];
        }
    }
}

}  // namespace qv::platform
