#include "platform/parsing/selectors/nesting/Model.h"

namespace qv::platform::selectors::nesting {

GumboTag Model::StartTag(const Tag& token) {
    const GumboTag tag =
        gumbo_tagn_enum(token.name.data(), static_cast<unsigned int>(token.name.size()));
    ReadAttributes(token);
    treeBytes_ += token.attributeCount * kAttributeBytes + token.attributes.size();
    DecideTemplate(tag);
    if (InTemplateColumns()) {
        if (tag == GUMBO_TAG_COL) {
            NoteDepth(stack_.size() + 3);
            NewNode(0, 0);
        }
        if (tag == GUMBO_TAG_TEMPLATE) HtmlStartTag(tag, token);
        return GUMBO_TAG_UNKNOWN;  // anything else is ignored
    }
    if (ReadsAsForeign(tag, token.name)) {
        const bool breaksOut =
            Tags().Has(tag, kBreaksOut) || (tag == GUMBO_TAG_FONT && token.fontBreaksOut);
        if (!breaksOut) {
            Push(tag, stack_.back().ns, token.name, token.htmlEncoding);
            if (token.selfClosing) PopOpen();
            return GUMBO_TAG_UNKNOWN;
        }
        while (InForeignContent()) PopOpen();
    }
    if (InSelect()) {
        // A script in a select still holds raw text.
        if (tag == GUMBO_TAG_SCRIPT) {
            NoteDepth(stack_.size() + 3);
            NewNode(0, 0);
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
            CloseSelect();
            return;
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_KEYGEN:
        case GUMBO_TAG_TEXTAREA:
            // Ends the select; the tag then counts as if outside it.
            CloseSelect();
            HtmlStartTag(tag, token);
            return;
        case GUMBO_TAG_TEMPLATE:
            PushTemplate();
            return;
        default:
            // Table parts end a select within a table; other start tags are
            // ignored, scripts included (they hold raw text only).
            if (!Tags().Has(tag, kTableStructure) || !SelectInTable()) return;
            CloseSelect();
            HtmlStartTag(tag, token);
            return;
    }
}

void Model::TablePartStartTag(GumboTag tag) {
    Walk(TableScopeTop());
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
            NewNode(0, 0);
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
        case GUMBO_TAG_BODY:
            // Their attributes join those of the html or body element, each
            // looked for among those there, after a search of the stack
            // for a template.
            TemplateCheck();
            work_ += kAttributeWork * token.attributeCount * (rootAttributes_ + 1);
            rootAttributes_ += token.attributeCount;
            return;
        case GUMBO_TAG_HEAD:
            return;
        case GUMBO_TAG_FORM:
            TemplateCheck();
            TemplateCheck();
            break;
        case GUMBO_TAG_FRAMESET:
            WalkAll();
            // The parser may replace the body by framesets and then nest
            // nothing but framesets; the scanner counts those apart. It
            // tears the replaced body down one call per level.
            framesetSeen_ = true;
            if (deepest_ > maxReplacedBodyDepth_) replacedBodyTooDeep_ = true;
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
            const Position table = InTableScope(GUMBO_TAG_TABLE);
            if (table != kNone && CellInScope() < table &&
                InTableScope(GUMBO_TAG_CAPTION) < table) {
                PopTo(table);
                ResetWork();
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
            ScopeWalk(item, Top(kListItemBorder));
            if (item != kNone && item == Top(kListItemBorder)) PopTo(item);
            ClosePInButtonScope();
            Push(tag, kHtmlNs, token.name);
            return;
        }
        case GUMBO_TAG_BUTTON: {
            const Position button = TopOf(GUMBO_TAG_BUTTON);
            ScopeWalk(button, ScopeTop());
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
            ScopeWalk(TopOf(GUMBO_TAG_RUBY), ScopeTop());
            if (InScope(TopOf(GUMBO_TAG_RUBY), ScopeTop())) {
                GenerateImpliedEndTags(tag == GUMBO_TAG_RP || tag == GUMBO_TAG_RT ? GUMBO_TAG_RTC
                                                                                  : GUMBO_TAG_LAST);
            }
            Push(tag, kHtmlNs, token.name);
            return;
        case GUMBO_TAG_A:
            // The parser looks for a link back to the last marker.
            work_ += kCompareWork * (formatting_.size() - AfterLastMarker() + 1);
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
            ScopeWalk(TopOf(GUMBO_TAG_NOBR), ScopeTop());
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
        NewNode(0, 0);
        if (tag == GUMBO_TAG_ISINDEX) treeBytes_ += 5 * kNodeBytes;
        return;
    }
    if (tags.Has(tag, kFormatting)) {
        PushFormatting(tag, token);
        return;
    }
    Push(tag, kHtmlNs, token.name);
    if (tags.Has(tag, kMarker)) InsertMarker();
}

}  // namespace qv::platform::selectors::nesting
