// The configuration lookup as a whole process, for bench/json_query/run: one
// newspaper entry selected by code from a large configuration document.
//
//   qv_bench_json_query generate FILE BYTES [--pretty]
//   qv_bench_json_query select FILE PATH        (prints the entries, one a line)

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Text.h"
#include "platform/parsing/JsonQuery.h"

namespace {

// Given to the middle entry only. The other codes all start with "NP", so selecting this code
// should find that one entry.
constexpr const char* kCode = "X";

// Writes JSON with or without indentation.
class Writer {
  public:
    // first_ means nothing has been written yet at the current level, and keyed_ means a key was
    // just written, so the next value follows it directly.
    Writer(std::ostream& out, bool pretty) : out_(out), pretty_(pretty) {}

    // Next places any comma and line break before the bracket. Resetting first_ keeps the first
    // child from getting a leading comma.
    void Open(char bracket) {
        Next();
        out_ << bracket;
        ++depth_;
        first_ = true;
    }
    // The break comes only if the container had children, so an empty one closes as "{}" or "[]".
    // Setting first_ afterwards gives the next sibling its comma.
    void Close(char bracket) {
        --depth_;
        if (!first_) Break();
        out_ << bracket;
        first_ = false;
    }
    // The name is written without escaping.
    void Key(const std::string& name) {
        Next();
        out_ << '"' << name << (pretty_ ? "\": " : "\":");
        keyed_ = true;
    }
    void Raw(const std::string& text) {
        Next();
        out_ << text;
    }
    // No escaping is done, so quotes inside text must already be escaped, as the raw patterns
    // below do with \".
    void String(const std::string& text) { Raw('"' + text + '"'); }
    void Member(const std::string& name, const std::string& text) {
        Key(name);
        String(text);
    }
    void Number(const std::string& name, long long value) {
        Key(name);
        Raw(std::to_string(value));
    }

  private:
    // Trace in compact mode of Open('{'), Member("a","b"), Member("c","d"). The key "a" gets no
    // comma because first_ is set, the value "b" skips Next because keyed_ is set, and the key "c"
    // gets a comma, giving {"a":"b","c":"d"}.
    void Next() {
        if (keyed_) {
            keyed_ = false;
            return;
        }
        if (!first_) out_ << ',';
        if (depth_ > 0) Break();
        first_ = false;
    }
    // Indents two spaces for each level, and only in pretty mode.
    void Break() {
        if (pretty_) out_ << '\n' << std::string(static_cast<std::size_t>(depth_) * 2, ' ');
    }

    std::ostream& out_;
    bool pretty_;
    int depth_ = 0;
    bool first_ = true;
    bool keyed_ = false;
};

// The fixed seed and the fixed order of calls make each run with the same size write the same
// file.
std::uint64_t state = 0x9E3779B97F4A7C15ULL;
// Shifts and xors the shared state in place. Every Hex call, the probe entry's included, moves the
// sequence on.
std::uint64_t Random() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// Takes the low four bits of each draw as one lowercase hex digit.
std::string Hex(int digits) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < digits; ++i) out += kHex[Random() % 16];
    return out;
}

// Writes a key and then an object, so it must be called inside an object.
void Headers(Writer& w, int i) {
    w.Key("requestHeaders");
    w.Open('{');
    w.Member("User-Agent",
             "Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0");
    w.Member("Referer", "https://epaper" + std::to_string(i) + ".example.com/");
    w.Member("Cookie", "session=" + Hex(32));
    w.Close('}');
}

void Newspaper(Writer& w, int i, const std::string& code) {
    const std::string site = "https://epaper" + std::to_string(i) + ".example.com";
    w.Open('{');
    // The non-ASCII bytes go out as they are, since Writer does no escaping.
    w.Member("name", "\xE6\xAF\x8F\xE6\x97\xA5\xE6\x96\xB0\xE9\x97\xBB " + std::to_string(i));
    w.Member("code", code);
    w.Number("maxPreviousDays", 30 + i % 60);
    w.Number("timeoutSeconds", 40);
    w.Key("args");
    w.Open('[');
    // Each entry holds two versions, each with an html task and a json task, and writes the
    // headers twice per version.
    for (int v = 0; v < 2; ++v) {
        w.Open('{');
        w.Member("version", "2024" + std::string(v == 0 ? "01" : "06") + "01");
        w.Number("nnPadWidth", 2);
        w.Key("parseTasks");
        w.Open('[');
        w.Open('{');
        w.Member("mode", "html");
        w.Member("returnType", "pages");
        w.Member("target", site + "/{yyyy}{MM}{dd}/index.html");
        Headers(w, i);
        w.Member("fieldPattern", R"(div.page > a[href$=\".pdf\"])");
        w.Member("replacePattern", "^/(.*)$");
        w.Member("replaceValue", site + "/$1");
        w.Close('}');
        w.Open('{');
        w.Member("mode", "json");
        w.Member("returnType", "fileUrls");
        w.Member("target", site + "/api/edition?date={yyyy}-{MM}-{dd}&page={nn}");
        w.Member("jsonPath", R"($.data.pages[?(@.type==\"pdf\")].url)");
        w.Number("nnFrom", 1);
        w.Number("nnDefault", 24);
        w.Close('}');
        w.Close(']');
        w.Key("downloadTasks");
        w.Open('{');
        w.Member("fileType", "pdf");
        Headers(w, i);
        w.Close('}');
        w.Close('}');
    }
    w.Close(']');
    w.Close('}');
}

// The probe entry uses number 100000. Its name and code are at least as long as those of any
// smaller number, so the count errs toward fewer entries. The +2 allows for the separator between
// entries. For example, with a 2,498-byte sample and 1,000,000 bytes, count = 1,000,000 / 2,500 =
// 400. The count is always at least 1.
int Generate(const std::string& file, std::uint64_t bytes, bool pretty) {
    // Measure one entry, then write as many as fit the size asked for.
    std::ostringstream sample;
    Writer probe(sample, pretty);
    Newspaper(probe, 100000, "NP100000");
    const auto count = std::max<std::uint64_t>(1, bytes / (sample.str().size() + 2));

    std::ofstream out(file, std::ios::binary);
    Writer w(out, pretty);
    w.Open('{');
    w.Member("configVersion", "20240601.1");
    w.Member("minSoftwareVersion", "2.1.0.0");
    w.Key("global");
    w.Open('{');
    w.Member("autoDownload", "on");
    w.Number("timeoutSeconds", 30);
    w.Number("retries", 3);
    Headers(w, 0);
    w.Close('}');
    w.Key("newspapers");
    w.Open('[');
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string code = "NP" + qv::base::FormatInteger(static_cast<long long>(i), 5);
        // With 400 entries, entry 200 gets kCode.
        Newspaper(w, static_cast<int>(i), i == count / 2 ? kCode : code);
    }
    w.Close(']');
    w.Close('}');
    out << '\n';
    // Returns 1 if opening or writing the file failed.
    return out ? 0 : 1;
}

// Prints each matched string on its own line. It still returns 0 when nothing matches.
int Select(const std::string& file, const std::string& path) {
    for (const auto& entry : qv::platform::JsonQuery::SelectStringsFromFile(file, path)) {
        std::fwrite(entry.data(), 1, entry.size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args[0] == "generate") {
        // "--pretty" is honoured only as the fourth argument, and any further arguments are
        // ignored.
        return Generate(args[1], std::stoull(args[2]), args.size() > 3 && args[3] == "--pretty");
    }
    if (args.size() == 3 && args[0] == "select") return Select(args[1], args[2]);
    std::fprintf(stderr, "usage: %s generate FILE BYTES [--pretty] | select FILE PATH\n", argv[0]);
    return 2;
}
