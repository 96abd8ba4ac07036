/*
 * Function objects that compare, hash and order names ignoring case; is_transparent lets
 * containers look up by string_view without building a std::string.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/Text.h"

namespace qv::base {

// Ordinal ignore-case equality and hash, for unordered containers keyed by names.
struct IgnoreCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return EqualsIgnoreCase(a, b);
    }
};

struct IgnoreCaseHash {
    using is_transparent = void;
    // Hashes the upper-cased form, so names that IgnoreCaseEqual calls equal get the same hash.
    std::size_t operator()(std::string_view s) const {
        return std::hash<std::string>{}(ToUpperInvariant(s));
    }
};

struct IgnoreCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return CompareIgnoreCase(a, b) < 0;
    }
};

}  // namespace qv::base
