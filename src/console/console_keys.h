#pragma once
#include <string>
#include <string_view>

namespace tarnwick {

// The byte that ends a console session: Ctrl-] (as telnet and picocom use it), a key no
// MMBasic program or editor needs.
inline constexpr char kQuitKey = 0x1D;

// What the typed bytes send to the board. Enter goes as CR alone, as the board's console
// expects (a terminal in raw mode sends CR; LF, or the CR LF of a line, becomes one CR);
// everything else, Ctrl-C and the escape sequences of the arrow keys included, goes as it
// is. Ctrl-] ends the session: what was typed before it in the same read still goes.
class KeyTranslator {
public:
    struct Keys {
        std::string toBoard;
        bool quit = false;
    };
    Keys Translate(std::string_view typed);

private:
    bool afterCr_ = false;  // a LF straight after a CR belongs to it
};

}  // namespace tarnwick
