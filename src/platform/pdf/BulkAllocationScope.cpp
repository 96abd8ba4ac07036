#include "platform/pdf/BulkAllocationScope.h"

#include <cstdlib>  // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv::platform {

#if defined(__GLIBC__)
namespace {

// glibc's largest mmap threshold, and its initial values.
constexpr int kLargestMmapThreshold = 32 * 1024 * 1024;
constexpr int kKeepAtMost = 512 * 1024 * 1024;
constexpr int kDefaultThreshold = 128 * 1024;

}  // namespace

BulkAllocationScope::BulkAllocationScope() noexcept {
    mallopt(M_MMAP_THRESHOLD, kLargestMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kKeepAtMost);
    // The threads that check pages ahead take their buffers from the
    // arenas there are, the merge's freed memory among them, rather than
    // each from an arena of its own. glibc keeps this for the process.
    mallopt(M_ARENA_MAX, 1);
}

BulkAllocationScope::~BulkAllocationScope() {
    mallopt(M_MMAP_THRESHOLD, kDefaultThreshold);
    mallopt(M_TRIM_THRESHOLD, kDefaultThreshold);
    malloc_trim(0);
}
#else
BulkAllocationScope::BulkAllocationScope() noexcept = default;
BulkAllocationScope::~BulkAllocationScope() = default;
#endif

}  // namespace qv::platform
