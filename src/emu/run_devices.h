#pragma once
// The screen, pins and clock options of a run, checked and applied to RunOptions, and the
// files they ask for written after the call: the screen as a PNG picture, the pins as a
// Value Change Dump.
#include <string>
#include <vector>

#include "common/board.h"
#include "emu/csub_emulator.h"

namespace tarnwick::emu {

struct DeviceOptions {
    std::string screenFile;                // --screen: the PNG to write
    std::string screenSize;                // --screen-size WxH
    std::string pinsFile;                  // --pins: the VCD to write
    std::string pinsInFile;                // --pins-in: a VCD whose levels the pins are given
    std::vector<std::string> pinSettings;  // --pin GP5=1
    bool timing = false;                   // --timing
};

// Throws std::invalid_argument with a message that names the option.
void ApplyDeviceOptions(const DeviceOptions& devices, BoardId board, RunOptions& options);

// Writes the files asked for; the lines to show ("screen: 320x240 pixels written to
// shot.png"). Throws std::runtime_error when a file cannot be written.
std::vector<std::string> WriteDeviceOutputs(const DeviceOptions& devices, BoardId board, const RunResult& result);

// "1234567 cycles of the Cortex-M0+ at 133 MHz and 1500 us of waits: 10.782 ms (...)".
std::string TimingLine(const Board& board, const RunResult& result);

}  // namespace tarnwick::emu
