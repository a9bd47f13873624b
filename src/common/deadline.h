#pragma once
#include <chrono>

namespace tarnwick {

// Milliseconds until `deadline` on the steady clock, 0 once it has passed: what the serial
// waits, which take an int of milliseconds, are given.
inline int MsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace tarnwick
