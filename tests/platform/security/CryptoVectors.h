#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

using Bytes = std::vector<std::uint8_t>;

// Hex digits to bytes; throws std::invalid_argument on an odd length or a non-hex digit.
Bytes FromHex(std::string_view hex);
std::string ToHex(const std::uint8_t* data, std::size_t size);
template <typename C>
std::string ToHex(const C& bytes) {
    return ToHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// One record of a NIST CAVP .rsp file: its "Name = value" lines, and whether
// it carries the FAIL marker of a decryption that must not verify.
struct CavpRecord {
    std::map<std::string, std::string> fields;
    bool fail = false;

    const std::string& operator[](const std::string& name) const { return fields.at(name); }
};

// The records of a .rsp file in file order ("[...]" section headers skipped).
std::vector<CavpRecord> ReadCavpFile(const std::filesystem::path& path);

}  // namespace qv::test
