/*
 * Builds the text of a desktop entry with two layers of escaping. The Exec command line is first
 * quoted by the Exec rules, which quote words and double '%'. Every value, Exec included, then
 * gets the general string escapes. Build writes the fixed keys in one order, and Terminal=true
 * opens a terminal for the console program.
 */
#include "platform/sys/DesktopEntryWriter.h"

#include "base/Text.h"

namespace qv::platform {

namespace {

// The general escapes of string values, applied last.
std::string EscapeValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            // Backslashes are doubled so that the escapes added for Exec read back intact: \" from
            // QuoteExecArgument is written as \\" and read back as \".
            case '\\':
                out += "\\\\";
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
                // Other control characters may not appear in a value.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    out += '_';
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// One argument of the Exec key in double quotes; '%' doubled so that no field
// code is expanded.
std::string QuoteExecArgument(std::string_view arg) {
    std::string out = "\"";
    for (char c : arg) {
        // Inside Exec double quotes these four characters must be backslashed, so a$b becomes
        // "a\$b".
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
        // A '%' is doubled after it is copied: 50% is written as 50%%, which the launcher reads
        // back as a literal 50%.
        if (c == '%') out += '%';
    }
    out += '"';
    return out;
}

bool NeedsQuoting(std::string_view word) {
    for (char c : word) {
        // Any control character forces quoting, so it never stands bare in the command.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
        switch (c) {
            case ' ':
            case '"':
            case '\'':
            case '\\':
            case '>':
            case '<':
            case '~':
            case '|':
            case '&':
            case ';':
            case '$':
            case '*':
            case '?':
            case '#':
            case '(':
            case ')':
            case '`':
                return true;
            default:
                break;
        }
    }
    return false;
}

// The arguments with their separators kept; each word that needs it quoted.
std::string ExecArguments(std::string_view arguments) {
    std::string out;
    std::size_t pos = 0;
    while (pos < arguments.size()) {
        if (arguments[pos] == ' ' || arguments[pos] == '\t') {
            // Each blank or tab becomes one space, so "a<tab>b" gives "a b" and the count of
            // separators is kept.
            out += ' ';  // arguments are separated by spaces only
            ++pos;
            continue;
        }
        std::size_t end = arguments.find_first_of(" \t", pos);
        if (end == std::string_view::npos) end = arguments.size();
        auto word = arguments.substr(pos, end - pos);
        if (NeedsQuoting(word)) {
            // A word holding a reserved character is quoted whole, so x;y gives "x;y"; a plain
            // word only has its '%' doubled.
            out += QuoteExecArgument(word);
        } else {
            for (char c : word) {
                out += c;
                if (c == '%') out += '%';
            }
        }
        pos = end;
    }
    return out;
}

}  // namespace

std::string DesktopEntryWriter::Build(std::string_view name, std::string_view executablePath,
                                      std::string_view workingDirectory,
                                      std::string_view arguments) {
    // The program path is always quoted, even without special characters, so spaces in it cannot
    // split the command.
    std::string exec = QuoteExecArgument(executablePath);
    // A blank argument string adds nothing, not even the separating space.
    if (!base::IsBlank(arguments)) exec += " " + ExecArguments(arguments);

    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + EscapeValue(name) + "\n";
    text += "Exec=" + EscapeValue(exec) + "\n";
    text += "Path=" + EscapeValue(workingDirectory) + "\n";
    text += "Icon=" + EscapeValue(executablePath) + "\n";
    text += "Terminal=true\n";
    text += "Categories=Utility;\n";
    return text;
}

}  // namespace qv::platform
