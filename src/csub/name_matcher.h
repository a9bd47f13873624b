#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// Finds which of many names occur anywhere in a line, in one pass over the line
// (Aho-Corasick). The call-format pass asks "does this name occur in this line" for
// every converted function and every declaration line; asking it name by name would
// cost functions times lines.
class NameMatcher {
public:
    explicit NameMatcher(const std::vector<std::string>& names);
    // Indexes (into the constructor's list) of the names that occur in `line`, each once,
    // in ascending order.
    std::vector<std::uint32_t> NamesIn(std::string_view line);

private:
    struct Node {
        std::vector<std::pair<unsigned char, std::int32_t>> children;  // sorted by byte
        std::int32_t fail = 0;
        std::int32_t outputLink = -1;  // nearest node on the fail chain that ends a name
        std::vector<std::uint32_t> ends;  // names ending exactly here
    };
    std::int32_t Child(std::int32_t node, unsigned char c) const;
    std::int32_t Step(std::int32_t node, unsigned char c) const;

    std::vector<Node> m_Nodes;
    std::vector<std::uint32_t> m_SeenStamp;
    std::uint32_t m_Stamp = 0;
};

}  // namespace tarnwick
