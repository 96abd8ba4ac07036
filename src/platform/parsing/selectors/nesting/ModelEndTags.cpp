#include "platform/parsing/selectors/nesting/Model.h"

namespace qv::platform::selectors::nesting {

void Model::EndTag(const Tag& token) {
    const std::string_view name = token.name;
    const GumboTag tag = gumbo_tagn_enum(name.data(), static_cast<unsigned int>(name.size()));
    ReadAttributes(token);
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
        Walk(std::max(element, Top(kHtmlElement)));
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
                Walk(TopOf(GUMBO_TAG_SELECT));
                CloseSelect();
                return;
            case GUMBO_TAG_TEMPLATE:
                break;
            default:
                // Table parts end a select within a table; other end tags
                // are ignored.
                Walk(TableScopeTop());
                if (!Tags().Has(tag, kTableStructure) || !SelectInTable() ||
                    InTableScope(tag) == kNone) {
                    return;
                }
                CloseSelect();
        }
    }
    HtmlEndTag(tag, name);
}

void Model::HtmlEndTag(GumboTag tag, std::string_view name) {
    const TagTable& tags = Tags();
    if (tags.Has(tag, kTableStructure)) {
        const Position element = InTableScope(tag);
        Walk(std::max(element, TableScopeTop()));
        if (element != kNone) ClearCells(PopTo(element));
        // A closed table makes the parser find its mode again.
        if (tag == GUMBO_TAG_TABLE) ResetWork();
        return;
    }
    switch (tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_BODY:
            WalkAll();
            WalkAll();
            return;
        case GUMBO_TAG_HEAD:
            return;
        case GUMBO_TAG_P: {
            const Position p = TopOf(GUMBO_TAG_P);
            ScopeWalk(p, ButtonScopeTop());
            if (InScope(p, ButtonScopeTop())) {
                PopTo(p);
            } else {
                NoteDepth(stack_.size() + 3);  // the parser adds an empty p
                NewNode(0, 0);
            }
            return;
        }
        case GUMBO_TAG_LI: {
            const Position li = TopOf(GUMBO_TAG_LI);
            ScopeWalk(li, ListScopeTop());
            if (InScope(li, ListScopeTop())) PopTo(li);
            return;
        }
        case GUMBO_TAG_BR:  // read as a br start tag
            Reconstruct();
            NoteDepth(stack_.size() + 3);
            NewNode(0, 0);
            return;
        case GUMBO_TAG_FORM: {
            const Position form = TopOf(GUMBO_TAG_FORM);
            WalkAll();
            WalkAll();
            if (InScope(form, ScopeTop())) RemoveAt(form);
            return;
        }
        case GUMBO_TAG_TEMPLATE: {
            const Position element = TopOf(GUMBO_TAG_TEMPLATE);
            WalkAll();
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
        ScopeWalk(heading, ScopeTop());
        if (InScope(heading, ScopeTop())) PopTo(heading);
        return;
    }
    if (tags.Has(tag, kFormatting)) {
        // Without such an element in its list, the parser ignores the end
        // tag (or closes the current node, when that is of its name and in
        // no list: left open here, the deeper guess).
        AdoptionAgency(tag);
        return;
    }
    if (tags.Has(tag, kMarker)) {
        const Position element = TopOf(tag);
        ScopeWalk(element, ScopeTop());
        if (InScope(element, ScopeTop())) {
            PopTo(element);
            ClearToLastMarker();
        }
        return;
    }
    if (tags.Has(tag, kBlockEnd)) {
        const Position element = TopOf(tag);
        ScopeWalk(element, ScopeTop());
        if (InScope(element, ScopeTop())) PopTo(element);
        return;
    }
    // Any other end tag closes the nearest element of its name, unless a
    // special element is open above that.
    std::vector<Position>* positions = PositionsOf(tag, kHtmlNs, name);
    Walk(std::max(positions->empty() ? kNone : positions->back(), Top(kSpecial)), kEndTagStepWork);
    if (!positions->empty() && positions->back() >= Top(kSpecial)) PopTo(positions->back());
}

}  // namespace qv::platform::selectors::nesting
