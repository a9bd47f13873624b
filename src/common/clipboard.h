#pragma once
#include <string>

namespace tarnwick {

// The system clipboard as plain 8-bit text. Offering text never fails loudly:
// an implementation that cannot reach a clipboard skips the copy silently.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void SetText(const std::string& text) = 0;
};

class NoClipboard final : public Clipboard {
public:
    void SetText(const std::string&) override {}
};

}  // namespace tarnwick
