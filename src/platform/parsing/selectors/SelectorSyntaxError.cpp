/*
 * Builds the exception's message from the selector, the reason and the offset, and keeps those
 * three parts for callers to read separately.
 */
#include "platform/parsing/selectors/SelectorSyntaxError.h"

#include "base/Text.h"

namespace qv::platform::selectors {

namespace {

std::string MakeMessage(const std::string& selector, std::size_t offset,
                        const std::string& reason) {
    return "Invalid CSS selector \"" + selector + "\": " + reason + " at offset " +
           base::FormatInteger(static_cast<long long>(offset)) + ".";
}

}  // namespace

// The base class is initialized first, so MakeMessage reads selector and reason before they are
// moved into the members.
SelectorSyntaxError::SelectorSyntaxError(std::string selector, std::size_t offset,
                                         std::string reason)
    : std::runtime_error(MakeMessage(selector, offset, reason)),
      selector_(std::move(selector)),
      offset_(offset),
      reason_(std::move(reason)) {}

}  // namespace qv::platform::selectors
