#pragma once

#include <gumbo.h>

#include <string>
#include <string_view>

// What HTML says about elements that selectors ask for: form control
// states, links, languages and which attribute values ignore case.
namespace qv::platform::selectors {

class HtmlStates {
  public:
    HtmlStates() = delete;

    // The attributes whose values selectors compare ignoring ASCII case on
    // HTML elements (the HTML standard's list, "type" among them).
    static bool HasCaseInsensitiveValue(std::string_view attributeName) noexcept;

    // a and area elements with an href.
    static bool IsLink(const GumboNode* element) noexcept;
    // Checked check boxes and radio buttons, selected options.
    static bool IsChecked(const GumboNode* element) noexcept;
    // Form controls, optgroup, option and fieldset, disabled by their own
    // attribute, a disabled optgroup or an enclosing disabled fieldset
    // (outside its first legend).
    static bool IsDisabled(const GumboNode* element) noexcept;
    static bool IsEnabled(const GumboNode* element) noexcept;

    // The language declared on the element or its nearest ancestor
    // (xml:lang before lang); nullptr when none declares one.
    static const char* DeclaredLanguage(const GumboNode* element) noexcept;
    // The language a <meta http-equiv="content-language"> sets for the
    // document: the last usable one; empty when none.
    static std::string DefaultLanguage(const GumboNode* document);
    // Whether a language matches a range: equal, or the range followed by
    // "-", ignoring ASCII case.
    static bool LanguageMatches(std::string_view language, std::string_view range) noexcept;
};

}  // namespace qv::platform::selectors
