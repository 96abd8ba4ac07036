#pragma once

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/parsing/selectors/nesting/Namespace.h"
#include "platform/parsing/selectors/nesting/Tag.h"
#include "platform/parsing/selectors/nesting/TagTable.h"

namespace qv::platform::selectors::nesting {

// The model of the parser's stack of open elements and list of active
// formatting elements.
class Model {
  public:
    // What the parser may spend on one page: its work in the stack of open
    // elements and the list of active formatting elements, beyond that of
    // reading each byte once, and the memory of the tree it builds.
    struct Budget {
        std::size_t work;
        std::size_t treeBytes;
    };

    Model(std::size_t maxReplacedBodyDepth, std::size_t reopenLimit, Budget budget)
        : maxReplacedBodyDepth_(maxReplacedBodyDepth),
          reopenLimit_(reopenLimit),
          budget_(budget),
          byTag_(kNamespaces * kTags) {}

    bool Stopped() const noexcept {
        return replacedBodyTooDeep_ || reopensTooOften_ || TooCostly();
    }
    std::size_t Deepest() const noexcept { return std::max(deepest_, framesetLevels_); }
    bool ReplacedBodyTooDeep() const noexcept { return replacedBodyTooDeep_; }
    bool ReopensTooOften() const noexcept { return reopensTooOften_; }
    std::size_t Reopened() const noexcept { return reopened_; }
    bool TooMuchWork() const noexcept { return work_ > budget_.work; }
    bool TooLargeATree() const noexcept { return TreeBytes() > budget_.treeBytes; }
    std::size_t Work() const noexcept { return work_; }
    std::size_t TreeBytes() const noexcept {
        return treeBytes_ + Deepest() * kLevelBytes +
               kBufferCopies * std::max(textBytes_, longestTag_);
    }

    // The parser's costs in units of work, measured at about 0.7 ns each: a
    // pointer compared in a search of its lists, a step of a scope check
    // (a test against a set of tags), a step of an end tag's search for its
    // element (tests against two), an attribute compared with another.
    static constexpr std::size_t kCompareWork = 1;
    static constexpr std::size_t kScopeStepWork = 4;
    static constexpr std::size_t kEndTagStepWork = 12;
    // A step of the adoption agency's searches and moves, weighed high: a
    // real page hardly ever moves an element far, and the model's own moves
    // cost about as much.
    static constexpr std::size_t kAdoptionStepWork = 16;
    static constexpr std::size_t kAttributeWork = 8;
    // The parser's memory for an element (its record, its lists of children
    // and attributes, its place in its parent's list), for a text node or
    // comment, and for an attribute (its record, its name's and value's
    // ends, its place in the list), beside their text. Measured at their
    // worst, right after a parent's list doubled (the old list is still
    // held), on 262,145 void elements, texts, and elements of six one-letter
    // attributes: 120, 64 and 50 bytes.
    static constexpr std::size_t kNodeBytes = 128;
    static constexpr std::size_t kTextNodeBytes = 64;
    static constexpr std::size_t kAttributeBytes = 56;
    // The parser gathers each text, comment and attribute value in a buffer
    // that doubles as it grows and is kept for the next: beside the copies
    // it makes, up to twice the longest of them.
    static constexpr std::size_t kBufferCopies = 2;
    // The memory of a level of nesting, beside its element, at the most
    // any one step holds at once: the selector matcher's walk, 48 bytes (its
    // frame and its rows, while the whole tree is held); the parser's stack
    // of open elements, up to 24 (8 a level, held twice over while it
    // doubles); this model's stack and indexes, 60 to 100 with the entries
    // of its formatting elements, held before the tree, so within the 128
    // of its element and these. Measured on a million levels of plain
    // divs, and on teasers that leave a div open, paragraphs that leave a
    // font open and tables left open in cells, at 8 MB.
    static constexpr std::size_t kLevelBytes = 64;

    // Whether a frameset start tag came; the next call to TakeFramesetSeen
    // says so once.
    bool TakeFramesetSeen() noexcept { return std::exchange(framesetSeen_, false); }
    void NoteDepth(std::size_t depth) noexcept { deepest_ = std::max(deepest_, depth); }
    // The levels of the framesets that replace the body, which the parser
    // nests in each other alone.
    void NoteFramesetLevels(std::size_t levels) noexcept { framesetLevels_ = levels; }

    // Whether start tags are read as foreign elements.
    bool InForeignContent() const noexcept {
        return !stack_.empty() && stack_.back().ns != kHtmlNs && !stack_.back().integration;
    }
    // Whether a start tag makes a foreign element.
    bool ReadsAsForeign(GumboTag tag, std::string_view name) const noexcept;
    // Whether the tokenizer reads CDATA sections.
    bool InForeignElement() const noexcept {
        return !stack_.empty() && stack_.back().ns != kHtmlNs;
    }

    // A run of text in the flow of elements, whose every character makes
    // the parser check the active formatting elements.
    void Text(std::size_t length);
    // A node of this much text that no element follows: a comment, raw text.
    void TextNode(std::size_t length) noexcept {
        treeBytes_ += kTextNodeBytes + length;
        textBytes_ += length;
    }

    // Returns the tag whose raw text follows, or GUMBO_TAG_UNKNOWN.
    GumboTag StartTag(const Tag& token);
    void EndTag(const Tag& token);
    // A tag that the text ends in.
    void UnfinishedTag(const Tag& token) noexcept { ReadAttributes(token); }

  private:
    // In the stack of open elements; -1: none. The tree bound stops the
    // model long before 2^31 levels.
    using Position = std::int32_t;
    static constexpr Position kNone = -1;
    // The id of an element that no list entry refers to.
    static constexpr std::uint32_t kUntracked = UINT32_MAX;

    // Element categories whose topmost position the scopes ask for.
    enum Category : std::uint8_t {
        kSpecial,         // ends the search of an end tag for its element
        kScope,           // bounds every scope
        kListScope,       // ol, ul: bound the list item scope too
        kButtonScope,     // button: bounds the button scope too
        kTableScope,      // html, table, template
        kHeading,         // h1 to h6
        kHtmlElement,     // any element in the HTML namespace
        kNotOption,       // any element but option and optgroup
        kListItemBorder,  // special but address, div and p: ends the li and dd search
        kNotTablePart,    // any element but the parts of a table
        kDecidesMode,     // of any namespace, ends the search for the insertion mode
        kCategories,
    };

    // An open element: a deep page holds millions, so it is small. A
    // formatting element's attributes are in its list entry.
    struct Open {
        GumboTag tag;
        Namespace ns;
        bool integration;
        std::uint16_t categories;
        std::uint32_t id;
        std::vector<Position>* positions;  // of elements with this name
    };
    static_assert(sizeof(Open) <= 24);

    struct Entry {
        bool marker;
        GumboTag tag;
        std::uint32_t id;
        std::string_view attributes;
        std::size_t attributeCount;
    };

    // The tokenizer looks for each attribute's name among the earlier ones.
    void ReadAttributes(const Tag& token) noexcept {
        longestTag_ = std::max(longestTag_, token.attributes.size());
        work_ += kAttributeWork * token.attributeCount * (token.attributeCount + 1) / 2;
    }
    bool TooCostly() const noexcept { return TooMuchWork() || TooLargeATree(); }
    // A search of the stack from the top down to the element at `stop`, or
    // through html and body when stop is kNone.
    void Walk(Position stop, std::size_t stepWork = kScopeStepWork) noexcept {
        work_ += stepWork * static_cast<std::size_t>(static_cast<Position>(stack_.size()) -
                                                     std::max(stop, kNone) + 2);
    }
    void WalkAll() noexcept { Walk(kNone); }
    // Whether a template is open: a search down to the topmost one.
    void TemplateCheck() noexcept { ScopeWalk(TopOf(GUMBO_TAG_TEMPLATE), kNone); }
    // The parser finds its insertion mode again, searching down to the
    // topmost element that decides one: at once when only html and body do.
    void ResetWork() noexcept {
        if (Top(kDecidesMode) == kNone) {
            work_ += kScopeStepWork;
        } else {
            WalkAll();
        }
    }
    // A scope check for an element (the topmost of its name, or kNone): the
    // parser walks down to it or to the scope's border, and not at all when
    // no element of its name is open.
    void ScopeWalk(Position element, Position border) noexcept {
        if (element == kNone) {
            work_ += kScopeStepWork;
        } else {
            Walk(std::max(element, border));
        }
    }
    // An element made by the parser with these attributes; leaves, which
    // the model never opens, too.
    void NewNode(std::size_t attributeCount, std::size_t attributeBytes) noexcept {
        treeBytes_ += kNodeBytes + attributeCount * kAttributeBytes + attributeBytes;
        FosterWork();
    }
    // What goes into a table or its parts but belongs outside makes the
    // parser look for the topmost table or template, from the top down.
    void FosterWork() noexcept {
        if (stack_.empty() || stack_.back().ns != kHtmlNs) return;
        switch (stack_.back().tag) {
            case GUMBO_TAG_TABLE:
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_TFOOT:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TR:
                Walk(std::max(TopOf(GUMBO_TAG_TABLE), TopOf(GUMBO_TAG_TEMPLATE)));
                return;
            default:
                return;
        }
    }
    // What the parser does before most content: asks whether the last
    // active formatting element is open, which its element says at once.
    std::size_t ReconstructCheckWork() const noexcept {
        return formatting_.empty() ? 0 : kCompareWork;
    }

    // What the open templates hold, decided by their first start tag.
    enum class Content : std::uint8_t { Undecided, Body, Table, Columns };
    struct Template {
        Position position;
        Content content;
    };

    // The stack of open elements (Model.cpp).
    Position Top(Category category) const noexcept {
        const auto& positions = categories_[category];
        return positions.empty() ? kNone : positions.back();
    }
    Position TopOf(GumboTag tag, Namespace ns = kHtmlNs) const noexcept {
        const auto& positions = byTag_[tag + ns * kTags];
        return positions.empty() ? kNone : positions.back();
    }
    Position ScopeTop() const noexcept { return Top(kScope); }
    Position ListScopeTop() const noexcept { return std::max(Top(kScope), Top(kListScope)); }
    Position ButtonScopeTop() const noexcept { return std::max(Top(kScope), Top(kButtonScope)); }
    Position TableScopeTop() const noexcept { return Top(kTableScope); }
    static bool InScope(Position element, Position border) noexcept {
        return element != kNone && element >= border;
    }
    bool CurrentIs(GumboTag tag) const noexcept {
        return !stack_.empty() && stack_.back().ns == kHtmlNs && stack_.back().tag == tag;
    }

    std::vector<Position>* PositionsOf(GumboTag tag, Namespace ns, std::string_view name);
    std::uint16_t CategoriesOf(GumboTag tag, Namespace ns) const noexcept;
    std::uint32_t Push(GumboTag tag, Namespace ns, std::string_view name,
                       bool htmlEncoding = false);
    // Pushes a formatting element, whose state its list entry follows.
    std::uint32_t PushTracked(GumboTag tag, std::string_view name);
    std::uint32_t NewId();
    void PushOpen(const Open& element);
    Open PopOpen();
    // Pops the element at position and every one above it; returns how many
    // of them were table cells or captions.
    int PopTo(Position position);
    // Takes the element at position out of the stack, keeping those above it.
    void RemoveAt(Position position) { Rearrange(position, kNone, std::nullopt); }
    // Takes the element at `position` out of the stack and, when `clone` is
    // given, puts that right above the element at `above` (a later position).
    void Rearrange(Position position, Position above, const std::optional<Open>& clone);

    // Templates and select (Model.cpp).
    // Whether the select open lies in a table or a template of table parts.
    bool SelectInTable() const noexcept;
    bool TemplateIsCurrent() const noexcept {
        return !templates_.empty() &&
               templates_.back().position == static_cast<Position>(stack_.size()) - 1;
    }
    bool InTemplateColumns() const noexcept {
        return TemplateIsCurrent() && templates_.back().content == Content::Columns;
    }
    // A template's first start tag other than those of a head decides what
    // it holds.
    void DecideTemplate(GumboTag tag);
    bool InSelect() const noexcept {
        const Position select = TopOf(GUMBO_TAG_SELECT);
        return select != kNone && Top(kNotOption) == select;
    }
    void PushTemplate();
    // Closes the select open and finds the insertion mode again.
    void CloseSelect() {
        PopTo(TopOf(GUMBO_TAG_SELECT));
        ResetWork();
    }

    // The list of active formatting elements (ModelFormatting.cpp).
    void InsertMarker() { formatting_.push_back(Entry{true, GUMBO_TAG_UNKNOWN, 0, {}, 0}); }
    void ClearToLastMarker();
    void ClearCells(int cells) {
        for (int i = 0; i < cells; ++i) ClearToLastMarker();
    }
    std::size_t AfterLastMarker() const noexcept;
    void PushFormatting(GumboTag tag, const Tag& token);
    // Opens again the formatting elements that were closed without their end
    // tag, as the parser does before most content.
    void Reconstruct();
    std::optional<std::size_t> LastFormatting(GumboTag tag) const noexcept;
    // The adoption agency: false when the end tag is to be handled as any
    // other end tag.
    bool AdoptionAgency(GumboTag tag);

    // Scopes and implied end tags (Model.cpp).
    void ClosePInButtonScope();
    void GenerateImpliedEndTags(GumboTag except);
    Position CellInScope() const noexcept {
        const Position cell = std::max(TopOf(GUMBO_TAG_TD), TopOf(GUMBO_TAG_TH));
        return InScope(cell, TableScopeTop()) ? cell : kNone;
    }
    Position InTableScope(GumboTag tag) const noexcept {
        const Position element = TopOf(tag);
        return InScope(element, TableScopeTop()) ? element : kNone;
    }
    Position SectionInScope() const noexcept {
        return std::max({InTableScope(GUMBO_TAG_TBODY), InTableScope(GUMBO_TAG_THEAD),
                         InTableScope(GUMBO_TAG_TFOOT)});
    }
    // Closes an open cell or caption of the current table; returns the
    // table's position, or kNone outside a table.
    Position EnterTableContext();

    // Start tags (ModelStartTags.cpp) and end tags (ModelEndTags.cpp).
    void TablePartStartTag(GumboTag tag);
    void HtmlStartTag(GumboTag tag, const Tag& token);
    void SelectStartTag(GumboTag tag, const Tag& token);
    void HtmlEndTag(GumboTag tag, std::string_view name);

    std::size_t maxReplacedBodyDepth_;
    std::size_t reopenLimit_;
    Budget budget_;
    std::size_t work_ = 0;
    std::size_t treeBytes_ = 0;
    // The longest text gathered at once is no longer than all text, or
    // than the longest tag's attributes.
    std::size_t textBytes_ = 0;
    std::size_t longestTag_ = 0;
    std::size_t rootAttributes_ = 0;  // merged into html and body
    std::size_t deepest_ = 2;
    std::size_t framesetLevels_ = 0;
    std::size_t reopened_ = 0;
    bool reopensTooOften_ = false;
    bool replacedBodyTooDeep_ = false;
    bool framesetSeen_ = false;
    std::vector<Template> templates_;
    std::vector<Open> stack_;
    std::vector<Open> scratch_;
    std::array<std::vector<Position>, kCategories> categories_;
    std::vector<std::vector<Position>> byTag_;
    std::unordered_map<std::string, std::vector<Position>> byName_;
    std::vector<bool> open_;  // by element id
    std::vector<Position> positionOf_;
    std::vector<Entry> formatting_;
};

}  // namespace qv::platform::selectors::nesting
