/*
 * Keeps field names distinct across a merge. Claim returns a name not used so far, appending the
 * first free "+N" suffix when needed. TryTake records each taken name both in the set of used
 * names and in the current unit's list, so RollBack frees exactly the names claimed since the last
 * Commit.
 */
#include "platform/pdf/PdfFieldNames.h"

namespace qv::platform {
namespace {

bool IsUtf16(const std::string& name) {
    return name.size() >= 2 && static_cast<unsigned char>(name[0]) == 0xFE &&
           static_cast<unsigned char>(name[1]) == 0xFF;
}

// For a UTF-16BE name, each ASCII byte of "+N" is preceded by a zero byte: number 2 gives the
// bytes 0x00 '+' 0x00 '2'.
std::string Suffix(unsigned long number, bool utf16) {
    std::string ascii = "+" + std::to_string(number);
    if (!utf16) return ascii;
    std::string wide;
    for (char c : ascii) {
        wide += '\0';
        wide += c;
    }
    return wide;
}

}  // namespace

bool PdfFieldNames::TryTake(const std::string& name) {
    if (!used_.insert(name).second) return false;
    unit_.push_back(name);
    return true;
}

std::string PdfFieldNames::Claim(const std::string& name) {
    if (TryTake(name)) return name;
    const bool utf16 = IsUtf16(name);
    // The search goes on where the last one for this name stopped: every
    // suffix below it is taken.
    auto& next = nextSuffix_.try_emplace(name, 1).first->second;
    for (;; ++next) {
        auto candidate = name + Suffix(next, utf16);
        if (TryTake(candidate)) {
            ++next;
            return candidate;
        }
    }
}

void PdfFieldNames::RollBack() {
    for (const auto& name : unit_) used_.erase(name);
    unit_.clear();
}

}  // namespace qv::platform
