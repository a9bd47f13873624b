#pragma once
#include <cstddef>
#include <cstdint>

namespace tarnwick::emu {

// Font 1 of the emulated FontTable, laid out as the firmware's fonts are (see the .cpp).
extern const std::uint8_t kFirmwareFont1[];
extern const std::size_t kFirmwareFont1Size;

}  // namespace tarnwick::emu
