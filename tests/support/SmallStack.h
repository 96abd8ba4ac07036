#pragma once

#include <cstddef>
#include <functional>

namespace qv::test {

// Runs work on a thread of its own whose stack holds about stackBytes, and
// waits for it; an exception work throws is thrown again here. A walk that
// recursed once per level of a deep input would overflow such a stack.
void RunOnSmallStack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace qv::test
