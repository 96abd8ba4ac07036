/*
 * Windows text lines end in a carriage return and a line feed.
 */
#include "base/PlatformText.h"

namespace qv::base {

std::string_view PlatformText::LineBreak() noexcept {
    return "\r\n";
}

}  // namespace qv::base
