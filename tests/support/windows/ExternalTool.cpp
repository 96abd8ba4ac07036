#include "support/ExternalTool.h"

namespace qv::test {

// The checking tools are Linux programs; the Windows test programs skip the
// checks that need them.
ToolResult RunTool(const std::vector<std::string>&, const std::string&) {
    return {};
}

bool ToolAvailable(const std::string&) {
    return false;
}

}  // namespace qv::test
