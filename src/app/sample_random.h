/*
 * Turns one 64-bit seed into a repeatable stream of integers and draws ranges, chances, shuffles
 * and weighted choices from it. The draws advance the state of the Rng passed in, so the order of
 * calls is part of the result: one extra draw shifts those after it. A Picker is filled through
 * add() before pick() is used.
 */
#pragma once
// The sample company's random numbers and weighted picks.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/decimal.h"

namespace sa::app::sample {

// xoshiro256** seeded through splitmix64: the same numbers on every
// platform and library version.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) {
        std::uint64_t x = seed;
        for (auto& s : state_) {
            x += 0x9e3779b97f4a7c15ULL;
            std::uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            s = z ^ (z >> 31);
        }
    }

    std::uint64_t next() {
        const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }

    // 0 .. n-1 (n > 0).
    std::uint64_t below(std::uint64_t n) {
        // The high half of the 128-bit product scales the draw without a division: for n = 10, a
        // draw of 2^63 gives 5.
        return static_cast<std::uint64_t>((static_cast<UInt128>(next()) * n) >> 64);
    }
    // lo .. hi inclusive.
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(hi - lo + 1)));
    }
    bool chance(std::uint64_t num, std::uint64_t den) { return below(den) < num; }

    template <class T>
    void shuffle(std::vector<T>& v) {
        // Position i - 1 swaps with one of the first i places, itself included; an empty or
        // one-element vector uses no draw.
        for (std::size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[below(i)]);
    }

  private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::array<std::uint64_t, 4> state_{};
};

// Picks an index with probability proportional to integer weights.
class Picker {
  public:
    void add(int index, std::uint64_t weight) {
        if (weight == 0)
            return;
        total_ += weight;
        cumulative_.push_back(total_);
        index_.push_back(index);
    }
    bool empty() const { return cumulative_.empty(); }
    int pick(Rng& rng) const {
        std::uint64_t r = rng.below(total_);
        // Weights 3 and 2 give cumulative_ 3, 5 and r in 0 .. 4: r = 2 lands on the first entry, r
        // = 3 on the second. At least one non-zero weight must have been added.
        auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), r);
        return index_[static_cast<std::size_t>(it - cumulative_.begin())];
    }

  private:
    std::uint64_t total_ = 0;
    std::vector<std::uint64_t> cumulative_;
    std::vector<int> index_;
};

// A Zipf-like weight for a popularity rank (0 the most popular).
inline std::uint64_t zipfWeight(std::int64_t rank, std::int64_t offset) {
    // rank + offset must be above 0. With offset 5, rank 0 weighs 200,000,000 and rank 5 half
    // that.
    return 1'000'000'000ULL / static_cast<std::uint64_t>(rank + offset);
}

template <class T>
const T& oneOf(Rng& rng, const std::vector<T>& items) {
    return items[rng.below(items.size())];
}

}  // namespace sa::app::sample
