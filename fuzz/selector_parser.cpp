// libFuzzer target: any text as the CSS selector of an HTML link query
// over a fixed page. Unreadable selectors must be refused with our syntax
// error naming them; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/ArgumentError.h"
#include "platform/parsing/CssQuery.h"
#include "platform/parsing/selectors/SelectorList.h"

namespace {

// Something of every kind the matcher looks at: forms, lists, foreign
// content, templates, languages, comments and links.
constexpr std::string_view kPage = R"html(<!DOCTYPE html>
<html lang="en-GB"><head><meta http-equiv="content-language" content="de">
<title>Edition</title></head>
<body class="Index page">
<!-- header -->
<div id="top" class="a b"><p id="p1" title="x y" lang="fr">One <span>two</span></p>
<p id="p2"></p><p id="p3"> </p><span id="s1"><span id="s2"></span></span></div>
<ul><li><a href="page.html#x" hreflang="EN" rel="Next">1</a></li><li><a href="//cdn.example.com/p2.pdf">2</a></li>
<li><a href="JavaScript:void(0)">3</a></li><li><a href="mailto:x@y">4</a></li><li><a href="tel:+1">5</a></li></ul>
<img src="a.jpg" data-src="b.jpg" srcset="a.jpg 1x, b.jpg 2x"><area href="map.html">
<form action="/send"><fieldset disabled><legend><input id="i1" type="checkbox" checked></legend>
<input id="i2" type="RADIO" checked><select><optgroup disabled><option selected>o</option></optgroup></select>
</fieldset><button formaction="b.html">b</button><textarea></textarea></form>
<svg viewBox="0 0 1 1"><a xlink:href="s.svg"><foreignObject><p id="f">f</p></foreignObject></a></svg>
<math><mtext>m</mtext></math><template><a href="t.html">t</a></template>
<table><tr><td data-url="cell.html">c</td></tr></table>
</body></html>)html";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view selector(reinterpret_cast<const char*>(data), size);
    try {
        qv::platform::CssQuery::QueryAbsoluteHrefs("https://news.example.com/a/b.html", kPage,
                                                   selector);
    } catch (const qv::platform::SelectorSyntaxError& error) {
        if (error.Selector() != selector) __builtin_trap();
    } catch (const qv::base::ArgumentError&) {
        // a blank selector
    }
    return 0;
}
