/*
 * Find scans the members from the back, so a repeated name finds its last value: {"a":1,"a":2}
 * gives 2.
 */
#include "base/JsonValue.h"

namespace qv::base {

const JsonValue* JsonValue::Find(std::string_view name) const noexcept {
    if (!IsObject()) return nullptr;
    const auto& members = std::get<Object>(value_);
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->first == name) return &it->second;
    }
    return nullptr;
}

}  // namespace qv::base
