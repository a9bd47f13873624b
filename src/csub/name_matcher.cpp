#include "csub/name_matcher.h"

#include <algorithm>
#include <queue>

namespace tarnwick {

std::int32_t NameMatcher::Child(std::int32_t node, unsigned char c) const {
    const auto& kids = m_Nodes[node].children;
    const auto it = std::lower_bound(kids.begin(), kids.end(), c,
                                     [](const auto& kid, unsigned char b) { return kid.first < b; });
    return it != kids.end() && it->first == c ? it->second : -1;
}

// The automaton's transition: follow failure links until a node has a child for c.
std::int32_t NameMatcher::Step(std::int32_t node, unsigned char c) const {
    for (;;) {
        const std::int32_t child = Child(node, c);
        if (child >= 0) return child;
        if (node == 0) return 0;
        node = m_Nodes[node].fail;
    }
}

NameMatcher::NameMatcher(const std::vector<std::string>& names) : m_SeenStamp(names.size(), 0) {
    m_Nodes.emplace_back();
    for (std::uint32_t n = 0; n < names.size(); ++n) {
        std::int32_t node = 0;
        for (unsigned char c : names[n]) {
            std::int32_t child = Child(node, c);
            if (child < 0) {
                child = static_cast<std::int32_t>(m_Nodes.size());
                auto& kids = m_Nodes[node].children;
                kids.insert(std::lower_bound(kids.begin(), kids.end(), std::make_pair(c, child)),
                            std::make_pair(c, child));
                m_Nodes.emplace_back();
            }
            node = child;
        }
        m_Nodes[node].ends.push_back(n);  // an empty name ends at the root and matches every line
    }
    // Breadth-first, so that a node's failure target is complete before its children need it.
    std::queue<std::int32_t> pending;
    for (const auto& kid : m_Nodes[0].children) pending.push(kid.second);
    while (!pending.empty()) {
        const std::int32_t node = pending.front();
        pending.pop();
        const std::int32_t fail = m_Nodes[node].fail;
        m_Nodes[node].outputLink = !m_Nodes[fail].ends.empty() ? fail : m_Nodes[fail].outputLink;
        for (const auto& [c, child] : m_Nodes[node].children) {
            m_Nodes[child].fail = node == 0 ? 0 : Step(fail, c);
            pending.push(child);
        }
    }
}

std::vector<std::uint32_t> NameMatcher::NamesIn(std::string_view line) {
    std::vector<std::uint32_t> found;
    if (++m_Stamp == 0) {  // wrapped: forget every earlier line
        std::fill(m_SeenStamp.begin(), m_SeenStamp.end(), 0);
        m_Stamp = 1;
    }
    auto report = [&](std::int32_t node) {
        // Walk the chain of names ending here; a node already reported for this line has
        // had its whole chain reported too.
        for (; node >= 0; node = m_Nodes[node].outputLink) {
            if (m_Nodes[node].ends.empty()) continue;
            if (m_SeenStamp[m_Nodes[node].ends.front()] == m_Stamp) break;
            for (std::uint32_t n : m_Nodes[node].ends) {
                m_SeenStamp[n] = m_Stamp;
                found.push_back(n);
            }
        }
    };
    std::int32_t node = 0;
    report(0);
    for (unsigned char c : line) {
        node = Step(node, c);
        report(node);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace tarnwick
