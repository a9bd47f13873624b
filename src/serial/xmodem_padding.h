#pragma once
#include <cstddef>
#include <string_view>

namespace tarnwick {

// What to make of the zeros that end a file received with XMODEM: the sender fills its
// last block with them and sends no length, so they cannot be told from the file's own.
struct XmodemPadding {
    bool text = false;      // the file is text: no NUL and no control byte but TAB, LF, FF, CR, ESC, Ctrl-Z
    std::size_t zeros = 0;  // zero bytes that end the last 128-byte block
};

// Judges `received` (whole blocks): a text file's zeros are the fill, to be removed; a
// binary file's may be its own and are kept.
XmodemPadding JudgePadding(std::string_view received);

}  // namespace tarnwick
