#pragma once

#include <gumbo.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace qv::platform::selectors::nesting {

// What the parser does with a tag, decided by its name alone.
enum Flag : std::uint32_t {
    kVoid = 1u << 0,
    kClosesP = 1u << 1,
    kFormatting = 1u << 2,
    kNoReconstruct = 1u << 3,
    kRawText = 1u << 4,
    kMarker = 1u << 5,  // applet, marquee, object: a marker with the element
    kBreaksOut = 1u << 6,
    kImpliedEnd = 1u << 7,
    kHeadingTag = 1u << 8,
    kSpecialTag = 1u << 9,
    kScopeTag = 1u << 10,
    kBlockEnd = 1u << 11,        // closes with all above it when in scope
    kTablePart = 1u << 12,       // caption, colgroup, row groups, rows and cells
    kTableStructure = 1u << 13,  // table and its parts but colgroup
};

constexpr std::size_t kTags = GUMBO_TAG_LAST + 1;

// The flags of every HTML tag.
class TagTable {
  public:
    TagTable();

    bool Has(GumboTag tag, std::uint32_t flag) const noexcept { return (flags_[tag] & flag) != 0; }

  private:
    void Set(std::initializer_list<GumboTag> tags, std::uint32_t flag);

    std::array<std::uint32_t, kTags> flags_{};
};

// The one table, made on first use.
const TagTable& Tags();

}  // namespace qv::platform::selectors::nesting
