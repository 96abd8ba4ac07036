#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace qv::platform::selectors {

// Pages made of markup pieces in random order, the same on every run: a
// xorshift generator from a fixed seed, so that a failing page can be made
// again and digests of many pages can be recorded.
class GeneratedPages {
  public:
    explicit GeneratedPages(std::uint64_t seed) : state_(seed) {}

    // A page of 1 to maxPieces pieces.
    template <class Pieces>
    std::string Next(const Pieces& pieces, std::size_t maxPieces) {
        std::string html;
        const std::size_t count = 1 + Draw() % maxPieces;
        for (std::size_t i = 0; i < count; ++i) html += pieces[Draw() % std::size(pieces)];
        return html;
    }

  private:
    std::uint64_t Draw() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }

    std::uint64_t state_;
};

}  // namespace qv::platform::selectors
