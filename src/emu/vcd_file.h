#pragma once
// Value Change Dumps (IEEE 1364), the files GTKWave, PulseView and sigrok-cli read: the
// pins' changes written with their times, and levels read back as inputs.
#include <cstdint>
#include <string>
#include <vector>

#include "common/board.h"
#include "emu/emulated_pins.h"

namespace tarnwick::emu {

// The dump of the lines' changes, one wire a line named as LineName gives, times in
// nanoseconds; `end` is the time the run ended, written last.
std::string VcdText(BoardId board, const std::vector<int>& gpios, const std::vector<PinChange>& changes,
                    std::uint64_t end);

// The levels of a dump as inputs: every one-bit wire whose name is a pin of the board
// (GP5, or pin5 on the CMM2; the scope is not looked at). Throws std::invalid_argument
// naming the line of the file that is wrong; `file` goes in front of messages.
std::vector<PinInput> ParseVcdInputs(BoardId board, const std::string& text, const std::string& file);

}  // namespace tarnwick::emu
