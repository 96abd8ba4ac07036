/*
 * Matches parsed selector lists against a gumbo tree in two ways. Select walks the whole document
 * once with DocumentWalk. The walk gives each compound of each complex selector one bit and
 * derives an element's bits from its own compounds and from the rows of its parent and previous
 * siblings. Matches tests a single element with Matcher, which reads each complex selector from
 * right to left through parents and previous siblings. Both share Matcher's simple-selector tests,
 * which cache sibling positions and the document's default language. During a walk, :not() reads
 * the nested selectors' bits for the element being visited, which is why DocumentWalk registers
 * nested selectors before the selectors that contain them.
 */
#include "platform/parsing/selectors/SelectorMatcher.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/Text.h"
#include "platform/parsing/selectors/GumboTree.h"
#include "platform/parsing/selectors/HtmlStates.h"

namespace qv::platform::selectors {

namespace {

// This is the white space for class lists, [~=] and :empty; vertical tab is not included.
bool IsAsciiSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool TextEquals(std::string_view a, std::string_view b, bool ignoreCase) noexcept {
    return ignoreCase ? base::AsciiEqualsIgnoreCase(a, b) : a == b;
}

bool Contains(std::string_view text, std::string_view part, bool ignoreCase) noexcept {
    if (!ignoreCase) return text.find(part) != std::string_view::npos;
    // Each window of part's length is compared in turn; callers never pass an empty part here.
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (base::AsciiEqualsIgnoreCase(text.substr(i, part.size()), part)) return true;
    }
    return false;
}

// Whether a white-space separated list holds the word.
bool ListContains(std::string_view list, std::string_view word, bool ignoreCase) noexcept {
    // Scans word by word: skip spaces, take the run up to the next space, then compare. For
    // example, "  a bb " with word "bb" yields "a", then "bb", then nothing. An empty word never
    // matches, since only non-empty runs are compared.
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && IsAsciiSpace(list[i])) ++i;
        std::size_t end = i;
        while (end < list.size() && !IsAsciiSpace(list[end])) ++end;
        if (end > i && TextEquals(list.substr(i, end - i), word, ignoreCase)) return true;
        i = end;
    }
    return false;
}

// Applies the selector's operator to one attribute value; the caller decides whether case is
// ignored.
bool ValueMatches(const SimpleSelector& selector, std::string_view value, bool ignoreCase) {
    const std::string_view wanted = selector.value;
    switch (selector.op) {
        case AttributeOperator::Exists:
            return true;
        case AttributeOperator::Equals:
            return TextEquals(value, wanted, ignoreCase);
        case AttributeOperator::Includes:
            // A wanted value holding white space can never be one word of the list, so such a
            // selector matches nothing.
            for (char c : wanted) {
                if (IsAsciiSpace(c)) return false;
            }
            return !wanted.empty() && ListContains(value, wanted, ignoreCase);
        case AttributeOperator::DashMatch:
            // With wanted "en", the values "en" and "en-US" match but "english" does not, because
            // the character right after the prefix must be '-'.
            return TextEquals(value, wanted, ignoreCase) ||
                   (value.size() > wanted.size() && value[wanted.size()] == '-' &&
                    TextEquals(value.substr(0, wanted.size()), wanted, ignoreCase));
        case AttributeOperator::Prefix:
            // An empty wanted value makes ^=, $= and *= match nothing.
            return !wanted.empty() && value.size() >= wanted.size() &&
                   TextEquals(value.substr(0, wanted.size()), wanted, ignoreCase);
        case AttributeOperator::Suffix:
            return !wanted.empty() && value.size() >= wanted.size() &&
                   TextEquals(value.substr(value.size() - wanted.size()), wanted, ignoreCase);
        case AttributeOperator::Substring:
            return !wanted.empty() && Contains(value, wanted, ignoreCase);
    }
    return false;
}

// An element's 1-based positions among its element siblings.
// Small, as a page may have a few hundred thousand siblings; gumbo counts
// children in unsigned int.
struct Positions {
    unsigned int index = 0;
    unsigned int fromEnd = 0;
    // Type positions count only siblings with the same namespace and local name, keyed by TypeKey.
    unsigned int typeIndex = 0;
    unsigned int typeFromEnd = 0;
};

// The results of WebKit's and Servo's matching of a complex selector from
// right to left: a failure also says how far back a new attempt must start,
// which keeps descendant and sibling combinators from trying every
// combination of ancestors.
enum class MatchResult {
    Matched,
    // The element failed its compound; the enclosing loop may try its next candidate.
    RetryFromLaterSibling,
    // The left part failed under this candidate. Sibling loops stop and pass this result up, while
    // a descendant loop moves on to the next ancestor.
    RetryFromDescendant,
    // No further candidate can match, so every enclosing loop stops.
    FailedGlobally,
};

class Matcher {
  public:
    explicit Matcher(const GumboNode* document) : document_(document) {}

    bool MatchesAny(const std::vector<ComplexSelector>& list, const GumboNode* element) {
        // known_ is set only inside a document walk, and it answers for the element being visited.
        // It is reached only through :not() on that element.
        if (known_ != nullptr) {
            // Within a walk of the document: the selectors of a :not() were
            // matched against this element already.
            for (const ComplexSelector& complex : list) {
                if (known_(complex)) return true;
            }
            return false;
        }
        for (const ComplexSelector& complex : list) {
            // Each complex selector starts at its rightmost compound, with the element as subject.
            if (MatchFrom(complex, complex.compounds.size() - 1, element) == MatchResult::Matched) {
                return true;
            }
        }
        return false;
    }

    // Answers for the selectors nested in :not(), while a document walk
    // matches them first.
    void UseKnownResults(std::function<bool(const ComplexSelector&)> known) {
        known_ = std::move(known);
    }

    bool MatchesCompound(const CompoundSelector& compound, const GumboNode* element) {
        for (const SimpleSelector& simple : compound.parts) {
            if (!MatchesSimple(simple, element)) return false;
        }
        return true;
    }

  private:
    // Child and Descendant step to the parent element; both sibling combinators step to the
    // previous element sibling.
    static const GumboNode* NextCandidate(const GumboNode* element, Combinator combinator) {
        if (combinator == Combinator::Child || combinator == Combinator::Descendant) {
            return GumboTree::ParentElement(element);
        }
        return GumboTree::PreviousElementSibling(element);
    }

    // Matches compounds[k] on the element, then compounds 0..k-1 leftwards. For "div > p span" on
    // a span, the loop tries each p ancestor. If that p's parent is not a div, the Child step
    // returns RetryFromDescendant and the loop goes on to a higher ancestor. Once the ancestors
    // run out, the result is FailedGlobally, since any higher start has fewer ancestors still.
    MatchResult MatchFrom(const ComplexSelector& complex, std::size_t k, const GumboNode* element) {
        if (!MatchesCompound(complex.compounds[k], element))
            return MatchResult::RetryFromLaterSibling;
        if (k == 0) return MatchResult::Matched;
        const Combinator combinator = complex.combinators[k - 1];
        const bool sibling =
            combinator == Combinator::NextSibling || combinator == Combinator::SubsequentSibling;
        // When the sibling chain runs out, an enclosing descendant loop may still try a higher
        // ancestor. When the ancestor chain runs out, nothing further can succeed.
        const MatchResult notFound =
            sibling ? MatchResult::RetryFromDescendant : MatchResult::FailedGlobally;
        for (const GumboNode* next = NextCandidate(element, combinator); next != nullptr;
             next = NextCandidate(next, combinator)) {
            const MatchResult result = MatchFrom(complex, k - 1, next);
            // A + combinator tries only the adjacent sibling, so whatever that sibling gives is
            // passed up.
            if (result == MatchResult::Matched || result == MatchResult::FailedGlobally ||
                combinator == Combinator::NextSibling) {
                return result;
            }
            // A > combinator tries only the parent. Reporting RetryFromDescendant stops an
            // enclosing sibling loop, whose siblings share that parent, but lets a descendant loop
            // continue.
            if (combinator == Combinator::Child) return MatchResult::RetryFromDescendant;
            // Earlier siblings share the same parent and ancestors, so a failure above them cannot
            // be undone by trying another sibling.
            if (result == MatchResult::RetryFromDescendant &&
                combinator == Combinator::SubsequentSibling) {
                return result;
            }
        }
        return notFound;
    }

    bool MatchesSimple(const SimpleSelector& simple, const GumboNode* element) {
        switch (simple.kind) {
            case SimpleSelector::Kind::Universal:
                // Every element of an HTML document has a namespace.
                return simple.ns != NamespaceConstraint::None;
            case SimpleSelector::Kind::Type:
                return simple.ns != NamespaceConstraint::None && MatchesType(simple, element);
            case SimpleSelector::Kind::Id: {
                const char* id = GumboTree::AttributeValue(element, "id");
                // The id is compared case-sensitively against the whole attribute value.
                return id != nullptr && simple.name == id;
            }
            case SimpleSelector::Kind::Class: {
                const char* classes = GumboTree::AttributeValue(element, "class");
                // Class names are compared case-sensitively, as words of the list.
                return classes != nullptr && ListContains(classes, simple.name, false);
            }
            case SimpleSelector::Kind::Attribute:
                return MatchesAttribute(simple, element);
            case SimpleSelector::Kind::Pseudo:
                return MatchesPseudo(simple, element);
        }
        return false;
    }

    static bool MatchesType(const SimpleSelector& type, const GumboNode* element) {
        const GumboElement& data = element->v.element;
        // Known HTML tags compare by gumbo tag number. An unknown HTML tag matches only a selector
        // whose tag is also unknown and whose lower-case name equals the element's local name.
        if (data.tag_namespace == GUMBO_NAMESPACE_HTML) {
            if (data.tag != GUMBO_TAG_UNKNOWN) return type.tag == static_cast<int>(data.tag);
            return type.tag == static_cast<int>(GUMBO_TAG_UNKNOWN) &&
                   Element(element).LocalName() == type.lowerName;
        }
        // SVG and MathML names keep their case.
        return Element(element).LocalName() == type.name;
    }

    static bool MatchesAttribute(const SimpleSelector& selector, const GumboNode* element) {
        const bool html = element->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
        // HTML elements are compared with the selector's lower-case name, and other elements with
        // the name as written.
        const std::string_view name = html ? selector.lowerName : selector.name;
        const GumboVector& attributes = element->v.element.attributes;
        for (unsigned int i = 0; i < attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
            const bool plain = attribute->attr_namespace == GUMBO_ATTR_NAMESPACE_NONE;
            // Default and None accept only attributes without a namespace; Any also accepts
            // namespaced ones.
            if (!plain && selector.ns != NamespaceConstraint::Any) continue;
            if (name != attribute->name) continue;
            // The i flag forces case to be ignored and the s flag forbids it. Otherwise case is
            // ignored only for un-namespaced attributes of HTML elements whose names HtmlStates
            // lists.
            const bool ignoreCase = selector.valueCase == ValueCase::Insensitive ||
                                    (selector.valueCase == ValueCase::Default && html && plain &&
                                     HtmlStates::HasCaseInsensitiveValue(attribute->name));
            // Attributes of the same name can differ in namespace, and any one that matches is
            // enough.
            if (ValueMatches(selector, attribute->value, ignoreCase)) return true;
        }
        return false;
    }

    bool MatchesPseudo(const SimpleSelector& pseudo, const GumboNode* element) {
        switch (pseudo.pseudo) {
            case PseudoClass::Root:
                // This is the element whose parent is the document node itself.
                return element->parent != nullptr && element->parent->type == GUMBO_NODE_DOCUMENT;
            case PseudoClass::Empty:
                return IsEmpty(element);
            case PseudoClass::FirstChild:
            case PseudoClass::NthChild:
                // For :nth-child(2n+1) at index 5: diff is 4, 4 % 2 is 0 and 4 / 2 is at least 0,
                // so it matches. With nth left at its default 0n+1, only position 1 matches.
                return pseudo.nth.Matches(PositionsOf(element).index);
            case PseudoClass::LastChild:
            case PseudoClass::NthLastChild:
                return pseudo.nth.Matches(PositionsOf(element).fromEnd);
            case PseudoClass::OnlyChild: {
                const Positions& positions = PositionsOf(element);
                return positions.index == 1 && positions.fromEnd == 1;
            }
            case PseudoClass::FirstOfType:
            case PseudoClass::NthOfType:
                return pseudo.nth.Matches(PositionsOf(element).typeIndex);
            case PseudoClass::LastOfType:
            case PseudoClass::NthLastOfType:
                return pseudo.nth.Matches(PositionsOf(element).typeFromEnd);
            case PseudoClass::OnlyOfType: {
                const Positions& positions = PositionsOf(element);
                return positions.typeIndex == 1 && positions.typeFromEnd == 1;
            }
            case PseudoClass::Link:
                return HtmlStates::IsLink(element);
            case PseudoClass::Checked:
                return HtmlStates::IsChecked(element);
            case PseudoClass::Enabled:
                return HtmlStates::IsEnabled(element);
            case PseudoClass::Disabled:
                return HtmlStates::IsDisabled(element);
            case PseudoClass::Lang:
                return HtmlStates::LanguageMatches(LanguageOf(element), pseudo.name);
            case PseudoClass::Not:
                // The negation is true when no selector of the list matches. In a walk, the
                // answers come from the current element's bits.
                return !MatchesAny(pseudo.negated, element);
            case PseudoClass::Never:
                return false;
        }
        return false;
    }

    // No element children and no text but white space; comments do not
    // count.
    static bool IsEmpty(const GumboNode* element) {
        // An element with no child vector counts as empty.
        const GumboVector* children = GumboTree::Children(element);
        if (children == nullptr) return true;
        for (unsigned int i = 0; i < children->length; ++i) {
            const GumboNode* child = GumboTree::Child(*children, i);
            switch (child->type) {
                case GUMBO_NODE_ELEMENT:
                case GUMBO_NODE_TEMPLATE:
                    return false;
                case GUMBO_NODE_TEXT:
                case GUMBO_NODE_CDATA:
                    for (const char* c = child->v.text.text; *c != '\0'; ++c) {
                        if (!IsAsciiSpace(*c)) return false;
                    }
                    break;
                // Comments and any other node types fall here and do not count.
                default:
                    break;
            }
        }
        return true;
    }

    std::string_view LanguageOf(const GumboNode* element) {
        if (const char* declared = HtmlStates::DeclaredLanguage(element)) return declared;
        // The document's default language is looked up once per Matcher, on the first element that
        // declares none.
        if (!defaultLanguage_) defaultLanguage_ = HtmlStates::DefaultLanguage(document_);
        return *defaultLanguage_;
    }

    const Positions& PositionsOf(const GumboNode* element) {
        if (auto found = positions_.find(element); found != positions_.end()) return found->second;
        CountSiblings(element);
        // CountSiblings fills an entry for every element sibling, this one included.
        return positions_[element];
    }

    // Numbers all element children of the element's parent at once, so
    // that a long list of siblings is walked once, not once per sibling.
    void CountSiblings(const GumboNode* element) {
        const GumboVector* siblings =
            element->parent ? GumboTree::Children(element->parent) : nullptr;
        // An element with no parent, or whose parent has no child vector, stands alone: it is
        // position 1 in every count.
        if (siblings == nullptr) {
            positions_[element] = Positions{1, 1, 1, 1};
            return;
        }
        // The count of each type; its entries stay in place as it grows.
        std::unordered_map<std::string, unsigned int> totals;
        unsigned int total = 0;
        std::vector<std::pair<Positions*, const unsigned int*>> elements;
        for (unsigned int i = 0; i < siblings->length; ++i) {
            const GumboNode* node = GumboTree::Child(*siblings, i);
            if (!GumboTree::IsElement(node)) continue;
            unsigned int& typeTotal = totals[TypeKey(node)];
            // Other entries are added as the loop goes, but the Positions addresses stored in
            // elements stay valid for the same reason.
            Positions& positions = positions_[node];
            positions.index = ++total;
            positions.typeIndex = ++typeTotal;
            elements.emplace_back(&positions, &typeTotal);
        }
        for (const auto& [positions, typeTotal] : elements) {
            // For the siblings p, div, p: the indexes are 1, 2, 3 and the type indexes of the two
            // p elements are 1 and 2. The first p then gets fromEnd 3-1+1=3 and typeFromEnd
            // 2-1+1=2.
            positions->fromEnd = total - positions->index + 1;
            positions->typeFromEnd = *typeTotal - positions->typeIndex + 1;
        }
    }

    static std::string TypeKey(const GumboNode* element) {
        // A digit for the namespace comes first, so the same local name in different namespaces
        // counts as different types.
        std::string key(1, static_cast<char>('0' + element->v.element.tag_namespace));
        key += Element(element).LocalName();
        return key;
    }

    const GumboNode* document_;
    std::unordered_map<const GumboNode*, Positions> positions_;
    std::optional<std::string> defaultLanguage_;
    std::function<bool(const ComplexSelector&)> known_;
};

// Matches a selector list against every element in one walk in document
// order, compound by compound: an element's results follow from its own
// compounds and the results of its parent and previous sibling, so deep and
// wide pages cost time in proportion to their elements, whatever the
// combinators. Per element and compound three bits: matched up to this
// compound, matched by an ancestor, matched by a previous sibling.
class DocumentWalk {
  public:
    // Add assigns contiguous bits, nested selectors first. For "a b, c:not(d e)", "a b" gets bits
    // 0 and 1, the nested "d e" gets 2 and 3, and "c:not(d e)" gets bit 4. That gives bits_ = 5
    // and words_ = 1, with bits 1 and 4 wanted.
    DocumentWalk(const GumboNode* document, const SelectorList& selectors)
        : document_(document), matcher_(document) {
        for (const ComplexSelector& complex : selectors.Selectors()) Add(complex);
        words_ = (bits_ + 63) / 64;
        wanted_.assign(words_, 0);
        for (const ComplexSelector& complex : selectors.Selectors()) {
            const std::size_t bit = firstBit_.at(&complex) + complex.compounds.size() - 1;
            wanted_[bit / 64] |= std::uint64_t{1} << (bit % 64);
        }
        // Nested selectors come earlier in order_, so Visit has already set their last bits in the
        // current row when an outer :not() asks.
        matcher_.UseKnownResults([this](const ComplexSelector& complex) {
            return Bit(current_, firstBit_.at(&complex) + complex.compounds.size() - 1);
        });
    }

    // The walk is iterative, with an explicit stack of frames, so deep nesting costs no recursion.
    // Each frame holds the node, its next child index, and whether an element child has been
    // visited yet.
    std::vector<Element> Run() {
        std::vector<Element> matches;
        // Row 0 belongs to the document, which matches nothing.
        struct Frame {
            const GumboNode* node;
            unsigned int next;
            bool hasPrevious;
        };
        // A deque, as the rows' blocks: a deep page's walk grows without
        // copying what it holds, so it never holds it twice.
        std::deque<Frame> frames{{document_, 0, false}};
        Rows(1);
        while (!frames.empty()) {
            Frame& frame = frames.back();
            const GumboVector* children = GumboTree::Children(frame.node);
            // The node's children are done, so its frame is popped.
            if (children == nullptr || frame.next >= children->length) {
                const std::size_t level = frames.size() - 1;
                frames.pop_back();
                if (!frames.empty()) {
                    // The child's matched row is copied into the parent level's previous-child
                    // row. Visit clears the level's matched row before it reads the previous
                    // sibling's bits for + combinators, so they must live elsewhere. The level's
                    // kBySibling row is left in place, because the next sibling reads it.
                    std::copy_n(Row(level, kMatched), words_, Row(level - 1, kPreviousChild));
                    frames.back().hasPrevious = true;
                }
                continue;
            }
            const GumboNode* child = GumboTree::Child(*children, frame.next++);
            // Text, comments and other non-element children are skipped, so they do not break
            // sibling adjacency.
            if (!GumboTree::IsElement(child)) continue;
            const std::size_t level = frames.size();
            // This ensures rows exist for levels 0 through level.
            Rows(level + 1);
            // The child is visited before it is pushed, so its descendants read its finished row.
            if (Visit(child, level, frames.back().hasPrevious)) matches.emplace_back(child);
            frames.push_back(Frame{child, 0, false});
        }
        return matches;
    }

  private:
    // Each level has four rows of words_ words each. kMatched holds the element's own bits,
    // kByAncestor those matched by some ancestor, and kBySibling those matched by some earlier
    // sibling. kPreviousChild holds the matched bits of the last finished element child, which
    // that child's next sibling reads.
    enum Part { kMatched, kByAncestor, kBySibling, kPreviousChild, kParts };

    // Nested selectors first, so that an element's :not() finds their
    // results.
    void Add(const ComplexSelector& complex) {
        for (const CompoundSelector& compound : complex.compounds) {
            for (const SimpleSelector& simple : compound.parts) {
                if (simple.kind == SimpleSelector::Kind::Pseudo &&
                    simple.pseudo == PseudoClass::Not) {
                    // Selectors nested inside nested selectors are added first as well, through
                    // the recursion.
                    for (const ComplexSelector& nested : simple.negated) Add(nested);
                }
            }
        }
        // Compound k of this selector owns bit first + k; order_ fixes the order in which Visit
        // evaluates selectors.
        order_.emplace_back(&complex, bits_);
        firstBit_[&complex] = bits_;
        bits_ += complex.compounds.size();
    }

    // The rows of this many levels of the walk.
    void Rows(std::size_t levels) {
        while (blocks_.size() * kBlockLevels < levels) {
            // Blocks never move once allocated; each holds kBlockLevels levels of kParts rows.
            blocks_.push_back(std::make_unique<std::uint64_t[]>(kBlockLevels * kParts * words_));
        }
    }
    std::uint64_t* Row(std::size_t level, Part part) {
        // For example, with words_ = 2, level 1030 and kBySibling (2): block 1, offset (6*4+2)*2 =
        // 52 words.
        return blocks_[level / kBlockLevels].get() +
               (level % kBlockLevels * kParts + part) * words_;
    }
    static bool Bit(const std::uint64_t* row, std::size_t bit) {
        return ((row[bit / 64] >> (bit % 64)) & 1U) != 0;
    }

    // Fills the element's row; whether a selector of the list matches it.
    bool Visit(const GumboNode* element, std::size_t level, bool hasPrevious) {
        std::uint64_t* matched = Row(level, kMatched);
        std::uint64_t* byAncestor = Row(level, kByAncestor);
        std::uint64_t* bySibling = Row(level, kBySibling);
        const std::uint64_t* parent = Row(level - 1, kMatched);
        const std::uint64_t* parentByAncestor = Row(level - 1, kByAncestor);
        const std::uint64_t* previous = Row(level - 1, kPreviousChild);
        const std::uint64_t* previousBySibling = Row(level, kBySibling);
        for (std::size_t w = 0; w < words_; ++w) {
            // Level 1 is the root element, whose parent is the document, and the document matches
            // no compound.
            byAncestor[w] = level > 1 ? parent[w] | parentByAncestor[w] : 0;
            // The sibling row still holds the previous sibling's own.
            bySibling[w] = hasPrevious ? previous[w] | previousBySibling[w] : 0;
            matched[w] = 0;
        }
        current_ = matched;
        for (const auto& [complexPointer, first] : order_) {
            const ComplexSelector& complex = *complexPointer;
            for (std::size_t k = 0; k < complex.compounds.size(); ++k) {
                // Compound 0 needs no relation. Compound k needs bit k-1 set on the element that
                // the combinator reaches.
                bool related = true;
                if (k > 0) {
                    const std::size_t bit = first + k - 1;
                    switch (complex.combinators[k - 1]) {
                        case Combinator::Descendant:
                            related = Bit(byAncestor, bit);
                            break;
                        case Combinator::Child:
                            related = level > 1 && Bit(parent, bit);
                            break;
                        case Combinator::NextSibling:
                            related = hasPrevious && Bit(previous, bit);
                            break;
                        case Combinator::SubsequentSibling:
                            related = Bit(bySibling, bit);
                            break;
                    }
                }
                // Compound k is tested only on elements the relation allows. For "div > p", with
                // bits 0 and 1, a p whose parent has bit 0 gets bit 1.
                if (!related || !matcher_.MatchesCompound(complex.compounds[k], element)) continue;
                matched[(first + k) / 64] |= std::uint64_t{1} << ((first + k) % 64);
            }
        }
        for (std::size_t w = 0; w < words_; ++w) {
            // A match on the last compound of any top-level selector selects the element.
            if ((matched[w] & wanted_[w]) != 0) return true;
        }
        return false;
    }

    const GumboNode* document_;
    Matcher matcher_;
    // Each selector with the position of its first compound's bit.
    std::vector<std::pair<const ComplexSelector*, std::size_t>> order_;
    std::unordered_map<const ComplexSelector*, std::size_t> firstBit_;
    std::vector<std::uint64_t> wanted_;  // the last bits of the list's own selectors
    std::size_t bits_ = 0;
    std::size_t words_ = 0;
    // The rows of each level, in blocks of a fixed number of levels.
    static constexpr std::size_t kBlockLevels = 1024;
    std::vector<std::unique_ptr<std::uint64_t[]>> blocks_;
    const std::uint64_t* current_ = nullptr;
};

}  // namespace

std::vector<Element> SelectorMatcher::Select(const HtmlDocument& document,
                                             const SelectorList& selectors) {
    // The result lists the matched elements in document order.
    return DocumentWalk(document.DocumentNode(), selectors).Run();
}

bool SelectorMatcher::Matches(Element element, const SelectorList& selectors) {
    const GumboNode* document = element.Node();
    while (document->parent != nullptr) document = document->parent;
    Matcher matcher(document);
    // With no known_ set, :not() selectors are matched directly from right to left.
    return matcher.MatchesAny(selectors.Selectors(), element.Node());
}

}  // namespace qv::platform::selectors
