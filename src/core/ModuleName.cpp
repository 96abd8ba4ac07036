/*
 * Maps each ModuleName to the upper-case tag that messages print.
 */
#include "core/ModuleName.h"

namespace qv::core {

std::string_view ToUpperName(ModuleName module) noexcept {
    switch (module) {
        case ModuleName::Agreement:
            return "AGREEMENT";
        case ModuleName::Config:
            return "CONFIG";
        case ModuleName::Input:
            return "INPUT";
        case ModuleName::Download:
            return "DOWNLOAD";
        case ModuleName::Update:
            return "UPDATE";
        case ModuleName::IO:
            return "IO";
    }
    // Reached only for a value outside the enumerators, such as a cast 2, which yields an empty
    // tag.
    return "";
}

}  // namespace qv::core
