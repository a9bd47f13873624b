#pragma once
// The board's display as tarnwick run keeps it: a width and height, the colour depth the
// board stores (the CMM2's 8-bit mode as 3 bits red, 3 green, 2 blue; a PicoMite's LCD
// panel as 5, 6 and 5 bits), and the drawing the firmware's graphics routines do. Colours
// come in as 0xRRGGBB, as the firmware takes them, and are kept at the board's depth, so
// that the picture shows what the board would show.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/board.h"

namespace tarnwick::emu {

enum class PixelFormat {
    Rgb332,  // a byte a pixel: the CMM2's 8-bit video modes with their default palette
    Rgb565,  // two bytes a pixel: the PicoMite's SPI LCD panels
};

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// The display of a board: the CMM2 in its 800x600 8-bit mode (or another of its modes),
// a PicoMite with a 320x240 panel unless told otherwise.
struct ScreenSetup {
    ScreenSize size;
    PixelFormat format = PixelFormat::Rgb565;
};
ScreenSetup DefaultScreen(BoardId board);
// "800x600" -> the size, checked against what the board can show; throws
// std::invalid_argument with the sizes that would do.
ScreenSize ParseScreenSize(BoardId board, const std::string& text);

class EmulatedScreen {
public:
    explicit EmulatedScreen(ScreenSetup setup);

    int Width() const { return setup_.size.width; }
    int Height() const { return setup_.size.height; }
    PixelFormat Format() const { return setup_.format; }
    int BytesPerPixel() const { return setup_.format == PixelFormat::Rgb332 ? 1 : 2; }

    // A pixel off the screen is left out, as the firmware clips.
    void Pixel(int x, int y, std::uint32_t rgb);
    // 0xRRGGBB as the display shows it (after the board's colour depth).
    std::uint32_t ColourAt(int x, int y) const;
    // The corners in any order, both included.
    void Rectangle(int x1, int y1, int x2, int y2, std::uint32_t rgb);
    // Bresenham's line; a width above 1 draws a square of that side at every point (a
    // horizontal or vertical line: a rectangle that wide below or right of it).
    void Line(int x1, int y1, int x2, int y2, int width, std::uint32_t rgb);
    // One bit a pixel, rows packed one after the other from the top bit of the first byte;
    // every bit drawn as a scale x scale square; background < 0 leaves 0 bits alone.
    void Bitmap(int x, int y, int width, int height, int scale, std::uint32_t fg, std::int64_t bg,
                std::span<const std::uint8_t> bits);
    // The points with (dx / aspect)^2 + dy^2 <= r^2 + r make the disc of radius r; the
    // outline of width w is the disc of r less that of r - w, the inside (fill >= 0) is the
    // disc of r - w.
    void Circle(int x, int y, int radius, int width, std::uint32_t rgb, std::int64_t fill, double aspect);
    // The outline as three lines; fill >= 0 first fills it a row at a time.
    void Triangle(int x0, int y0, int x1, int y1, int x2, int y2, std::uint32_t rgb, std::int64_t fill);
    // Moves the picture up by `lines` (down when negative); the lines that come in are black.
    void Scroll(int lines);

    // The frame buffer as the board stores it (CMM2): the pixel at a byte offset.
    std::uint32_t RawAt(std::uint32_t offset, unsigned size) const;
    void SetRaw(std::uint32_t offset, unsigned size, std::uint64_t value);
    std::uint32_t FrameBufferBytes() const;

    // Red, green and blue bytes, row by row from the top: what a PNG file holds.
    std::vector<std::uint8_t> Rgb() const;

private:
    std::uint16_t Store(std::uint32_t rgb) const;
    void Span(int x1, int x2, int y, std::uint32_t rgb);

    ScreenSetup setup_;
    std::vector<std::uint16_t> pixels_;  // at the board's depth
};

// 0xRRGGBB as a display of that depth shows it.
std::uint32_t ShownColour(PixelFormat format, std::uint32_t rgb);

}  // namespace tarnwick::emu
