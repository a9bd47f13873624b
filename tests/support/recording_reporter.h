#pragma once
// An error box that keeps every message it was given, in order.
#include <string>
#include <vector>

#include "common/error_reporter.h"

namespace tarnwick::test {

class RecordingReporter final : public ErrorReporter {
public:
    void ShowError(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

}  // namespace tarnwick::test
