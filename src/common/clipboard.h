#pragma once
#include <string>

namespace tarnwick {

// The system clipboard as plain 8-bit text. Offering text never fails loudly:
// an implementation that cannot reach a clipboard skips the copy silently.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void SetText(const std::string& text) = 0;
    // False where SetText would skip the copy: the text need not be kept whole for it.
    virtual bool TakesText() const { return true; }
};

class NoClipboard final : public Clipboard {
public:
    void SetText(const std::string&) override {}
    bool TakesText() const override { return false; }
};

}  // namespace tarnwick
