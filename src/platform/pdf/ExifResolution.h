#pragma once

#include <string_view>

#include "platform/pdf/ImageResolution.h"

namespace qv::platform {

// The resolution in an Exif block (the payload of a JPEG APP1 segment,
// starting "Exif\0\0"): XResolution, YResolution and ResolutionUnit of the
// first image directory. None when the block is malformed or states none.
ImageResolution ReadExifResolution(std::string_view app1) noexcept;

}  // namespace qv::platform
