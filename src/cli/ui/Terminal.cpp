/*
 * Holds the process-wide Terminal behind a mutex. Current opens one over descriptors 0 and 1 on
 * first use, and Replace swaps in another.
 */
#include "cli/ui/Terminal.h"

#include <mutex>
#include <utility>

namespace qv::cli {

namespace {

std::mutex& SlotLock() {
    static std::mutex lock;
    return lock;
}

std::unique_ptr<Terminal>& Slot() {
    static std::unique_ptr<Terminal> terminal;
    return terminal;
}

}  // namespace

Terminal& Terminal::Current() {
    std::lock_guard lock(SlotLock());
    auto& slot = Slot();
    if (!slot) slot = Open(0, 1);
    return *slot;
}

std::unique_ptr<Terminal> Terminal::Replace(std::unique_ptr<Terminal> terminal) {
    std::lock_guard lock(SlotLock());
    // The old terminal is handed back to be restored later. Passing null makes the next Current
    // open a fresh one.
    return std::exchange(Slot(), std::move(terminal));
}

}  // namespace qv::cli
