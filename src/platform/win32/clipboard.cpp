// The Windows clipboard, offered the text as CF_TEXT. Any failure skips the copy quietly.
#include <windows.h>

#include <cstring>

#include "platform/platform.h"

namespace tarnwick::platform {
namespace {

class WindowsClipboard final : public Clipboard {
public:
    void SetText(const std::string& text) override {
        if (!OpenClipboard(nullptr)) return;
        // Zero-filled, so the byte after the text is the terminator CF_TEXT needs.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, text.size() + 1);
        if (block) {
            if (void* p = GlobalLock(block)) {
                std::memcpy(p, text.data(), text.size());
                GlobalUnlock(block);
                EmptyClipboard();
                // The clipboard owns the block once it has taken it.
                if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
            } else {
                GlobalFree(block);
            }
        }
        CloseClipboard();
    }
};

}  // namespace

std::unique_ptr<Clipboard> MakeClipboard(ClipboardWarning) { return std::make_unique<WindowsClipboard>(); }

}  // namespace tarnwick::platform
