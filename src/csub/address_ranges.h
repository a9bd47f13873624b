#pragma once
// A set of address ranges, joined where they overlap or touch and kept in order, so that
// asking whether an address lies in one of them is a binary search: a MERGE block may
// hold thousands of functions, and every branch and relocation asks.
#include <cstdint>
#include <utility>
#include <vector>

namespace tarnwick {

class AddressRanges {
public:
    using Range = std::pair<std::uint64_t, std::uint64_t>;  // [begin, end)

    AddressRanges() = default;
    explicit AddressRanges(std::vector<Range> ranges);

    bool Holds(std::uint64_t address) const;
    const std::vector<Range>& Ranges() const { return ranges_; }

private:
    std::vector<Range> ranges_;
};

}  // namespace tarnwick
