/*
 * Keeps one PlatformFolders in a function-local static, filled from this system's answers on first
 * use; System reads it and ReplaceSystem overwrites it by assignment.
 */
#include "base/PlatformFolders.h"

#include <utility>

#include "base/SystemPlatformFolders.h"

namespace qv::base {

namespace {

PlatformFolders& Current() {
    static PlatformFolders folders = SystemPlatformFolders();
    return folders;
}

}  // namespace

const PlatformFolders& PlatformFolders::System() {
    return Current();
}

void PlatformFolders::ReplaceSystem(PlatformFolders folders) {
    Current() = std::move(folders);
}

}  // namespace qv::base
