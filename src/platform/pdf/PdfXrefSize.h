#pragma once

#include <cstdint>
#include <optional>

#include "platform/pdf/PageFileStream.h"

namespace qv::platform {

// How many objects a PDF's cross-reference sections declare, read from the
// file's end and the sections' headers without parsing anything else: what
// parsing the file will cost before a single page is seen. Nothing when the
// sections cannot be followed so (the PDF library's own reading then
// decides whether the file is readable at all). A Flate-encoded
// cross-reference stream declares as many as its decoded data holds
// entries, when that is more: the library decodes it whole. Counting stops
// soon after enough.
std::optional<std::uint64_t> DeclaredPdfObjects(PageFileStream& file, std::uint64_t enough);

}  // namespace qv::platform
