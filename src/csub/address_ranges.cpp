#include "csub/address_ranges.h"

#include <algorithm>
#include <iterator>

namespace tarnwick {

AddressRanges::AddressRanges(std::vector<Range> ranges) {
    std::erase_if(ranges, [](const Range& r) { return r.first >= r.second; });
    std::sort(ranges.begin(), ranges.end());
    for (const Range& r : ranges) {
        if (!m_Ranges.empty() && r.first <= m_Ranges.back().second)
            m_Ranges.back().second = std::max(m_Ranges.back().second, r.second);
        else
            m_Ranges.push_back(r);
    }
}

bool AddressRanges::Holds(std::uint64_t address) const {
    const auto after = std::upper_bound(m_Ranges.begin(), m_Ranges.end(), address,
                                        [](std::uint64_t a, const Range& r) { return a < r.first; });
    return after != m_Ranges.begin() && address < std::prev(after)->second;
}

}  // namespace tarnwick
