#pragma once

#include <cstdint>

namespace qv::test {

// The largest resident size (Windows: working set) this process has had so
// far, in bytes.
std::uint64_t PeakResidentBytes();

}  // namespace qv::test
