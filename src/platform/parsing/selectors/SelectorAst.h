#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The parsed form of a selector list. A complex selector is read from left
// to right: compounds[i] and compounds[i + 1] are joined by combinators[i].
namespace qv::platform::selectors {

enum class Combinator : std::uint8_t {
    Descendant,         // blank
    Child,              // >
    NextSibling,        // +
    SubsequentSibling,  // ~
};

// We declare no namespace prefixes, so only these three forms exist.
enum class NamespaceConstraint : std::uint8_t {
    Default,  // no prefix: any namespace for elements, none for attributes
    None,     // "|name"
    Any,      // "*|name"
};

enum class AttributeOperator : std::uint8_t {
    Exists,     // [a]
    Equals,     // [a=v]
    Includes,   // [a~=v]
    DashMatch,  // [a|=v]
    Prefix,     // [a^=v]
    Suffix,     // [a$=v]
    Substring,  // [a*=v]
};

enum class ValueCase : std::uint8_t {
    Default,      // by HTML's rule for the attribute
    Insensitive,  // the i flag
    Sensitive,    // the s flag
};

enum class PseudoClass : std::uint8_t {
    Root,
    Empty,
    FirstChild,
    LastChild,
    OnlyChild,
    FirstOfType,
    LastOfType,
    OnlyOfType,
    NthChild,
    NthLastChild,
    NthOfType,
    NthLastOfType,
    Link,
    Checked,
    Enabled,
    Disabled,
    Lang,
    Not,
    Never,  // user-action and history states, which a parsed page never has
};

// The An+B of the structural pseudo-classes; positions count from 1.
struct AnPlusB {
    long long a = 0;
    long long b = 1;

    bool Matches(long long position) const noexcept {
        if (a == 0) return position == b;
        const long long diff = position - b;
        return diff % a == 0 && diff / a >= 0;
    }
};

struct ComplexSelector;

struct SimpleSelector {
    enum class Kind : std::uint8_t { Type, Universal, Id, Class, Attribute, Pseudo };

    Kind kind = Kind::Universal;
    NamespaceConstraint ns = NamespaceConstraint::Default;
    // Type and attribute: the name as written, and in ASCII lower case for
    // HTML elements. Id and class: the name. Lang: the language range.
    std::string name;
    std::string lowerName;
    int tag = -1;  // Type: gumbo's tag number of lowerName

    AttributeOperator op = AttributeOperator::Exists;
    std::string value;
    ValueCase valueCase = ValueCase::Default;

    PseudoClass pseudo = PseudoClass::Never;
    AnPlusB nth;
    std::vector<ComplexSelector> negated;  // :not()
};

struct CompoundSelector {
    std::vector<SimpleSelector> parts;  // a type or universal selector, if any, first
};

struct ComplexSelector {
    std::vector<CompoundSelector> compounds;
    std::vector<Combinator> combinators;
};

}  // namespace qv::platform::selectors
