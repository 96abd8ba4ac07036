#pragma once

namespace qv::platform {

// While a merge runs, the allocator keeps freed memory instead of handing
// it back to the kernel. Every page image passes through several buffers of
// its own size (read, stream, writer), and glibc would otherwise unmap or
// trim each one on release and fault fresh zeroed pages in for the next: on
// a 100-page edition that costs more time than the merge itself. On leaving,
// the usual thresholds return and the kept memory is released at once.
// Threads the merge starts make no allocator arenas of their own.
class BulkAllocationScope {
  public:
    BulkAllocationScope() noexcept;
    ~BulkAllocationScope();
    BulkAllocationScope(const BulkAllocationScope&) = delete;
    BulkAllocationScope& operator=(const BulkAllocationScope&) = delete;
};

}  // namespace qv::platform
