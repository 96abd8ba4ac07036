#pragma once

#include <cstddef>

namespace qv::test {

// What operator new has handed out and not taken back, in this test
// program (Linux only: the count replaces the program's operator new), and
// the most of it held at once since the last ResetPeak. Blocks of extended
// alignment (the parse heap's large ones) are not counted.
class AllocationCount {
  public:
    AllocationCount() = delete;

    static std::size_t Live() noexcept;
    static std::size_t Peak() noexcept;
    static void ResetPeak() noexcept;
};

}  // namespace qv::test
