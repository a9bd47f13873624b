/*
 * Sorts and joins half-open ranges once, at construction, so that a lookup has a single candidate
 * to test.
 */
#include "csub/address_ranges.h"

#include <algorithm>
#include <iterator>

namespace tarnwick {

AddressRanges::AddressRanges(std::vector<Range> ranges) {
    std::erase_if(ranges, [](const Range& r) { return r.first >= r.second; });
    std::sort(ranges.begin(), ranges.end());
    for (const Range& r : ranges) {
        // Touching ranges join too: [0, 4) and [4, 8) become [0, 8). The max keeps the farther end
        // when `r` lies inside the last range.
        if (!ranges_.empty() && r.first <= ranges_.back().second)
            ranges_.back().second = std::max(ranges_.back().second, r.second);
        else
            ranges_.push_back(r);
    }
}

bool AddressRanges::Holds(std::uint64_t address) const {
    const auto after = std::upper_bound(ranges_.begin(), ranges_.end(), address,
                                        [](std::uint64_t a, const Range& r) { return a < r.first; });
    // `after` is the first range that begins above the address, so only the one before it can hold
    // the address.
    return after != ranges_.begin() && address < std::prev(after)->second;
}

}  // namespace tarnwick
