#include "support/LauncherProbe.h"

#include <sstream>
#include <stdexcept>
#include <string_view>

#include "base/TextFile.h"

namespace qv::test {
namespace {

// A desktop entry's string value with its general escapes undone.
std::string Unescaped(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 'n'   ? '\n'
               : next == 't' ? '\t'
               : next == 'r' ? '\r'
               : next == 's' ? ' '
                             : next;
    }
    return out;
}

// The Exec key split into words: blanks separate them, a double-quoted word
// keeps its blanks and takes a backslash as an escape, "%%" is one '%'.
// Throws on a reserved character outside quotes.
std::vector<std::string> ExecWords(const std::string& exec) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else {
                if (c == '\\' && i + 1 < exec.size()) ++i;
                word += exec[i];
            }
        } else if (c == ' ') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        } else if (c == '"') {
            quoted = true;
        } else if (std::string_view("'\\><~|&;$*?#()`\t\n").find(c) != std::string_view::npos) {
            // A shell would read these: the format allows them only quoted.
            throw std::runtime_error("unquoted '" + std::string(1, c) + "' in Exec=" + exec);
        } else {
            if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
            word += c;
        }
        inWord = true;
    }
    if (inWord) words.push_back(word);
    return words;
}

}  // namespace

std::filesystem::path LauncherFile(const std::filesystem::path& folder, const std::string& name) {
    return folder / (name + ".desktop");
}

std::string LauncherReaderMissing() {
    return "";
}

Launch ReadLauncher(const std::filesystem::path& file) {
    Launch launch;
    std::istringstream lines(base::ReadAllText(file));
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const auto key = line.substr(0, equals);
        const auto value = Unescaped(line.substr(equals + 1));
        if (key == "Name") launch.name = value;
        if (key == "Path") launch.folder = value;
        if (key != "Exec") continue;
        auto words = ExecWords(value);
        if (words.empty()) continue;
        launch.program = words.front();
        launch.arguments.assign(words.begin() + 1, words.end());
    }
    return launch;
}

}  // namespace qv::test
