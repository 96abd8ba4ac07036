#include "platform/parsing/selectors/SelectorMatcher.h"

#include <gumbo.h>

#include <optional>
#include <string>
#include <unordered_map>

#include "base/Text.h"
#include "platform/parsing/selectors/GumboTree.h"
#include "platform/parsing/selectors/HtmlStates.h"

namespace qv::platform::selectors {

namespace {

bool IsAsciiSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool TextEquals(std::string_view a, std::string_view b, bool ignoreCase) noexcept {
    return ignoreCase ? base::AsciiEqualsIgnoreCase(a, b) : a == b;
}

bool Contains(std::string_view text, std::string_view part, bool ignoreCase) noexcept {
    if (!ignoreCase) return text.find(part) != std::string_view::npos;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (base::AsciiEqualsIgnoreCase(text.substr(i, part.size()), part)) return true;
    }
    return false;
}

// Whether a white-space separated list holds the word.
bool ListContains(std::string_view list, std::string_view word, bool ignoreCase) noexcept {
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

bool ValueMatches(const SimpleSelector& selector, std::string_view value, bool ignoreCase) {
    const std::string_view wanted = selector.value;
    switch (selector.op) {
        case AttributeOperator::Exists:
            return true;
        case AttributeOperator::Equals:
            return TextEquals(value, wanted, ignoreCase);
        case AttributeOperator::Includes:
            for (char c : wanted) {
                if (IsAsciiSpace(c)) return false;
            }
            return !wanted.empty() && ListContains(value, wanted, ignoreCase);
        case AttributeOperator::DashMatch:
            return TextEquals(value, wanted, ignoreCase) ||
                   (value.size() > wanted.size() && value[wanted.size()] == '-' &&
                    TextEquals(value.substr(0, wanted.size()), wanted, ignoreCase));
        case AttributeOperator::Prefix:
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
struct Positions {
    long long index = 0;
    long long fromEnd = 0;
    long long typeIndex = 0;
    long long typeFromEnd = 0;
};

// The results of WebKit's and Servo's matching of a complex selector from
// right to left: a failure also says how far back a new attempt must start,
// which keeps descendant and sibling combinators from trying every
// combination of ancestors.
enum class MatchResult {
    Matched,
    RetryFromLaterSibling,
    RetryFromDescendant,
    FailedGlobally,
};

class Matcher {
  public:
    explicit Matcher(const GumboNode* document) : document_(document) {}

    bool MatchesAny(const std::vector<ComplexSelector>& list, const GumboNode* element) {
        for (const ComplexSelector& complex : list) {
            if (MatchFrom(complex, complex.compounds.size() - 1, element) == MatchResult::Matched) {
                return true;
            }
        }
        return false;
    }

  private:
    static const GumboNode* NextCandidate(const GumboNode* element, Combinator combinator) {
        if (combinator == Combinator::Child || combinator == Combinator::Descendant) {
            return GumboTree::ParentElement(element);
        }
        return GumboTree::PreviousElementSibling(element);
    }

    MatchResult MatchFrom(const ComplexSelector& complex, std::size_t k, const GumboNode* element) {
        if (!MatchesCompound(complex.compounds[k], element))
            return MatchResult::RetryFromLaterSibling;
        if (k == 0) return MatchResult::Matched;
        const Combinator combinator = complex.combinators[k - 1];
        const bool sibling =
            combinator == Combinator::NextSibling || combinator == Combinator::SubsequentSibling;
        const MatchResult notFound =
            sibling ? MatchResult::RetryFromDescendant : MatchResult::FailedGlobally;
        for (const GumboNode* next = NextCandidate(element, combinator); next != nullptr;
             next = NextCandidate(next, combinator)) {
            const MatchResult result = MatchFrom(complex, k - 1, next);
            if (result == MatchResult::Matched || result == MatchResult::FailedGlobally ||
                combinator == Combinator::NextSibling) {
                return result;
            }
            if (combinator == Combinator::Child) return MatchResult::RetryFromDescendant;
            if (result == MatchResult::RetryFromDescendant &&
                combinator == Combinator::SubsequentSibling) {
                return result;
            }
        }
        return notFound;
    }

    bool MatchesCompound(const CompoundSelector& compound, const GumboNode* element) {
        for (const SimpleSelector& simple : compound.parts) {
            if (!MatchesSimple(simple, element)) return false;
        }
        return true;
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
                return id != nullptr && simple.name == id;
            }
            case SimpleSelector::Kind::Class: {
                const char* classes = GumboTree::AttributeValue(element, "class");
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
        const std::string_view name = html ? selector.lowerName : selector.name;
        const GumboVector& attributes = element->v.element.attributes;
        for (unsigned int i = 0; i < attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
            const bool plain = attribute->attr_namespace == GUMBO_ATTR_NAMESPACE_NONE;
            if (!plain && selector.ns != NamespaceConstraint::Any) continue;
            if (name != attribute->name) continue;
            const bool ignoreCase = selector.valueCase == ValueCase::Insensitive ||
                                    (selector.valueCase == ValueCase::Default && html && plain &&
                                     HtmlStates::HasCaseInsensitiveValue(attribute->name));
            if (ValueMatches(selector, attribute->value, ignoreCase)) return true;
        }
        return false;
    }

    bool MatchesPseudo(const SimpleSelector& pseudo, const GumboNode* element) {
        switch (pseudo.pseudo) {
            case PseudoClass::Root:
                return element->parent != nullptr && element->parent->type == GUMBO_NODE_DOCUMENT;
            case PseudoClass::Empty:
                return IsEmpty(element);
            case PseudoClass::FirstChild:
            case PseudoClass::NthChild:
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
                return !MatchesAny(pseudo.negated, element);
            case PseudoClass::Never:
                return false;
        }
        return false;
    }

    // No element children and no text but white space; comments do not
    // count.
    static bool IsEmpty(const GumboNode* element) {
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
                default:
                    break;
            }
        }
        return true;
    }

    std::string_view LanguageOf(const GumboNode* element) {
        if (const char* declared = HtmlStates::DeclaredLanguage(element)) return declared;
        if (!defaultLanguage_) defaultLanguage_ = HtmlStates::DefaultLanguage(document_);
        return *defaultLanguage_;
    }

    const Positions& PositionsOf(const GumboNode* element) {
        if (auto found = positions_.find(element); found != positions_.end()) return found->second;
        CountSiblings(element);
        return positions_[element];
    }

    // Numbers all element children of the element's parent at once, so
    // that a long list of siblings is walked once, not once per sibling.
    void CountSiblings(const GumboNode* element) {
        const GumboVector* siblings =
            element->parent ? GumboTree::Children(element->parent) : nullptr;
        if (siblings == nullptr) {
            positions_[element] = Positions{1, 1, 1, 1};
            return;
        }
        std::unordered_map<std::string, long long> totals;
        long long total = 0;
        std::vector<std::pair<const GumboNode*, std::string>> elements;
        for (unsigned int i = 0; i < siblings->length; ++i) {
            const GumboNode* node = GumboTree::Child(*siblings, i);
            if (!GumboTree::IsElement(node)) continue;
            std::string type = TypeKey(node);
            Positions& positions = positions_[node];
            positions.index = ++total;
            positions.typeIndex = ++totals[type];
            elements.emplace_back(node, std::move(type));
        }
        for (const auto& [node, type] : elements) {
            Positions& positions = positions_[node];
            positions.fromEnd = total - positions.index + 1;
            positions.typeFromEnd = totals[type] - positions.typeIndex + 1;
        }
    }

    static std::string TypeKey(const GumboNode* element) {
        std::string key(1, static_cast<char>('0' + element->v.element.tag_namespace));
        key += Element(element).LocalName();
        return key;
    }

    const GumboNode* document_;
    std::unordered_map<const GumboNode*, Positions> positions_;
    std::optional<std::string> defaultLanguage_;
};

}  // namespace

std::vector<Element> SelectorMatcher::Select(const HtmlDocument& document,
                                             const SelectorList& selectors) {
    std::vector<Element> matches;
    const GumboNode* root = document.DocumentNode();
    Matcher matcher(root);
    // Pre-order without recursion: pages may nest deeply.
    std::vector<const GumboNode*> pending;
    auto pushChildren = [&pending](const GumboNode* node) {
        if (const GumboVector* children = GumboTree::Children(node)) {
            for (unsigned int i = children->length; i-- > 0;) {
                const GumboNode* child = GumboTree::Child(*children, i);
                if (GumboTree::IsElement(child)) pending.push_back(child);
            }
        }
    };
    pushChildren(root);
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (matcher.MatchesAny(selectors.Selectors(), node)) matches.emplace_back(node);
        pushChildren(node);
    }
    return matches;
}

bool SelectorMatcher::Matches(Element element, const SelectorList& selectors) {
    const GumboNode* document = element.Node();
    while (document->parent != nullptr) document = document->parent;
    Matcher matcher(document);
    return matcher.MatchesAny(selectors.Selectors(), element.Node());
}

}  // namespace qv::platform::selectors
