#pragma once

namespace tarnwick {

// Tells the bytes a terminal shows from those of escape sequences, which take no room on
// the screen: the board's console sends them wherever it likes (the PicoMite ESC "[?7h"
// at each input line, the CMM2 ESC "[?25h" after an error, programs their colours), and
// whoever reads the console's lines has to look through them.
class EscapeFilter {
public:
    // False for ESC and every byte of a sequence it starts.
    bool Visible(unsigned char c);

private:
    enum class Escape {
        None,
        Esc,        // after ESC
        Csi,        // ESC [ ... up to a final byte 0x40-0x7E
        String,     // ESC ] / P / X / ^ / _ ... up to BEL or ESC backslash
        StringEsc,  // ESC inside a string
    };
    Escape escape_ = Escape::None;
};

}  // namespace tarnwick
