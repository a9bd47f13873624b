#pragma once
// A clipboard that keeps the last text it was given (none until the first).
#include <optional>
#include <string>

#include "common/clipboard.h"

namespace tarnwick::test {

class RecordingClipboard final : public Clipboard {
public:
    void SetText(const std::string& text) override { this->text = text; }
    std::optional<std::string> text;
};

}  // namespace tarnwick::test
