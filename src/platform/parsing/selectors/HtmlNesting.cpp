#include "platform/parsing/selectors/HtmlNesting.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Text.h"
#include "platform/parsing/selectors/HtmlNestingError.h"

namespace qv::platform::selectors {

namespace {

using Position = std::int64_t;  // in the stack of open elements; -1: none
constexpr Position kNone = -1;
// The id of an element that no list entry refers to.
constexpr std::uint32_t kUntracked = UINT32_MAX;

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
    kCategories,
};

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
    kBlockEnd = 1u << 11,  // closes with all above it when in scope
};

constexpr std::size_t kTags = GUMBO_TAG_LAST + 1;

struct TagTable {
    std::array<std::uint32_t, kTags> flags{};

    void Set(std::initializer_list<GumboTag> tags, std::uint32_t flag) {
        for (const GumboTag tag : tags) flags[tag] |= flag;
    }

    TagTable() {
        Set({GUMBO_TAG_AREA,    GUMBO_TAG_BASE,   GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,
             GUMBO_TAG_BR,      GUMBO_TAG_COL,    GUMBO_TAG_EMBED,    GUMBO_TAG_FRAME,
             GUMBO_TAG_HR,      GUMBO_TAG_IMAGE,  GUMBO_TAG_IMG,      GUMBO_TAG_INPUT,
             GUMBO_TAG_ISINDEX, GUMBO_TAG_KEYGEN, GUMBO_TAG_LINK,     GUMBO_TAG_META,
             GUMBO_TAG_PARAM,   GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK,    GUMBO_TAG_WBR},
            kVoid);
        // Blocks close an open p, and their end tags all above them.
        const std::initializer_list<GumboTag> blocks = {
            GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE,  GUMBO_TAG_ASIDE,      GUMBO_TAG_BLOCKQUOTE,
            GUMBO_TAG_CENTER,  GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,        GUMBO_TAG_DIV,
            GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
            GUMBO_TAG_FOOTER,  GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,     GUMBO_TAG_MENU,
            GUMBO_TAG_MAIN,    GUMBO_TAG_NAV,      GUMBO_TAG_OL,         GUMBO_TAG_SECTION,
            GUMBO_TAG_SUMMARY, GUMBO_TAG_UL,       GUMBO_TAG_PRE,        GUMBO_TAG_LISTING,
            GUMBO_TAG_DD,      GUMBO_TAG_DT};
        Set(blocks, kClosesP | kBlockEnd);
        Set({GUMBO_TAG_P, GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5,
             GUMBO_TAG_H6, GUMBO_TAG_FORM, GUMBO_TAG_PLAINTEXT, GUMBO_TAG_LI, GUMBO_TAG_HR,
             GUMBO_TAG_ISINDEX},
            kClosesP);
        flags[GUMBO_TAG_BUTTON] |= kBlockEnd;
        Set({GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT,
             GUMBO_TAG_I, GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE,
             GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U},
            kFormatting);
        // Start tags the parser inserts without reopening formatting
        // elements first; every other one reopens them.
        Set({GUMBO_TAG_HTML,     GUMBO_TAG_HEAD,     GUMBO_TAG_BODY,     GUMBO_TAG_FRAMESET,
             GUMBO_TAG_FRAME,    GUMBO_TAG_BASE,     GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,
             GUMBO_TAG_LINK,     GUMBO_TAG_META,     GUMBO_TAG_NOFRAMES, GUMBO_TAG_SCRIPT,
             GUMBO_TAG_STYLE,    GUMBO_TAG_TEMPLATE, GUMBO_TAG_TITLE,    GUMBO_TAG_TEXTAREA,
             GUMBO_TAG_IFRAME,   GUMBO_TAG_NOEMBED,  GUMBO_TAG_TABLE,    GUMBO_TAG_CAPTION,
             GUMBO_TAG_COLGROUP, GUMBO_TAG_COL,      GUMBO_TAG_TBODY,    GUMBO_TAG_THEAD,
             GUMBO_TAG_TFOOT,    GUMBO_TAG_TR,       GUMBO_TAG_TD,       GUMBO_TAG_TH,
             GUMBO_TAG_RB,       GUMBO_TAG_RP,       GUMBO_TAG_RT,       GUMBO_TAG_RTC,
             GUMBO_TAG_PARAM,    GUMBO_TAG_SOURCE,   GUMBO_TAG_TRACK},
            kNoReconstruct);
        for (std::size_t tag = 0; tag < kTags; ++tag) {
            if ((flags[tag] & kClosesP) != 0) flags[tag] |= kNoReconstruct;
        }
        Set({GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED,
             GUMBO_TAG_NOFRAMES, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE},
            kRawText);
        Set({GUMBO_TAG_APPLET, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT}, kMarker);
        Set({GUMBO_TAG_B,       GUMBO_TAG_BIG,    GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,
             GUMBO_TAG_BR,      GUMBO_TAG_CENTER, GUMBO_TAG_CODE,       GUMBO_TAG_DD,
             GUMBO_TAG_DIV,     GUMBO_TAG_DL,     GUMBO_TAG_DT,         GUMBO_TAG_EM,
             GUMBO_TAG_EMBED,   GUMBO_TAG_H1,     GUMBO_TAG_H2,         GUMBO_TAG_H3,
             GUMBO_TAG_H4,      GUMBO_TAG_H5,     GUMBO_TAG_H6,         GUMBO_TAG_HEAD,
             GUMBO_TAG_HR,      GUMBO_TAG_I,      GUMBO_TAG_IMG,        GUMBO_TAG_LI,
             GUMBO_TAG_LISTING, GUMBO_TAG_MENU,   GUMBO_TAG_META,       GUMBO_TAG_NOBR,
             GUMBO_TAG_OL,      GUMBO_TAG_P,      GUMBO_TAG_PRE,        GUMBO_TAG_RUBY,
             GUMBO_TAG_S,       GUMBO_TAG_SMALL,  GUMBO_TAG_SPAN,       GUMBO_TAG_STRONG,
             GUMBO_TAG_STRIKE,  GUMBO_TAG_SUB,    GUMBO_TAG_SUP,        GUMBO_TAG_TABLE,
             GUMBO_TAG_TT,      GUMBO_TAG_U,      GUMBO_TAG_UL,         GUMBO_TAG_VAR},
            kBreaksOut);
        Set({GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_LI, GUMBO_TAG_OPTION, GUMBO_TAG_OPTGROUP,
             GUMBO_TAG_P, GUMBO_TAG_RB, GUMBO_TAG_RP, GUMBO_TAG_RT, GUMBO_TAG_RTC},
            kImpliedEnd);
        Set({GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6},
            kHeadingTag);
        Set({GUMBO_TAG_ADDRESS,    GUMBO_TAG_APPLET,     GUMBO_TAG_AREA,     GUMBO_TAG_ARTICLE,
             GUMBO_TAG_ASIDE,      GUMBO_TAG_BASE,       GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,
             GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,       GUMBO_TAG_BR,       GUMBO_TAG_BUTTON,
             GUMBO_TAG_CAPTION,    GUMBO_TAG_CENTER,     GUMBO_TAG_COL,      GUMBO_TAG_COLGROUP,
             GUMBO_TAG_MENUITEM,   GUMBO_TAG_DD,         GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,
             GUMBO_TAG_DIV,        GUMBO_TAG_DL,         GUMBO_TAG_DT,       GUMBO_TAG_EMBED,
             GUMBO_TAG_FIELDSET,   GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,   GUMBO_TAG_FOOTER,
             GUMBO_TAG_FORM,       GUMBO_TAG_FRAME,      GUMBO_TAG_FRAMESET, GUMBO_TAG_H1,
             GUMBO_TAG_H2,         GUMBO_TAG_H3,         GUMBO_TAG_H4,       GUMBO_TAG_H5,
             GUMBO_TAG_H6,         GUMBO_TAG_HEAD,       GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,
             GUMBO_TAG_HR,         GUMBO_TAG_HTML,       GUMBO_TAG_IFRAME,   GUMBO_TAG_IMG,
             GUMBO_TAG_INPUT,      GUMBO_TAG_ISINDEX,    GUMBO_TAG_LI,       GUMBO_TAG_LINK,
             GUMBO_TAG_LISTING,    GUMBO_TAG_MAIN,       GUMBO_TAG_MARQUEE,  GUMBO_TAG_MENU,
             GUMBO_TAG_META,       GUMBO_TAG_NAV,        GUMBO_TAG_NOEMBED,  GUMBO_TAG_NOFRAMES,
             GUMBO_TAG_NOSCRIPT,   GUMBO_TAG_OBJECT,     GUMBO_TAG_OL,       GUMBO_TAG_P,
             GUMBO_TAG_PARAM,      GUMBO_TAG_PLAINTEXT,  GUMBO_TAG_PRE,      GUMBO_TAG_SCRIPT,
             GUMBO_TAG_SECTION,    GUMBO_TAG_SELECT,     GUMBO_TAG_STYLE,    GUMBO_TAG_SUMMARY,
             GUMBO_TAG_TABLE,      GUMBO_TAG_TBODY,      GUMBO_TAG_TD,       GUMBO_TAG_TEMPLATE,
             GUMBO_TAG_TEXTAREA,   GUMBO_TAG_TFOOT,      GUMBO_TAG_TH,       GUMBO_TAG_THEAD,
             GUMBO_TAG_TITLE,      GUMBO_TAG_TR,         GUMBO_TAG_UL,       GUMBO_TAG_WBR,
             GUMBO_TAG_XMP},
            kSpecialTag);
        Set({GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TD,
             GUMBO_TAG_TH, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE},
            kScopeTag);
    }

    bool Has(GumboTag tag, std::uint32_t flag) const noexcept { return (flags[tag] & flag) != 0; }
};

const TagTable& Tags() {
    static const TagTable table;
    return table;
}

enum Namespace : std::uint8_t { kHtmlNs, kSvgNs, kMathNs, kNamespaces };

bool IsMathTextPoint(GumboTag tag, Namespace ns) noexcept {
    return ns == kMathNs && (tag == GUMBO_TAG_MI || tag == GUMBO_TAG_MO || tag == GUMBO_TAG_MN ||
                             tag == GUMBO_TAG_MS || tag == GUMBO_TAG_MTEXT);
}

// The MathML and SVG elements that bound scopes and end end-tag searches.
bool IsForeignBorder(GumboTag tag, Namespace ns) noexcept {
    return IsMathTextPoint(tag, ns) || (ns == kMathNs && tag == GUMBO_TAG_ANNOTATION_XML) ||
           (ns == kSvgNs &&
            (tag == GUMBO_TAG_FOREIGNOBJECT || tag == GUMBO_TAG_DESC || tag == GUMBO_TAG_TITLE));
}

// Where HTML content begins again within foreign content.
bool IsIntegrationPoint(GumboTag tag, Namespace ns, bool htmlEncoding) noexcept {
    return IsMathTextPoint(tag, ns) ||
           (ns == kMathNs && tag == GUMBO_TAG_ANNOTATION_XML && htmlEncoding) ||
           (ns == kSvgNs &&
            (tag == GUMBO_TAG_FOREIGNOBJECT || tag == GUMBO_TAG_DESC || tag == GUMBO_TAG_TITLE));
}

bool IsSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool IsAsciiAlpha(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

struct Tag {
    std::string_view name;
    std::string_view attributes;  // as written: equal text, equal attributes
    bool selfClosing = false;
    bool fontBreaksOut = false;  // a font with color, face or size
    bool htmlEncoding = false;   // an encoding of text/html or application/xhtml+xml
};

// The model of the parser's stack of open elements and list of active
// formatting elements.
class Model {
  public:
    Model(std::size_t maxDepth, std::size_t reopenLimit)
        : maxDepth_(maxDepth), reopenLimit_(reopenLimit), byTag_(kNamespaces * kTags) {}

    bool Stopped() const noexcept { return deepest_ > maxDepth_ || reopensTooOften_; }
    std::size_t Deepest() const noexcept { return deepest_; }
    bool ReopensTooOften() const noexcept { return reopensTooOften_; }

    // Whether a frameset start tag came; the next call to TakeFramesetSeen
    // says so once.
    bool TakeFramesetSeen() noexcept { return std::exchange(framesetSeen_, false); }
    void NoteDepth(std::size_t depth) noexcept { deepest_ = std::max(deepest_, depth); }

    // Whether start tags are read as foreign elements.
    bool InForeignContent() const noexcept {
        return !stack_.empty() && stack_.back().ns != kHtmlNs && !stack_.back().integration;
    }
    // Whether a start tag makes a foreign element.
    bool ReadsAsForeign(GumboTag tag, std::string_view name) const noexcept {
        if (stack_.empty() || stack_.back().ns == kHtmlNs) return false;
        const Open& top = stack_.back();
        if (top.ns == kMathNs && top.tag == GUMBO_TAG_ANNOTATION_XML && tag == GUMBO_TAG_SVG) {
            return false;
        }
        if (!top.integration) return true;
        return IsMathTextPoint(top.tag, top.ns) &&
               (base::AsciiEqualsIgnoreCase(name, "mglyph") ||
                base::AsciiEqualsIgnoreCase(name, "malignmark"));
    }
    // Whether the tokenizer reads CDATA sections.
    bool InForeignElement() const noexcept {
        return !stack_.empty() && stack_.back().ns != kHtmlNs;
    }

    void Text() {
        if (!InForeignContent() && !InSelect() && !InTemplateColumns()) Reconstruct();
    }

    // Returns the tag whose raw text follows, or GUMBO_TAG_UNKNOWN.
    GumboTag StartTag(const Tag& token);
    void EndTag(std::string_view name);

  private:
    struct Open {
        GumboTag tag;
        Namespace ns;
        bool integration;
        std::uint32_t id;
        std::uint16_t categories;
        std::vector<Position>* positions;  // of elements with this name
        std::string_view attributes;
    };

    struct Entry {
        bool marker;
        GumboTag tag;
        std::uint32_t id;
        std::string_view attributes;
    };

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

    std::vector<Position>* PositionsOf(GumboTag tag, Namespace ns, std::string_view name) {
        // The parser takes every HTML element of an unknown name for one
        // kind: an unknown end tag closes the nearest of them. Foreign
        // elements go by their names.
        if (tag != GUMBO_TAG_UNKNOWN || ns == kHtmlNs) return &byTag_[tag + ns * kTags];
        std::string key(1, static_cast<char>('0' + ns));
        key += base::AsciiToLower(name);
        return &byName_[std::move(key)];
    }

    std::uint16_t CategoriesOf(GumboTag tag, Namespace ns) const noexcept {
        const TagTable& tags = Tags();
        std::uint16_t result = 0;
        auto add = [&result](Category category) { result |= 1u << category; };
        if (ns != kHtmlNs) {
            if (IsForeignBorder(tag, ns)) {
                add(kSpecial);
                add(kScope);
                add(kListItemBorder);
            }
            add(kNotOption);
            add(kNotTablePart);
            return result;
        }
        add(kHtmlElement);
        if (tags.Has(tag, kSpecialTag)) {
            add(kSpecial);
            if (tag != GUMBO_TAG_ADDRESS && tag != GUMBO_TAG_DIV && tag != GUMBO_TAG_P) {
                add(kListItemBorder);
            }
        }
        if (tags.Has(tag, kScopeTag)) add(kScope);
        if (tag == GUMBO_TAG_OL || tag == GUMBO_TAG_UL) add(kListScope);
        if (tag == GUMBO_TAG_BUTTON) add(kButtonScope);
        if (tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TEMPLATE) {
            add(kTableScope);
        }
        if (tags.Has(tag, kHeadingTag)) add(kHeading);
        if (tag != GUMBO_TAG_OPTION && tag != GUMBO_TAG_OPTGROUP) add(kNotOption);
        switch (tag) {
            case GUMBO_TAG_CAPTION:
            case GUMBO_TAG_COLGROUP:
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TFOOT:
            case GUMBO_TAG_TR:
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                break;
            default:
                add(kNotTablePart);
        }
        return result;
    }

    std::uint32_t Push(GumboTag tag, Namespace ns, std::string_view name,
                       std::string_view attributes = {}, bool htmlEncoding = false) {
        PushOpen(Open{tag, ns, IsIntegrationPoint(tag, ns, htmlEncoding), kUntracked,
                      CategoriesOf(tag, ns), PositionsOf(tag, ns, name), attributes});
        return kUntracked;
    }

    // Pushes a formatting element, whose state its list entry follows.
    std::uint32_t PushTracked(GumboTag tag, std::string_view name, std::string_view attributes) {
        const auto id = NewId();
        PushOpen(Open{tag, kHtmlNs, false, id, CategoriesOf(tag, kHtmlNs),
                      PositionsOf(tag, kHtmlNs, name), attributes});
        return id;
    }

    std::uint32_t NewId() {
        const auto id = static_cast<std::uint32_t>(open_.size());
        open_.push_back(false);
        positionOf_.push_back(kNone);
        return id;
    }

    void PushOpen(const Open& element) {
        const auto position = static_cast<Position>(stack_.size());
        for (std::size_t c = 0; c < kCategories; ++c) {
            if ((element.categories & (1u << c)) != 0) categories_[c].push_back(position);
        }
        element.positions->push_back(position);
        if (element.id != kUntracked) {
            positionOf_[element.id] = position;
            open_[element.id] = true;
        }
        stack_.push_back(element);
        // html and body are never on the model's stack.
        deepest_ = std::max(deepest_, stack_.size() + 2);
    }

    Open PopOpen() {
        const Open element = stack_.back();
        stack_.pop_back();
        for (std::size_t c = 0; c < kCategories; ++c) {
            if ((element.categories & (1u << c)) != 0) categories_[c].pop_back();
        }
        element.positions->pop_back();
        if (element.id != kUntracked) open_[element.id] = false;
        if (!templates_.empty() &&
            templates_.back().position == static_cast<Position>(stack_.size())) {
            templates_.pop_back();
        }
        return element;
    }

    // Pops the element at position and every one above it; returns how many
    // of them were table cells or captions.
    int PopTo(Position position) {
        int cells = 0;
        while (static_cast<Position>(stack_.size()) > position) {
            const GumboTag tag = PopOpen().tag;
            if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH || tag == GUMBO_TAG_CAPTION) ++cells;
        }
        return cells;
    }

    // Takes the element at position out of the stack, keeping those above it.
    void RemoveAt(Position position) { Rearrange(position, kNone, std::nullopt); }

    // Takes the element at `position` out of the stack and, when `clone` is
    // given, puts that right above the element at `above` (a later position).
    void Rearrange(Position position, Position above, const std::optional<Open>& clone) {
        scratch_.clear();
        while (static_cast<Position>(stack_.size()) > position) scratch_.push_back(PopOpen());
        // scratch_ runs from the top down; its last element is the one taken
        // out.
        const auto top = position + static_cast<Position>(scratch_.size()) - 1;
        for (std::size_t k = scratch_.size() - 1; k-- > 0;) {
            PushOpen(scratch_[k]);
            if (clone && top - static_cast<Position>(k) == above) PushOpen(*clone);
        }
    }

    // Whether the select open lies in a table or a template of table parts.
    bool SelectInTable() const noexcept {
        const Position border = TableScopeTop();
        if (border == kNone) return false;
        if (stack_[static_cast<std::size_t>(border)].tag == GUMBO_TAG_TABLE) return true;
        return !templates_.empty() && templates_.back().position == border &&
               templates_.back().content == Content::Table;
    }

    bool TemplateIsCurrent() const noexcept {
        return !templates_.empty() &&
               templates_.back().position == static_cast<Position>(stack_.size()) - 1;
    }
    bool InTemplateColumns() const noexcept {
        return TemplateIsCurrent() && templates_.back().content == Content::Columns;
    }
    // A template's first start tag other than those of a head decides what
    // it holds.
    void DecideTemplate(GumboTag tag) {
        if (!TemplateIsCurrent() || templates_.back().content != Content::Undecided) return;
        switch (tag) {
            case GUMBO_TAG_BASE:
            case GUMBO_TAG_BASEFONT:
            case GUMBO_TAG_BGSOUND:
            case GUMBO_TAG_LINK:
            case GUMBO_TAG_META:
            case GUMBO_TAG_NOFRAMES:
            case GUMBO_TAG_SCRIPT:
            case GUMBO_TAG_STYLE:
            case GUMBO_TAG_TEMPLATE:
            case GUMBO_TAG_TITLE:
                return;
            case GUMBO_TAG_COL:
                templates_.back().content = Content::Columns;
                return;
            case GUMBO_TAG_CAPTION:
            case GUMBO_TAG_COLGROUP:
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_TFOOT:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TR:
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                templates_.back().content = Content::Table;
                return;
            default:
                templates_.back().content = Content::Body;
        }
    }

    bool InSelect() const noexcept {
        const Position select = TopOf(GUMBO_TAG_SELECT);
        return select != kNone && Top(kNotOption) == select;
    }

    void PushTemplate() {
        templates_.push_back(Template{static_cast<Position>(stack_.size()), Content::Undecided});
        Push(GUMBO_TAG_TEMPLATE, kHtmlNs, {});
        InsertMarker();
    }

    void InsertMarker() { formatting_.push_back(Entry{true, GUMBO_TAG_UNKNOWN, 0, {}}); }

    void ClearToLastMarker() {
        while (!formatting_.empty()) {
            const bool marker = formatting_.back().marker;
            formatting_.pop_back();
            if (marker) return;
        }
    }

    void ClearCells(int cells) {
        for (int i = 0; i < cells; ++i) ClearToLastMarker();
    }

    std::size_t AfterLastMarker() const noexcept {
        for (std::size_t i = formatting_.size(); i-- > 0;) {
            if (formatting_[i].marker) return i + 1;
        }
        return 0;
    }

    void PushFormatting(GumboTag tag, std::string_view name, std::string_view attributes) {
        const std::uint32_t id = PushTracked(tag, name, attributes);
        // At most three equal elements after the last marker.
        int equal = 0;
        std::size_t earliest = 0;
        const std::size_t first = AfterLastMarker();
        for (std::size_t i = formatting_.size(); i-- > first;) {
            if (formatting_[i].tag == tag && formatting_[i].attributes == attributes) {
                ++equal;
                earliest = i;
            }
        }
        if (equal >= 3)
            formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliest));
        formatting_.push_back(Entry{false, tag, id, attributes});
    }

    // Opens again the formatting elements that were closed without their end
    // tag, as the parser does before most content.
    void Reconstruct() {
        if (formatting_.empty()) return;
        std::size_t first = formatting_.size() - 1;
        if (formatting_[first].marker || open_[formatting_[first].id]) return;
        while (first > 0 && !formatting_[first - 1].marker && !open_[formatting_[first - 1].id]) {
            --first;
        }
        for (std::size_t i = first; i < formatting_.size() && !Stopped(); ++i) {
            Entry& entry = formatting_[i];
            entry.id = PushTracked(entry.tag, {}, entry.attributes);
            if (++reopened_ > reopenLimit_) reopensTooOften_ = true;
        }
    }

    std::optional<std::size_t> LastFormatting(GumboTag tag) const noexcept {
        for (std::size_t i = formatting_.size(); i-- > 0;) {
            if (formatting_[i].marker) break;
            if (formatting_[i].tag == tag) return i;
        }
        return std::nullopt;
    }

    // The adoption agency: false when the end tag is to be handled as any
    // other end tag.
    bool AdoptionAgency(GumboTag tag) {
        for (int round = 0; round < 8; ++round) {
            const auto entry = LastFormatting(tag);
            if (!entry) return round > 0;
            const std::uint32_t id = formatting_[*entry].id;
            if (!open_[id]) {
                formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(*entry));
                return true;
            }
            const Position position = positionOf_[id];
            if (!InScope(position, ScopeTop())) return true;
            const auto& special = categories_[kSpecial];
            const auto block = std::upper_bound(special.begin(), special.end(), position);
            if (block == special.end()) {
                PopTo(position);
                formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(*entry));
                return true;
            }
            // The element moves to just above the furthest block, as a new
            // element. The parser also drops the other elements between them
            // from the stack; keeping them only makes the estimate deeper.
            Open clone = stack_[static_cast<std::size_t>(position)];
            clone.id = NewId();
            formatting_[*entry].id = clone.id;
            Rearrange(position, *block, clone);
        }
        return true;
    }

    void ClosePInButtonScope() {
        const Position p = TopOf(GUMBO_TAG_P);
        if (InScope(p, ButtonScopeTop())) PopTo(p);
    }

    void GenerateImpliedEndTags(GumboTag except) {
        const TagTable& tags = Tags();
        while (!stack_.empty() && stack_.back().ns == kHtmlNs && stack_.back().tag != except &&
               tags.Has(stack_.back().tag, kImpliedEnd)) {
            PopOpen();
        }
    }

    Position TableInScope() const noexcept {
        const Position table = TopOf(GUMBO_TAG_TABLE);
        return InScope(table, TableScopeTop()) ? table : kNone;
    }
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
    Position EnterTableContext() {
        const Position cell = CellInScope();
        if (cell != kNone) ClearCells(PopTo(cell));
        const Position caption = InTableScope(GUMBO_TAG_CAPTION);
        if (caption != kNone) ClearCells(PopTo(caption));
        return TableInScope();
    }

    void TablePartStartTag(GumboTag tag);
    void HtmlStartTag(GumboTag tag, const Tag& token);
    void SelectStartTag(GumboTag tag, const Tag& token);
    void HtmlEndTag(GumboTag tag, std::string_view name);

    std::size_t maxDepth_;
    std::size_t reopenLimit_;
    std::size_t deepest_ = 2;
    std::size_t reopened_ = 0;
    bool reopensTooOften_ = false;
    bool framesetSeen_ = false;
    // What the open templates hold, decided by their first start tag.
    enum class Content : std::uint8_t { Undecided, Body, Table, Columns };
    struct Template {
        Position position;
        Content content;
    };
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

GumboTag Model::StartTag(const Tag& token) {
    const GumboTag tag =
        gumbo_tagn_enum(token.name.data(), static_cast<unsigned int>(token.name.size()));
    DecideTemplate(tag);
    if (InTemplateColumns()) {
        if (tag == GUMBO_TAG_COL) NoteDepth(stack_.size() + 3);
        if (tag == GUMBO_TAG_TEMPLATE) HtmlStartTag(tag, token);
        return GUMBO_TAG_UNKNOWN;  // anything else is ignored
    }
    if (ReadsAsForeign(tag, token.name)) {
        const bool breaksOut =
            Tags().Has(tag, kBreaksOut) || (tag == GUMBO_TAG_FONT && token.fontBreaksOut);
        if (!breaksOut) {
            Push(tag, stack_.back().ns, token.name, token.attributes, token.htmlEncoding);
            if (token.selfClosing) PopOpen();
            return GUMBO_TAG_UNKNOWN;
        }
        while (InForeignContent()) PopOpen();
    }
    if (InSelect()) {
        // A script in a select still holds raw text.
        if (tag == GUMBO_TAG_SCRIPT) {
            NoteDepth(stack_.size() + 3);
            return tag;
        }
        SelectStartTag(tag, token);
        return InSelect() || !Tags().Has(tag, kRawText) ? GUMBO_TAG_UNKNOWN : tag;
    }
    HtmlStartTag(tag, token);
    return Tags().Has(tag, kRawText) || tag == GUMBO_TAG_PLAINTEXT ? tag : GUMBO_TAG_UNKNOWN;
}

void Model::SelectStartTag(GumboTag tag, const Tag& token) {
    switch (tag) {
        case GUMBO_TAG_OPTION:
            if (CurrentIs(GUMBO_TAG_OPTION)) PopOpen();
            Push(tag, kHtmlNs, token.name);
            return;
        case GUMBO_TAG_OPTGROUP:
            if (CurrentIs(GUMBO_TAG_OPTION)) PopOpen();
            if (CurrentIs(GUMBO_TAG_OPTGROUP)) PopOpen();
            Push(tag, kHtmlNs, token.name);
            return;
        case GUMBO_TAG_SELECT:
            PopTo(TopOf(GUMBO_TAG_SELECT));
            return;
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_KEYGEN:
        case GUMBO_TAG_TEXTAREA:
            // Ends the select; the tag then counts as if outside it.
            PopTo(TopOf(GUMBO_TAG_SELECT));
            HtmlStartTag(tag, token);
            return;
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            // Table parts end a select within a table; elsewhere they are
            // ignored.
            if (!SelectInTable()) return;
            PopTo(TopOf(GUMBO_TAG_SELECT));
            HtmlStartTag(tag, token);
            return;
        case GUMBO_TAG_TEMPLATE:
            PushTemplate();
            return;
        default:
            return;  // ignored, scripts included (they hold raw text only)
    }
}

void Model::TablePartStartTag(GumboTag tag) {
    Position table = EnterTableContext();
    if (table == kNone) {
        // Ignored outside a table, but a template takes table parts as a
        // table does (or with fewer parts around them).
        if (templates_.empty() || templates_.back().content == Content::Body ||
            templates_.back().position != Top(kNotTablePart)) {
            return;
        }
        table = templates_.back().position;
    }
    switch (tag) {
        case GUMBO_TAG_CAPTION:
            PopTo(table + 1);
            Push(tag, kHtmlNs, {});
            InsertMarker();
            return;
        case GUMBO_TAG_COLGROUP:
            PopTo(table + 1);
            Push(tag, kHtmlNs, {});
            return;
        case GUMBO_TAG_COL:
            PopTo(table + 1);
            if (!InTemplateColumns())
                Push(GUMBO_TAG_COLGROUP, kHtmlNs, {});  // opened by the parser
            NoteDepth(stack_.size() + 3);
            return;
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
            PopTo(table + 1);
            Push(tag, kHtmlNs, {});
            return;
        default:
            break;
    }
    // tr, td or th: a row within a body section.
    const Position row = InTableScope(GUMBO_TAG_TR);
    const Position section = SectionInScope();
    if (tag != GUMBO_TAG_TR && row != kNone) {
        PopTo(row + 1);
    } else {
        if (section != kNone) {
            PopTo(section + 1);
        } else {
            PopTo(table + 1);
            Push(GUMBO_TAG_TBODY, kHtmlNs, {});
        }
        Push(GUMBO_TAG_TR, kHtmlNs, {});
    }
    if (tag != GUMBO_TAG_TR) {
        Push(tag, kHtmlNs, {});
        InsertMarker();
    }
}

void Model::HtmlStartTag(GumboTag tag, const Tag& token) {
    const TagTable& tags = Tags();
    switch (tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BODY:
            return;
        case GUMBO_TAG_FRAMESET:
            // The parser may replace the body by framesets and then nest
            // nothing but framesets; the scanner counts those apart.
            framesetSeen_ = true;
            return;
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            TablePartStartTag(tag);
            return;
        case GUMBO_TAG_TABLE: {
            // Within a table but outside its cells, a table ends the one open.
            const Position table = TableInScope();
            if (table != kNone && CellInScope() < table &&
                InTableScope(GUMBO_TAG_CAPTION) < table) {
                PopTo(table);
            }
            Push(tag, kHtmlNs, token.name);
            return;
        }
        case GUMBO_TAG_LI:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DT: {
            const Position item = tag == GUMBO_TAG_LI
                                      ? TopOf(GUMBO_TAG_LI)
                                      : std::max(TopOf(GUMBO_TAG_DD), TopOf(GUMBO_TAG_DT));
            if (item != kNone && item == Top(kListItemBorder)) PopTo(item);
            ClosePInButtonScope();
            Push(tag, kHtmlNs, token.name);
            return;
        }
        case GUMBO_TAG_BUTTON: {
            const Position button = TopOf(GUMBO_TAG_BUTTON);
            if (InScope(button, ScopeTop())) PopTo(button);
            Reconstruct();
            Push(tag, kHtmlNs, token.name);
            return;
        }
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_OPTGROUP:
            if (CurrentIs(GUMBO_TAG_OPTION)) PopOpen();
            Reconstruct();
            Push(tag, kHtmlNs, token.name);
            return;
        case GUMBO_TAG_RB:
        case GUMBO_TAG_RTC:
        case GUMBO_TAG_RP:
        case GUMBO_TAG_RT:
            if (InScope(TopOf(GUMBO_TAG_RUBY), ScopeTop())) {
                GenerateImpliedEndTags(tag == GUMBO_TAG_RP || tag == GUMBO_TAG_RT ? GUMBO_TAG_RTC
                                                                                  : GUMBO_TAG_LAST);
            }
            Push(tag, kHtmlNs, token.name);
            return;
        case GUMBO_TAG_A:
            if (const auto entry = LastFormatting(GUMBO_TAG_A)) {
                const std::uint32_t id = formatting_[*entry].id;
                AdoptionAgency(GUMBO_TAG_A);
                // Whatever is left of the old link is closed.
                for (std::size_t i = formatting_.size(); i-- > 0;) {
                    if (!formatting_[i].marker && formatting_[i].id == id) {
                        formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(i));
                        break;
                    }
                }
                if (open_[id]) RemoveAt(positionOf_[id]);
            }
            break;
        case GUMBO_TAG_NOBR:
            if (InScope(TopOf(GUMBO_TAG_NOBR), ScopeTop())) {
                Reconstruct();
                AdoptionAgency(GUMBO_TAG_NOBR);
            }
            break;
        case GUMBO_TAG_MATH:
        case GUMBO_TAG_SVG:
            Reconstruct();
            Push(tag, tag == GUMBO_TAG_SVG ? kSvgNs : kMathNs, token.name);
            if (token.selfClosing) PopOpen();
            return;
        case GUMBO_TAG_TEMPLATE:
            PushTemplate();
            return;
        default:
            break;
    }
    if (tags.Has(tag, kClosesP)) ClosePInButtonScope();
    if (tags.Has(tag, kHeadingTag) && !stack_.empty() && stack_.back().ns == kHtmlNs &&
        tags.Has(stack_.back().tag, kHeadingTag)) {
        PopOpen();
    }
    if (tag == GUMBO_TAG_XMP) ClosePInButtonScope();
    if (!tags.Has(tag, kNoReconstruct)) Reconstruct();
    // Void elements and raw text (whose end tag the scan passes over) leave
    // nothing open.
    if (tags.Has(tag, kVoid) || tags.Has(tag, kRawText)) {
        // An isindex becomes a form holding a label holding an input.
        NoteDepth(stack_.size() + (tag == GUMBO_TAG_ISINDEX ? 5 : 3));
        return;
    }
    if (tags.Has(tag, kFormatting)) {
        PushFormatting(tag, token.name, token.attributes);
        return;
    }
    Push(tag, kHtmlNs, token.name);
    if (tags.Has(tag, kMarker)) InsertMarker();
}

void Model::EndTag(std::string_view name) {
    const GumboTag tag = gumbo_tagn_enum(name.data(), static_cast<unsigned int>(name.size()));
    if (InTemplateColumns()) {
        if (tag == GUMBO_TAG_TEMPLATE) HtmlEndTag(tag, name);
        return;
    }
    if (InForeignElement()) {
        // A foreign element of that name above every HTML element closes.
        const std::vector<Position>* svg = PositionsOf(tag, kSvgNs, name);
        const std::vector<Position>* math = PositionsOf(tag, kMathNs, name);
        const Position element =
            std::max(svg->empty() ? kNone : svg->back(), math->empty() ? kNone : math->back());
        if (element != kNone && element > Top(kHtmlElement)) {
            PopTo(element);
            return;
        }
    }
    if (InSelect()) {
        switch (tag) {
            case GUMBO_TAG_OPTION:
                if (CurrentIs(GUMBO_TAG_OPTION)) PopOpen();
                return;
            case GUMBO_TAG_OPTGROUP:
                if (CurrentIs(GUMBO_TAG_OPTION) && stack_.size() >= 2 &&
                    stack_[stack_.size() - 2].ns == kHtmlNs &&
                    stack_[stack_.size() - 2].tag == GUMBO_TAG_OPTGROUP) {
                    PopOpen();
                }
                if (CurrentIs(GUMBO_TAG_OPTGROUP)) PopOpen();
                return;
            case GUMBO_TAG_SELECT:
                PopTo(TopOf(GUMBO_TAG_SELECT));
                return;
            case GUMBO_TAG_CAPTION:
            case GUMBO_TAG_TABLE:
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_TFOOT:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TR:
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                if (!SelectInTable() || InTableScope(tag) == kNone) return;
                PopTo(TopOf(GUMBO_TAG_SELECT));
                HtmlEndTag(tag, name);
                return;
            case GUMBO_TAG_TEMPLATE:
                break;
            default:
                return;  // ignored
        }
    }
    HtmlEndTag(tag, name);
}

void Model::HtmlEndTag(GumboTag tag, std::string_view name) {
    const TagTable& tags = Tags();
    switch (tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_HEAD:
            return;
        case GUMBO_TAG_P: {
            const Position p = TopOf(GUMBO_TAG_P);
            if (InScope(p, ButtonScopeTop())) {
                PopTo(p);
            } else {
                NoteDepth(stack_.size() + 3);  // the parser adds an empty p
            }
            return;
        }
        case GUMBO_TAG_LI: {
            const Position li = TopOf(GUMBO_TAG_LI);
            if (InScope(li, ListScopeTop())) PopTo(li);
            return;
        }
        case GUMBO_TAG_BR:  // read as a br start tag
            Reconstruct();
            NoteDepth(stack_.size() + 3);
            return;
        case GUMBO_TAG_FORM: {
            const Position form = TopOf(GUMBO_TAG_FORM);
            if (InScope(form, ScopeTop())) RemoveAt(form);
            return;
        }
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_CAPTION: {
            const Position element = InTableScope(tag);
            if (element != kNone) ClearCells(PopTo(element));
            return;
        }
        case GUMBO_TAG_TEMPLATE: {
            const Position element = TopOf(GUMBO_TAG_TEMPLATE);
            if (element != kNone) {
                PopTo(element);
                ClearToLastMarker();
            }
            return;
        }
        default:
            break;
    }
    if (tags.Has(tag, kHeadingTag)) {
        const Position heading = Top(kHeading);
        if (InScope(heading, ScopeTop())) PopTo(heading);
        return;
    }
    if (tags.Has(tag, kFormatting) && AdoptionAgency(tag)) return;
    if (tags.Has(tag, kMarker)) {
        const Position element = TopOf(tag);
        if (InScope(element, ScopeTop())) {
            PopTo(element);
            ClearToLastMarker();
        }
        return;
    }
    if (tags.Has(tag, kBlockEnd)) {
        const Position element = TopOf(tag);
        if (InScope(element, ScopeTop())) PopTo(element);
        return;
    }
    // Any other end tag closes the nearest element of its name, unless a
    // special element is open above that.
    std::vector<Position>* positions = PositionsOf(tag, kHtmlNs, name);
    if (!positions->empty() && positions->back() >= Top(kSpecial)) PopTo(positions->back());
}

// Reads the markup as the HTML tokenizer does, as far as tags, comments
// and raw text go.
class Scanner {
  public:
    Scanner(std::string_view html, Model& model) : html_(html), model_(model) {}

    void Run() {
        while (pos_ < html_.size() && !model_.Stopped()) {
            const std::size_t open = html_.find('<', pos_);
            if (open != pos_) model_.Text();
            if (open == std::string_view::npos) return;
            pos_ = open;
            if (!Markup()) return;
        }
    }

  private:
    char At(std::size_t i) const noexcept { return i < html_.size() ? html_[i] : '\0'; }

    bool StartsWith(std::size_t i, std::string_view text) const noexcept {
        return html_.substr(i).starts_with(text);
    }

    // Skips to just after the next `close`; false at the end of the text.
    bool SkipPast(std::string_view close) {
        const std::size_t end = html_.find(close, pos_);
        if (end == std::string_view::npos) return false;
        pos_ = end + close.size();
        return true;
    }

    // One construct that begins with "<" at pos_; false when the rest of the
    // text holds no further markup.
    bool Markup() {
        const char next = At(pos_ + 1);
        if (IsAsciiAlpha(next)) return StartTagToken();
        if (next == '/') {
            if (IsAsciiAlpha(At(pos_ + 2))) return EndTagToken();
            if (At(pos_ + 2) == '>') {
                pos_ += 3;
                return true;
            }
            return SkipPast(">");  // a bogus comment
        }
        if (next == '!') {
            if (StartsWith(pos_, "<!--")) return Comment();
            if (model_.InForeignElement() && StartsWith(pos_, "<![CDATA[")) {
                return SkipPast("]]>");
            }
            return SkipPast(">");  // doctype or a bogus comment
        }
        if (next == '?') return SkipPast(">");
        model_.Text();  // a lone "<"
        ++pos_;
        return true;
    }

    bool Comment() {
        std::size_t i = pos_ + 4;
        if (At(i) == '>') {
            pos_ = i + 1;
            return true;
        }
        if (At(i) == '-' && At(i + 1) == '>') {
            pos_ = i + 2;
            return true;
        }
        for (;;) {
            const std::size_t dashes = html_.find("--", i);
            if (dashes == std::string_view::npos) return false;
            if (At(dashes + 2) == '>') {
                pos_ = dashes + 3;
                return true;
            }
            if (At(dashes + 2) == '!' && At(dashes + 3) == '>') {
                pos_ = dashes + 4;
                return true;
            }
            i = dashes + 1;
        }
    }

    std::string_view Name(std::size_t& i) const noexcept {
        const std::size_t start = i;
        while (i < html_.size() && !IsSpace(html_[i]) && html_[i] != '/' && html_[i] != '>') ++i;
        return html_.substr(start, i - start);
    }

    // Reads the attributes up to and including the closing ">"; false when
    // the text ends inside the tag, which the tokenizer then drops.
    bool Attributes(std::size_t& i, Tag& tag) const {
        const std::size_t start = i;
        for (;;) {
            while (i < html_.size() && IsSpace(html_[i])) ++i;
            if (i >= html_.size()) return false;
            if (html_[i] == '>') break;
            if (html_[i] == '/') {
                ++i;
                if (At(i) == '>') {
                    tag.selfClosing = true;
                    break;
                }
                continue;
            }
            const std::size_t nameStart = i++;
            while (i < html_.size() && !IsSpace(html_[i]) && html_[i] != '/' && html_[i] != '>' &&
                   html_[i] != '=') {
                ++i;
            }
            const std::string_view name = html_.substr(nameStart, i - nameStart);
            if (base::AsciiEqualsIgnoreCase(name, "color") ||
                base::AsciiEqualsIgnoreCase(name, "face") ||
                base::AsciiEqualsIgnoreCase(name, "size")) {
                tag.fontBreaksOut = true;
            }
            while (i < html_.size() && IsSpace(html_[i])) ++i;
            if (At(i) != '=') continue;
            ++i;
            while (i < html_.size() && IsSpace(html_[i])) ++i;
            std::size_t valueStart = i;
            std::size_t valueEnd = i;
            if (At(i) == '"' || At(i) == '\'') {
                const std::size_t close = html_.find(html_[i], i + 1);
                if (close == std::string_view::npos) return false;
                valueStart = i + 1;
                valueEnd = close;
                i = close + 1;
            } else {
                while (i < html_.size() && !IsSpace(html_[i]) && html_[i] != '>') ++i;
                valueEnd = i;
            }
            if (base::AsciiEqualsIgnoreCase(name, "encoding")) {
                const std::string_view value = html_.substr(valueStart, valueEnd - valueStart);
                tag.htmlEncoding = base::AsciiEqualsIgnoreCase(value, "text/html") ||
                                   base::AsciiEqualsIgnoreCase(value, "application/xhtml+xml");
            }
        }
        tag.attributes = html_.substr(start, i - start);
        ++i;  // the ">"
        return true;
    }

    bool StartTagToken() {
        std::size_t i = pos_ + 1;
        Tag tag;
        tag.name = Name(i);
        if (!Attributes(i, tag)) return false;
        pos_ = i;
        const GumboTag raw = model_.StartTag(tag);
        if (model_.TakeFramesetSeen() && !framesetsCounted_) CountFramesets();
        if (raw == GUMBO_TAG_PLAINTEXT) {
            // The rest is text of the plaintext element.
            if (pos_ < html_.size()) model_.Text();
            return false;
        }
        if (raw == GUMBO_TAG_SCRIPT) return SkipScript();
        if (raw != GUMBO_TAG_UNKNOWN) return SkipRawText(tag.name);
        return true;
    }

    bool EndTagToken() {
        std::size_t i = pos_ + 2;
        Tag tag;
        tag.name = Name(i);
        if (!Attributes(i, tag)) return false;
        pos_ = i;
        model_.EndTag(tag.name);
        return true;
    }

    // Whether a "script" tag name that ends there begins at i.
    bool ScriptNameAt(std::size_t i) const noexcept {
        const char after = At(i + 6);
        return base::AsciiEqualsIgnoreCase(html_.substr(i, 6), "script") &&
               (IsSpace(after) || after == '/' || after == '>');
    }

    // Passes over a script's text up to its end tag, through the escaped
    // states that "<!--" and a "<script>" within it begin.
    bool SkipScript() {
        enum { kData, kEscaped, kDoubleEscaped } state = kData;
        for (std::size_t i = pos_; i < html_.size(); ++i) {
            if (html_[i] == '-') {
                if (state != kData && StartsWith(i, "-->")) state = kData;
                continue;
            }
            if (html_[i] != '<') continue;
            if (state == kData && StartsWith(i, "<!--")) {
                state = kEscaped;
                ++i;  // the dashes may also end it: "<!-->"
            } else if (At(i + 1) == '/' && ScriptNameAt(i + 2)) {
                if (state != kDoubleEscaped) {
                    pos_ = i;
                    return true;
                }
                state = kEscaped;
            } else if (state == kEscaped && ScriptNameAt(i + 1)) {
                state = kDoubleEscaped;
            }
        }
        return false;
    }

    // Passes over the text of a style, textarea and the like, up to
    // its end tag, which the next round reads.
    bool SkipRawText(std::string_view name) {
        for (std::size_t i = pos_;;) {
            const std::size_t close = html_.find("</", i);
            if (close == std::string_view::npos) return false;
            const std::size_t after = close + 2 + name.size();
            if (base::AsciiEqualsIgnoreCase(html_.substr(close + 2, name.size()), name) &&
                (IsSpace(At(after)) || At(after) == '/' || At(after) == '>')) {
                pos_ = close;
                return true;
            }
            i = close + 2;
        }
    }

    // Framesets nest only in each other, whatever else the text holds; each
    // frameset start tag from here on may add a level.
    void CountFramesets() {
        framesetsCounted_ = true;
        std::size_t framesets = 1;
        for (std::size_t i = html_.find('<', pos_); i != std::string_view::npos;
             i = html_.find('<', i + 1)) {
            if (base::AsciiEqualsIgnoreCase(html_.substr(i + 1, 8), "frameset")) ++framesets;
        }
        model_.NoteDepth(2 + framesets);  // html, the framesets and a frame
    }

    std::string_view html_;
    Model& model_;
    std::size_t pos_ = 0;
    bool framesetsCounted_ = false;
};

}  // namespace

HtmlNesting::Estimate HtmlNesting::Measure(std::string_view html, std::size_t maxDepth) {
    Model model(maxDepth, kReopenAllowance + html.size() / kBytesPerReopen);
    Scanner(html, model).Run();
    return Estimate{model.Deepest(), model.ReopensTooOften()};
}

void HtmlNesting::Check(std::string_view html, std::size_t maxDepth) {
    const Estimate estimate = Measure(html, maxDepth);
    if (estimate.depth > maxDepth) {
        throw HtmlNestingError("The HTML page nests elements more than " +
                               base::FormatInteger(static_cast<long long>(maxDepth)) + " deep.");
    }
    if (estimate.reopensTooOften) {
        throw HtmlNestingError("The HTML page reopens its unclosed formatting elements too often.");
    }
}

}  // namespace qv::platform::selectors
