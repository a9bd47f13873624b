#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::emu {

// An 8-bit RGB picture (3 bytes a pixel, row by row from the top) as the bytes of a PNG
// file, made with libpng. Throws std::runtime_error when libpng fails.
std::string PngBytes(int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace tarnwick::emu
