/*
 * Converts hex text to bytes and bytes to lowercase hex, and reads NIST CAVP response files into a
 * list of records. ReadCavpFile collects "Name = value" lines into the current record until a
 * blank line ends it. A FAIL line marks that record. Comment lines and "[...]" section headers are
 * passed over without ending the record.
 */
#include "platform/security/CryptoVectors.h"

#include <fstream>
#include <stdexcept>

#include "base/Text.h"

namespace qv::test {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("not a hex digit");
}

}  // namespace

Bytes FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
    Bytes out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        // The first digit of each pair is the high nibble: "3f" gives 3×16 + 15 = 63.
        out.push_back(static_cast<std::uint8_t>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1])));
    }
    return out;
}

std::string ToHex(const std::uint8_t* data, std::size_t size) {
    // Lowercase digits: byte 165 gives kDigits[165 >> 4] = 'a' and kDigits[165 & 15] = '5', so
    // "a5".
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

std::vector<CavpRecord> ReadCavpFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    std::vector<CavpRecord> records;
    CavpRecord current;
    // A record is kept only if it has fields, so runs of blank lines add no empty records. A FAIL
    // marker with no fields after it is dropped. current is reset after the move so the next
    // record starts empty.
    auto flush = [&] {
        if (!current.fields.empty()) records.push_back(std::move(current));
        current = CavpRecord{};
    };
    std::string raw;
    while (std::getline(in, raw)) {
        auto line = base::Trim(raw);
        if (line.empty()) {
            flush();
            continue;
        }
        if (line.front() == '#' || line.front() == '[') continue;
        if (line == "FAIL") {
            current.fail = true;
            continue;
        }
        auto eq = line.find('=');
        // Any other line without '=' stops the whole read rather than being skipped.
        if (eq == std::string_view::npos) throw std::runtime_error("unexpected line: " + raw);
        // Name and value are trimmed, so "Key = 00" stores "Key" → "00". A name repeated in one
        // record keeps its last value.
        current.fields[std::string(base::Trim(line.substr(0, eq)))] =
            std::string(base::Trim(line.substr(eq + 1)));
    }
    // Keeps the last record even when the file does not end in a blank line.
    flush();
    return records;
}

}  // namespace qv::test
