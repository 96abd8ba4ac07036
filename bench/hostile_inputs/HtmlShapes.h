#pragma once

#include <cstddef>
#include <string>

namespace qv::bench {

// Index pages as publishers write them, large and sloppy, each filled to an
// exact size: the pages every bound on an index page must let through.
class HtmlShapes {
  public:
    enum class Shape {
        SloppyTeasers,  // 48 page links, then teasers that each leave their <div> open
        UnclosedFonts,  // a page list whose paragraphs each leave a <font> open
        ArchiveTable,   // a table of five columns, a row a day
        ArchiveMenu,    // nested lists: years, months, days, pages
        ScriptState,    // a homepage whose script holds the whole state as JSON
        ImageMaps,      // a viewer page: each page's image with a map of its articles
        TextView,       // the edition's text: long paragraphs, few links
    };

    HtmlShapes() = delete;

    // The page of that shape, bytes long (blanks pad its end). Its page
    // links are "/edition/2024-05-17/pN.pdf" from N = 1 on.
    static std::string Page(Shape shape, std::size_t bytes);
};

}  // namespace qv::bench
