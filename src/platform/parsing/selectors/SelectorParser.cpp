/*
 * Turns a selector text into a list of complex selectors by tokenizing it once with CssTokenizer
 * and then walking the tokens by recursive descent: a list holds complex selectors, a complex
 * selector holds compounds joined by combinators, and a compound holds type, id, class, attribute
 * and pseudo-class parts. All methods share the cursor pos_ into tokens_. Peek clamps to the last
 * token, which the loops here treat as End. Any error throws SelectorSyntaxError with the byte
 * offset of the token where reading stopped. The nesting of :not() is limited by kMaxNotDepth and
 * the length of a complex selector by kMaxCompounds.
 */
#include "platform/parsing/selectors/SelectorParser.h"

#include <gumbo.h>

#include <optional>
#include <string>

#include "base/Text.h"
#include "platform/parsing/selectors/CssTokenizer.h"
#include "platform/parsing/selectors/SelectorSyntaxError.h"

namespace qv::platform::selectors {

namespace {

using Kind = CssTokenKind;

// The largest 32-bit signed value; ParseDigits saturates one above it, so that the negated b at
// the end of ReadAnPlusB reaches exactly -2147483648.
constexpr long long kIntMax = 2147483647LL;

// Maps a lower-case pseudo-class name to its kind; nth matters only for the first/last aliases,
// e.g. first-child becomes NthChild with {0, 1}, i.e. 0n+1, position 1 only.
struct PseudoName {
    std::string_view name;
    PseudoClass pseudo;
    AnPlusB nth;  // the fixed position of the first/last forms
};

// Argument-less names: the first-/last- forms reuse the nth kinds with the fixed position 0n+1,
// and visited, hover, active, focus and target parse without error but get the Never kind.
constexpr PseudoName kPlainPseudoClasses[] = {
    {"root", PseudoClass::Root, {}},
    {"empty", PseudoClass::Empty, {}},
    {"first-child", PseudoClass::NthChild, {0, 1}},
    {"last-child", PseudoClass::NthLastChild, {0, 1}},
    {"only-child", PseudoClass::OnlyChild, {}},
    {"first-of-type", PseudoClass::NthOfType, {0, 1}},
    {"last-of-type", PseudoClass::NthLastOfType, {0, 1}},
    {"only-of-type", PseudoClass::OnlyOfType, {}},
    {"link", PseudoClass::Link, {}},
    {"checked", PseudoClass::Checked, {}},
    {"enabled", PseudoClass::Enabled, {}},
    {"disabled", PseudoClass::Disabled, {}},
    {"visited", PseudoClass::Never, {}},
    {"hover", PseudoClass::Never, {}},
    {"active", PseudoClass::Never, {}},
    {"focus", PseudoClass::Never, {}},
    {"target", PseudoClass::Never, {}},
};

// The functional nth forms; their AnPlusB comes from the parsed argument, so the table leaves it
// empty.
constexpr PseudoName kNthPseudoClasses[] = {
    {"nth-child", PseudoClass::NthChild, {}},
    {"nth-last-child", PseudoClass::NthLastChild, {}},
    {"nth-of-type", PseudoClass::NthOfType, {}},
    {"nth-last-of-type", PseudoClass::NthLastOfType, {}},
};

// CSS 2's pseudo-elements, which may still be written with one colon.
constexpr std::string_view kLegacyPseudoElements[] = {"before", "after", "first-line",
                                                      "first-letter"};

// substr clamps to the text, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The value of a run of ASCII digits, saturated to the 32-bit range;
// nullopt unless the whole text is digits.
std::optional<long long> ParseDigits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Clamping after each digit keeps value*10+9 far inside long long; e.g. "99999999999"
        // yields 2147483648.
        if (value > kIntMax + 1) value = kIntMax + 1;
    }
    return value;
}

// One parser per Parse call; the constructor tokenizes the whole text up front, and the methods
// then only move pos_ forward.
class Parser {
  public:
    // selector_ is a view, so the caller's text must outlive the Parser; Parse uses it only within
    // the call.
    explicit Parser(std::string_view selector)
        : selector_(selector), tokens_(CssTokenizer::Tokenize(selector)) {}

    // After a complete list, any leftover token, such as a stray ")", is reported as unexpected at
    // that token.
    std::vector<ComplexSelector> Run() {
        auto list = ParseList(0);
        if (Peek().kind != Kind::End) Fail(pos_, "unexpected " + Describe(pos_));
        return list;
    }

  private:
    const CssToken& Peek(std::size_t ahead = 0) const {
        const std::size_t i = pos_ + ahead;
        return i < tokens_.size() ? tokens_[i] : tokens_.back();
    }

    // Reports whether anything was skipped, because in ParseComplex white space alone can be the
    // descendant combinator.
    bool SkipWhitespace() {
        bool any = false;
        while (Peek().kind == Kind::Whitespace) {
            ++pos_;
            any = true;
        }
        return any;
    }

    // The token as written, for messages.
    std::string Describe(std::size_t index) const {
        // The index is clamped for the same reason as in Fail; the raw text then runs from this
        // token's offset to the next token's offset, is trimmed, and is cut to 40 characters plus
        // "...".
        const CssToken& token = tokens_[std::min(index, tokens_.size() - 1)];
        if (token.kind == Kind::End) return "end of selector";
        if (token.kind == Kind::Whitespace) return "white space";
        const std::size_t end =
            index + 1 < tokens_.size() ? tokens_[index + 1].offset : selector_.size();
        std::string raw(base::Trim(selector_.substr(token.offset, end - token.offset)));
        if (raw.size() > 40) raw = raw.substr(0, 40) + "...";
        return "\"" + raw + "\"";
    }

    [[noreturn]] void Fail(std::size_t index, std::string reason) const {
        // The index is clamped so that a cursor past the end still reports the last token's
        // offset.
        const CssToken& token = tokens_[std::min(index, tokens_.size() - 1)];
        throw SelectorSyntaxError(std::string(selector_), token.offset, std::move(reason));
    }

    // Consumes the token only when it has the expected kind; otherwise it throws at the current
    // token.
    void Expect(Kind kind, std::string_view what) {
        if (Peek().kind != kind) {
            Fail(pos_, "expected " + std::string(what) + ", found " + Describe(pos_));
        }
        ++pos_;
    }

    // The tokens that can begin a compound; ParseComplex uses this to decide whether white space
    // is a descendant combinator or just trailing space before "," or ")".
    static bool StartsCompound(const CssToken& token) {
        return token.kind == Kind::Ident || token.kind == Kind::Hash ||
               token.kind == Kind::LeftBracket || token.kind == Kind::Colon || token.IsDelim('*') ||
               token.IsDelim('|') || token.IsDelim('.');
    }

    // Comma-separated, with white space allowed around each entry; an empty entry such as "a,,b"
    // fails in ParseRequiredCompound. depth is passed down only for the :not() limit.
    std::vector<ComplexSelector> ParseList(int depth) {
        std::vector<ComplexSelector> list;
        while (true) {
            SkipWhitespace();
            list.push_back(ParseComplex(depth));
            SkipWhitespace();
            if (Peek().kind != Kind::Comma) return list;
            ++pos_;
        }
    }

    // Compounds and combinators alternate, so combinators always holds one entry fewer than
    // compounds.
    ComplexSelector ParseComplex(int depth) {
        ComplexSelector complex;
        complex.compounds.push_back(ParseRequiredCompound(depth));
        while (true) {
            const bool blank = SkipWhitespace();
            const CssToken& token = Peek();
            std::optional<Combinator> combinator;
            if (token.IsDelim('>')) {
                combinator = Combinator::Child;
            } else if (token.IsDelim('+')) {
                combinator = Combinator::NextSibling;
            } else if (token.IsDelim('~')) {
                combinator = Combinator::SubsequentSibling;
            }
            // An explicit combinator swallows the white space after it, and a compound must
            // follow, so "a >" fails.
            if (combinator) {
                ++pos_;
                SkipWhitespace();
            } else if (blank && StartsCompound(token)) {
                combinator = Combinator::Descendant;
            } else {
                return complex;
            }
            // The check comes before the next compound is added, so a complex selector holds at
            // most kMaxCompounds compounds; the 257th fails.
            if (complex.compounds.size() >= SelectorParser::kMaxCompounds) {
                Fail(pos_, "too many compound selectors");
            }
            complex.combinators.push_back(*combinator);
            complex.compounds.push_back(ParseRequiredCompound(depth));
        }
    }

    CompoundSelector ParseRequiredCompound(int depth) {
        CompoundSelector compound = ParseCompound(depth);
        // An empty compound means the current token cannot start one, e.g. ">" at the start of a
        // selector.
        if (compound.parts.empty()) {
            Fail(pos_, "expected a selector, found " + Describe(pos_));
        }
        return compound;
    }

    // A type selector may come first, followed by any number of id, class, attribute and pseudo
    // parts with no white space between them; the first other token ends the compound, which may
    // then be empty.
    CompoundSelector ParseCompound(int depth) {
        CompoundSelector compound;
        ParseTypeSelector(compound);
        while (true) {
            const CssToken& token = Peek();
            if (token.kind == Kind::Hash) {
                // A hash token that the tokenizer did not mark as an id is rejected here rather
                // than read as a name.
                if (!token.hashIsId) Fail(pos_, "invalid ID selector " + Describe(pos_));
                SimpleSelector id;
                id.kind = SimpleSelector::Kind::Id;
                id.name = token.value;
                compound.parts.push_back(std::move(id));
                ++pos_;
            } else if (token.IsDelim('.')) {
                // The "." and the class identifier must be adjacent tokens, since any white space
                // would be its own token.
                ++pos_;
                if (Peek().kind != Kind::Ident) {
                    Fail(pos_, "expected a class name after \".\", found " + Describe(pos_));
                }
                SimpleSelector cls;
                cls.kind = SimpleSelector::Kind::Class;
                cls.name = Peek().value;
                compound.parts.push_back(std::move(cls));
                ++pos_;
            } else if (token.kind == Kind::LeftBracket) {
                compound.parts.push_back(ParseAttribute());
            } else if (token.kind == Kind::Colon) {
                compound.parts.push_back(ParsePseudo(depth));
            } else {
                return compound;
            }
        }
    }

    // [ns|]name or [ns|]* at the start of a compound selector.
    void ParseTypeSelector(CompoundSelector& compound) {
        const CssToken& first = Peek();
        const bool nameOrStar = first.kind == Kind::Ident || first.IsDelim('*');
        NamespaceConstraint ns = NamespaceConstraint::Default;
        // "*|" means any namespace and "|" means none; an identifier prefix fails because this
        // dialect declares no namespaces. Without a prefix the constraint stays Default.
        if (nameOrStar && Peek(1).IsDelim('|')) {
            if (first.kind == Kind::Ident) {
                Fail(pos_, "undeclared namespace prefix " + Describe(pos_));
            }
            ns = NamespaceConstraint::Any;
            pos_ += 2;
        } else if (first.IsDelim('|')) {
            ns = NamespaceConstraint::None;
            pos_ += 1;
        } else if (!nameOrStar) {
            // With no type selector, nothing is consumed and nothing is added.
            return;
        }
        const CssToken& name = Peek();
        SimpleSelector type;
        type.ns = ns;
        if (name.IsDelim('*')) {
            type.kind = SimpleSelector::Kind::Universal;
        } else if (name.kind == Kind::Ident) {
            type.kind = SimpleSelector::Kind::Type;
            type.name = name.value;
            type.lowerName = base::AsciiToLower(name.value);
            // The lower-cased name is looked up as a gumbo tag for matching; names gumbo does not
            // know get GUMBO_TAG_UNKNOWN.
            type.tag = static_cast<int>(gumbo_tagn_enum(
                type.lowerName.data(), static_cast<unsigned int>(type.lowerName.size())));
        } else {
            Fail(pos_, "expected an element name, found " + Describe(pos_));
        }
        ++pos_;
        compound.parts.push_back(std::move(type));
    }

    // Reads [name], [name op value] or [name op value flag], with white space allowed inside the
    // brackets; op and valueCase keep their defaults unless set here.
    SimpleSelector ParseAttribute() {
        ++pos_;  // [
        SkipWhitespace();
        SimpleSelector attribute;
        attribute.kind = SimpleSelector::Kind::Attribute;
        // The same namespace rules as for type selectors: "*|" is any, "|" is none, and an
        // identifier prefix fails.
        if (Peek().IsDelim('*') && Peek(1).IsDelim('|')) {
            attribute.ns = NamespaceConstraint::Any;
            pos_ += 2;
        } else if (Peek().IsDelim('|')) {
            attribute.ns = NamespaceConstraint::None;
            pos_ += 1;
        } else if (Peek().kind == Kind::Ident && Peek(1).IsDelim('|')) {
            Fail(pos_, "undeclared namespace prefix " + Describe(pos_));
        }
        if (Peek().kind != Kind::Ident) {
            Fail(pos_, "expected an attribute name, found " + Describe(pos_));
        }
        attribute.name = Peek().value;
        attribute.lowerName = base::AsciiToLower(attribute.name);
        ++pos_;
        SkipWhitespace();
        const CssToken& op = Peek();
        // A bare [name] is a presence test and ends here.
        if (op.kind == Kind::RightBracket) {
            ++pos_;
            return attribute;
        }
        if (op.IsDelim('=')) {
            attribute.op = AttributeOperator::Equals;
        } else if (op.kind == Kind::IncludeMatch) {
            attribute.op = AttributeOperator::Includes;
        } else if (op.kind == Kind::DashMatch) {
            attribute.op = AttributeOperator::DashMatch;
        } else if (op.kind == Kind::PrefixMatch) {
            attribute.op = AttributeOperator::Prefix;
        } else if (op.kind == Kind::SuffixMatch) {
            attribute.op = AttributeOperator::Suffix;
        } else if (op.kind == Kind::SubstringMatch) {
            attribute.op = AttributeOperator::Substring;
        } else {
            Fail(pos_, "expected \"]\" or an attribute operator, found " + Describe(pos_));
        }
        ++pos_;
        SkipWhitespace();
        // The value may be an identifier or a quoted string, so [type=text] and [type="text"] read
        // the same.
        if (Peek().kind != Kind::Ident && Peek().kind != Kind::String) {
            Fail(pos_, "expected an attribute value, found " + Describe(pos_));
        }
        attribute.value = Peek().value;
        ++pos_;
        SkipWhitespace();
        // The optional flag is compared lower-case, so [href$=".pdf" I] sets Insensitive; any
        // other identifier fails.
        if (Peek().kind == Kind::Ident) {
            const std::string flag = base::AsciiToLower(Peek().value);
            if (flag == "i") {
                attribute.valueCase = ValueCase::Insensitive;
            } else if (flag == "s") {
                attribute.valueCase = ValueCase::Sensitive;
            } else {
                Fail(pos_, "unknown attribute flag " + Describe(pos_));
            }
            ++pos_;
            SkipWhitespace();
        }
        Expect(Kind::RightBracket, "\"]\"");
        return attribute;
    }

    SimpleSelector ParsePseudo(int depth) {
        // The colon's index is kept so that errors about the name are reported at the colon.
        const std::size_t colon = pos_++;
        const CssToken& token = Peek();
        SimpleSelector pseudo;
        pseudo.kind = SimpleSelector::Kind::Pseudo;
        // A second colon means a pseudo-element, which this dialect rejects.
        if (token.kind == Kind::Colon) Fail(colon, "pseudo-elements are not supported");
        if (token.kind == Kind::Ident) {
            // Names are matched lower-case, so ":First-Child" is accepted.
            const std::string name = base::AsciiToLower(token.value);
            for (const auto& entry : kPlainPseudoClasses) {
                if (entry.name == name) {
                    pseudo.pseudo = entry.pseudo;
                    pseudo.nth = entry.nth;
                    ++pos_;
                    return pseudo;
                }
            }
            // The four CSS 2 pseudo-elements written with one colon get the pseudo-element message
            // instead of "unknown pseudo-class".
            for (std::string_view element : kLegacyPseudoElements) {
                if (element == name) Fail(colon, "pseudo-elements are not supported");
            }
            Fail(colon, "unknown pseudo-class \":" + token.value + "\"");
        }
        if (token.kind != Kind::Function) {
            Fail(pos_, "expected a pseudo-class name after \":\", found " + Describe(pos_));
        }
        const std::string name = base::AsciiToLower(token.value);
        // The function token's index is kept so that an invalid nth argument is reported at the
        // name; pos_ moves past it onto the argument.
        const std::size_t function = pos_++;
        for (const auto& entry : kNthPseudoClasses) {
            if (entry.name == name) {
                pseudo.pseudo = entry.pseudo;
                pseudo.nth = ParseAnPlusB(function, name);
                return pseudo;
            }
        }
        // :lang() takes exactly one identifier, with optional white space around it; a quoted
        // string or a second token fails.
        if (name == "lang") {
            pseudo.pseudo = PseudoClass::Lang;
            SkipWhitespace();
            if (Peek().kind != Kind::Ident) {
                Fail(pos_, "expected a language code, found " + Describe(pos_));
            }
            pseudo.name = Peek().value;
            ++pos_;
            SkipWhitespace();
            Expect(Kind::RightParen, "\")\"");
            return pseudo;
        }
        if (name == "not") {
            // Top-level parsing uses depth 0 and each nested :not() adds one, so 16 levels of
            // nesting pass and the 17th fails.
            if (depth + 1 > SelectorParser::kMaxNotDepth) {
                Fail(function, "selector nested too deeply");
            }
            pseudo.pseudo = PseudoClass::Not;
            // The argument is a full selector list, so :not(a, b) works, and ParseList consumes
            // the white space before ")".
            pseudo.negated = ParseList(depth + 1);
            Expect(Kind::RightParen, "\")\"");
            return pseudo;
        }
        Fail(colon, "unknown pseudo-class \":" + token.value + "()\"");
    }

    // The argument of an :nth-*() pseudo-class, up to and including ")",
    // by the An+B grammar of CSS syntax.
    AnPlusB ParseAnPlusB(std::size_t function, const std::string& name) {
        std::vector<const CssToken*> args;
        SkipWhitespace();
        while (Peek().kind != Kind::RightParen) {
            const Kind kind = Peek().kind;
            if (kind == Kind::End) Fail(pos_, "expected \")\", found end of selector");
            if (kind == Kind::LeftParen || kind == Kind::Function) break;
            args.push_back(&Peek());
            ++pos_;
        }
        if (Peek().kind != Kind::RightParen) Fail(pos_, "unexpected " + Describe(pos_));
        ++pos_;
        while (!args.empty() && args.back()->kind == Kind::Whitespace) args.pop_back();
        auto result = ReadAnPlusB(args);
        if (!result) Fail(function, "invalid argument of :" + name + "()");
        return *result;
    }

    // Accepts odd, even, a bare integer, or an n term with an optional b. Examples, as CSS
    // tokenizes them: "2n+1" is a dimension and a signed number giving {2, 1}; "2n - 1" gives {2,
    // -1}; "-n+3" gives {-1, 3}. Returns nullopt for anything else.
    static std::optional<AnPlusB> ReadAnPlusB(const std::vector<const CssToken*>& args) {
        if (args.empty()) return std::nullopt;
        std::size_t i = 0;
        auto skipBlanks = [&] {
            while (i < args.size() && args[i]->kind == Kind::Whitespace) ++i;
        };
        auto atEnd = [&] {
            skipBlanks();
            return i == args.size();
        };
        // The b after the sign of "an+b" or "an-b": an unsigned integer that
        // ends the arguments.
        auto readUnsignedB = [&]() -> std::optional<long long> {
            skipBlanks();
            if (i == args.size()) return std::nullopt;
            const CssToken& number = *args[i];
            // b must be an unsigned integer here because the sign has already been read, so "2n +
            // -1" is rejected.
            if (number.kind != Kind::Number || !number.isInteger || number.hasSign) {
                return std::nullopt;
            }
            ++i;
            if (!atEnd()) return std::nullopt;
            return number.number;
        };
        const CssToken& first = *args[0];
        // odd and even are accepted only when they are the whole argument.
        if (first.kind == Kind::Ident && args.size() == 1) {
            const std::string word = base::AsciiToLower(first.value);
            if (word == "odd") return AnPlusB{2, 1};
            if (word == "even") return AnPlusB{2, 0};
        }
        // A leading number must be an integer and the only token, e.g. "3" gives {0, 3}, while
        // "1.5" or "3 n" fail.
        if (first.kind == Kind::Number) {
            if (!first.isInteger || args.size() != 1) return std::nullopt;
            return AnPlusB{0, first.number};
        }
        // The "n" part: a, and what the same token holds after the n.
        long long a = 0;
        std::string rest;
        // An integer dimension whose unit starts with n, e.g. "3n" gives a=3 and an empty rest.
        if (first.kind == Kind::Dimension && first.isInteger) {
            const std::string unit = base::AsciiToLower(first.value);
            if (!StartsWith(unit, "n")) return std::nullopt;
            a = first.number;
            rest = unit.substr(1);
            i = 1;
        } else if (first.kind == Kind::Ident) {
            const std::string word = base::AsciiToLower(first.value);
            if (StartsWith(word, "-n")) {
                a = -1;
                rest = word.substr(2);
            } else if (StartsWith(word, "n")) {
                a = 1;
                rest = word.substr(1);
            } else {
                return std::nullopt;
            }
            i = 1;
        } else if (first.IsDelim('+') && args.size() > 1 && args[1]->kind == Kind::Ident) {
            const std::string word = base::AsciiToLower(args[1]->value);
            if (!StartsWith(word, "n")) return std::nullopt;
            a = 1;
            rest = word.substr(1);
            i = 2;
        } else {
            return std::nullopt;
        }
        // With nothing after the n in the same token, the argument can end (b=0), continue with a
        // signed number such as "+1", or continue with a separate sign and an unsigned integer.
        if (rest.empty()) {
            if (atEnd()) return AnPlusB{a, 0};
            const CssToken& next = *args[i];
            if (next.kind == Kind::Number && next.isInteger && next.hasSign) {
                ++i;
                return atEnd() ? std::optional<AnPlusB>(AnPlusB{a, next.number}) : std::nullopt;
            }
            if (!next.IsDelim('+') && !next.IsDelim('-')) return std::nullopt;
            const long long sign = next.IsDelim('-') ? -1 : 1;
            ++i;
            const auto b = readUnsignedB();
            if (!b) return std::nullopt;
            return AnPlusB{a, sign * *b};
        }
        // The minus was attached to the n, e.g. "n- 1", so the rest must be an unsigned integer,
        // giving {1, -1}.
        if (rest == "-") {
            const auto b = readUnsignedB();
            if (!b) return std::nullopt;
            return AnPlusB{a, -*b};
        }
        // The token holds both n and b, e.g. "n-5" leaves rest "-5" and gives {1, -5}; a rest such
        // as "x" fails.
        if (rest[0] != '-') return std::nullopt;
        const auto digits = ParseDigits(std::string_view(rest).substr(1));
        if (!digits || !atEnd()) return std::nullopt;
        return AnPlusB{a, -*digits};
    }

    std::string_view selector_;
    std::vector<CssToken> tokens_;
    // The index of the next unread token, shared by every method above.
    std::size_t pos_ = 0;
};

}  // namespace

// Builds a fresh parser for each call; errors propagate as SelectorSyntaxError.
std::vector<ComplexSelector> SelectorParser::Parse(std::string_view selector) {
    return Parser(selector).Run();
}

}  // namespace qv::platform::selectors
