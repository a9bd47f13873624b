#pragma once

namespace tarnwick {

// Tells which bytes of a board's output take room on the screen: an escape sequence
// (CSI, and the strings of OSC, DCS and their kind) takes none, wherever it stands. The
// PicoMite sends ESC "[?7h" at each input line, the CMM2 colour resets after an error,
// programs colours and cursor moves.
class EscapeFilter {
public:
    // False for ESC and every byte of the sequence it starts; true for the others.
    bool Shows(unsigned char c);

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
