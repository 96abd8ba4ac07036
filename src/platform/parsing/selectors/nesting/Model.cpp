/*
 * Keeps a lightweight model of an HTML parser's stack of open elements, recording for each entry
 * its tag, namespace and a bitmask of categories. PushOpen and PopOpen keep several index stacks
 * in step with stack_: one per category in categories_, and one per tag or foreign name reached
 * through PositionsOf, so the nearest open element of a kind is the back of its stack. Elements
 * pushed with PushTracked get an id whose open state can still be queried after they are popped.
 * templates_ holds the open template elements and the kind of content each has been decided to
 * hold.
 */
#include "platform/parsing/selectors/nesting/Model.h"

#include "base/Text.h"

namespace qv::platform::selectors::nesting {

bool Model::ReadsAsForeign(GumboTag tag, std::string_view name) const noexcept {
    // Decides whether a tag is read as foreign content, by the current node: never when the stack
    // is empty or the current node is HTML, and also not for svg directly under MathML
    // annotation-xml. Otherwise a non-integration point gives true, and an integration point gives
    // true only for mglyph or malignmark at a MathML text point.
    if (stack_.empty() || stack_.back().ns == kHtmlNs) return false;
    const Open& top = stack_.back();
    if (top.ns == kMathNs && top.tag == GUMBO_TAG_ANNOTATION_XML && tag == GUMBO_TAG_SVG) {
        return false;
    }
    if (!top.integration) return true;
    return IsMathTextPoint(top.tag, top.ns) && (base::AsciiEqualsIgnoreCase(name, "mglyph") ||
                                                base::AsciiEqualsIgnoreCase(name, "malignmark"));
}

void Model::Text(std::size_t length) {
    TextNode(length);
    FosterWork();
    // Inside foreign content, a select or a template holding columns, the text counts only as a
    // node and as foster work; elsewhere work_ also grows by length times ReconstructCheckWork().
    if (InForeignContent() || InSelect() || InTemplateColumns()) return;
    Reconstruct();
    work_ += length * ReconstructCheckWork();
}

std::vector<Model::Position>* Model::PositionsOf(GumboTag tag, Namespace ns,
                                                 std::string_view name) {
    // The parser takes every HTML element of an unknown name for one
    // kind: an unknown end tag closes the nearest of them. Foreign
    // elements go by their names.
    if (tag != GUMBO_TAG_UNKNOWN || ns == kHtmlNs) return &byTag_[tag + ns * kTags];
    std::string key(1, static_cast<char>('0' + ns));
    key += base::AsciiToLower(name);
    return &byName_[std::move(key)];
}

// One bit per Category. Foreign elements always get kNotOption and kNotTablePart, and border
// elements also get special, scope and list-item border. HTML special elements other than address,
// div and p also get kListItemBorder.
std::uint16_t Model::CategoriesOf(GumboTag tag, Namespace ns) const noexcept {
    const TagTable& tags = Tags();
    std::uint16_t result = 0;
    auto add = [&result](Category category) { result |= 1u << category; };
    switch (tag) {
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_HTML:
            add(kDecidesMode);
            break;
        default:
            break;
    }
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
    if (!tags.Has(tag, kTablePart)) add(kNotTablePart);
    return result;
}

// Untracked push: NewNode counts the node, and the entry gets no id, so kUntracked is returned.
std::uint32_t Model::Push(GumboTag tag, Namespace ns, std::string_view name, bool htmlEncoding) {
    NewNode(0, 0);
    PushOpen(Open{tag, ns, IsIntegrationPoint(tag, ns, htmlEncoding), CategoriesOf(tag, ns),
                  kUntracked, PositionsOf(tag, ns, name)});
    return kUntracked;
}

// Tracked elements are always HTML and never integration points; the returned id indexes open_ and
// positionOf_.
std::uint32_t Model::PushTracked(GumboTag tag, std::string_view name) {
    NewNode(0, 0);
    const auto id = NewId();
    PushOpen(
        Open{tag, kHtmlNs, false, CategoriesOf(tag, kHtmlNs), id, PositionsOf(tag, kHtmlNs, name)});
    return id;
}

std::uint32_t Model::NewId() {
    // Ids are handed out in order and never reused, so open_ and positionOf_ grow by one per
    // tracked push.
    const auto id = static_cast<std::uint32_t>(open_.size());
    open_.push_back(false);
    positionOf_.push_back(kNone);
    return id;
}

void Model::PushOpen(const Open& element) {
    // The new element's index on stack_; every category stack and the per-name stack record this
    // same value, so their backs always point to the nearest matching element.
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

Model::Open Model::PopOpen() {
    // Undoes PushOpen in reverse order; popping the back of each index stack is correct because
    // pushes and pops are strictly last-in, first-out.
    const Open element = stack_.back();
    stack_.pop_back();
    for (std::size_t c = 0; c < kCategories; ++c) {
        if ((element.categories & (1u << c)) != 0) categories_[c].pop_back();
    }
    element.positions->pop_back();
    // A tracked id keeps its last positionOf_ entry after it is closed; only open_ changes.
    if (element.id != kUntracked) open_[element.id] = false;
    // The template was recorded at its own stack index, so it leaves templates_ exactly when it is
    // the element just popped.
    if (!templates_.empty() && templates_.back().position == static_cast<Position>(stack_.size())) {
        templates_.pop_back();
    }
    return element;
}

// Pops until the stack has position entries, so the element at position is popped too. Returns how
// many td, th and caption elements were popped, e.g. popping td then tr returns 1.
int Model::PopTo(Position position) {
    int cells = 0;
    while (static_cast<Position>(stack_.size()) > position) {
        const GumboTag tag = PopOpen().tag;
        if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH || tag == GUMBO_TAG_CAPTION) ++cells;
    }
    return cells;
}

// Takes out the element at position and pushes back everything above it in order, optionally
// adding clone right after the element that sat at above. Example with elements A, B, C at 3, 4,
// 5, position 3 and above 4: scratch_ is C, B, A and top is 5; B is pushed, then clone, then C,
// giving B, clone, C at 3, 4, 5.
void Model::Rearrange(Position position, Position above, const std::optional<Open>& clone) {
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

bool Model::SelectInTable() const noexcept {
    // True when the nearest table-scope element is a table, or is the innermost template whose
    // content was decided as Table.
    const Position border = TableScopeTop();
    if (border == kNone) return false;
    if (stack_[static_cast<std::size_t>(border)].tag == GUMBO_TAG_TABLE) return true;
    return !templates_.empty() && templates_.back().position == border &&
           templates_.back().content == Content::Table;
}

void Model::DecideTemplate(GumboTag tag) {
    // Only the first decisive tag inside the current, undecided template fixes its content: the
    // head-type tags listed below leave it undecided, col selects Columns, table parts select
    // Table, and anything else selects Body.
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
        default:
            templates_.back().content =
                Tags().Has(tag, kTablePart) ? Content::Table : Content::Body;
    }
}

void Model::PushTemplate() {
    // The position is recorded before the push, so it equals the template's own index, which
    // PopOpen compares against.
    templates_.push_back(Template{static_cast<Position>(stack_.size()), Content::Undecided});
    Push(GUMBO_TAG_TEMPLATE, kHtmlNs, {});
    InsertMarker();
}

void Model::ClosePInButtonScope() {
    const Position p = TopOf(GUMBO_TAG_P);
    // Pops through the nearest p only when it is in button scope.
    ScopeWalk(p, ButtonScopeTop());
    if (InScope(p, ButtonScopeTop())) PopTo(p);
}

void Model::GenerateImpliedEndTags(GumboTag except) {
    const TagTable& tags = Tags();
    // Stops at the first foreign element, at the except tag, or at a tag without implied end tags.
    while (!stack_.empty() && stack_.back().ns == kHtmlNs && stack_.back().tag != except &&
           tags.Has(stack_.back().tag, kImpliedEnd)) {
        PopOpen();
    }
}

Model::Position Model::EnterTableContext() {
    // Closes an open cell and then an open caption, clearing the counted cells each time, and
    // returns the position of the table in table scope.
    Walk(TableScopeTop());
    Walk(TableScopeTop());
    const Position cell = CellInScope();
    if (cell != kNone) ClearCells(PopTo(cell));
    const Position caption = InTableScope(GUMBO_TAG_CAPTION);
    if (caption != kNone) ClearCells(PopTo(caption));
    return InTableScope(GUMBO_TAG_TABLE);
}
}  // namespace qv::platform::selectors::nesting
