/*
 * Keeps a picture in memory at the board's own colour depth and draws into it. A 0xRRGGBB colour
 * is cut down by ToStored on its way into pixels_ and widened by FromStored when read back, so a
 * reader can get a slightly different colour from the one drawn. The shapes end in Pixel, Span or
 * Rectangle, which clip, so callers may pass coordinates off the screen. RawAt and SetRaw reach
 * the same pixels as frame buffer bytes, without colour conversion.
 */
#include "emu/emulated_screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace tarnwick::emu {
namespace {

// The CMM2's video modes 1 to 9 (MODE n): the screen sizes it can show.
constexpr ScreenSize kCmm2Modes[] = {{800, 600}, {640, 400}, {320, 200}, {480, 432}, {240, 216},
                                     {256, 240}, {320, 240}, {640, 480}, {1024, 768}};
// Bounds the buffer a given size can ask for: 2048 x 2048 is 4194304 pixels of two bytes, 8 MiB.
constexpr int kLargestPanel = 2048;

std::uint8_t Red(std::uint32_t rgb) { return static_cast<std::uint8_t>(rgb >> 16); }
std::uint8_t Green(std::uint32_t rgb) { return static_cast<std::uint8_t>(rgb >> 8); }
std::uint8_t Blue(std::uint32_t rgb) { return static_cast<std::uint8_t>(rgb); }

// A colour of n bits widened to 8 the way displays do it: the top bits repeated below.
std::uint32_t Widen(std::uint32_t v, int bits) {
    // Copies of v are laid down from bit 7, each `bits` lower than the last, and one that would
    // hang over the bottom is shifted right instead. With 3 bits, 5 (101) goes to shifts 5, 2 and
    // -1: 10100000, 10100 and 10 make 10110110, or 182. Zero stays 0 and the highest value becomes
    // 255.
    std::uint32_t out = 0;
    for (int shift = 8 - bits; shift > -bits; shift -= bits) out |= shift >= 0 ? v << shift : v >> -shift;
    return out & 0xFF;
}

std::uint32_t FromStored(PixelFormat format, std::uint16_t v) {
    if (format == PixelFormat::Rgb332) return Widen(v >> 5 & 7, 3) << 16 | Widen(v >> 2 & 7, 3) << 8 | Widen(v & 3, 2);
    return Widen(v >> 11 & 31, 5) << 16 | Widen(v >> 5 & 63, 6) << 8 | Widen(v & 31, 5);
}

// Truncates each channel to its top bits, with no rounding. In Rgb332, 0xFF8040 becomes 7, 4 and
// 1, stored as 0xF1, which FromStored turns into 0xFF9255. Storing that again gives 0xF1, because
// widening keeps the top bits.
std::uint16_t ToStored(PixelFormat format, std::uint32_t rgb) {
    if (format == PixelFormat::Rgb332)
        return static_cast<std::uint16_t>((Red(rgb) >> 5) << 5 | (Green(rgb) >> 5) << 2 | Blue(rgb) >> 6);
    return static_cast<std::uint16_t>((Red(rgb) >> 3) << 11 | (Green(rgb) >> 2) << 5 | Blue(rgb) >> 3);
}

std::string Cmm2ModeList() {
    std::string list;
    for (const ScreenSize& s : kCmm2Modes)
        list += (list.empty() ? "" : ", ") + std::to_string(s.width) + "x" + std::to_string(s.height);
    return list;
}

}  // namespace

std::uint32_t ShownColour(PixelFormat format, std::uint32_t rgb) { return FromStored(format, ToStored(format, rgb)); }

ScreenSetup DefaultScreen(BoardId board) {
    if (board == BoardId::Cmm2) return {{800, 600}, PixelFormat::Rgb332};
    return {{320, 240}, PixelFormat::Rgb565};
}

ScreenSize ParseScreenSize(BoardId board, const std::string& text) {
    ScreenSize size;
    const std::size_t x = text.find_first_of("xX");
    const char* end = text.data() + text.size();
    // Without an x in the text, x is npos, and min keeps the end pointer inside the string.
    const auto w = std::from_chars(text.data(), text.data() + std::min(x, text.size()), size.width);
    // Both numbers must use up their text. The error code refuses an empty width ("x200"), the
    // last test an empty height ("800x"). A height too big for int leaves size.height at 0, which
    // the checks below refuse for either board.
    const bool parsed = x != std::string::npos && w.ptr == text.data() + x && w.ec == std::errc() &&
                        std::from_chars(text.data() + x + 1, end, size.height).ptr == end && x + 1 < text.size();
    if (board == BoardId::Cmm2) {
        for (const ScreenSize& s : kCmm2Modes)
            if (parsed && s.width == size.width && s.height == size.height) return size;
        throw std::invalid_argument("\"" + text + "\" is not a screen size of the CMM2's video modes (" +
                                    Cmm2ModeList() + ")");
    }
    if (!parsed || size.width < 1 || size.height < 1 || size.width > kLargestPanel || size.height > kLargestPanel)
        throw std::invalid_argument("\"" + text +
                                    "\" is not a screen size: give WIDTHxHEIGHT, such as 320x240, each 1 to " +
                                    std::to_string(kLargestPanel));
    return size;
}

// Zero is black in both formats, so a new screen starts black.
EmulatedScreen::EmulatedScreen(ScreenSetup setup)
    : setup_(setup), pixels_(static_cast<std::size_t>(setup.size.width) * setup.size.height, 0) {}

std::uint16_t EmulatedScreen::Store(std::uint32_t rgb) const { return ToStored(setup_.format, rgb); }

void EmulatedScreen::Pixel(int x, int y, std::uint32_t rgb) {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    pixels_[static_cast<std::size_t>(y) * Width() + x] = Store(rgb);
}

// Does not clip as Pixel does: x and y index pixels_ directly and must lie on the screen.
std::uint32_t EmulatedScreen::ColourAt(int x, int y) const {
    return FromStored(setup_.format, pixels_[static_cast<std::size_t>(y) * Width() + x]);
}

void EmulatedScreen::Span(int x1, int x2, int y, std::uint32_t rgb) {
    if (y < 0 || y >= Height()) return;
    // A span wholly off the screen ends up with from > to and draws nothing: 400 to 500 on a width
    // of 320 gives 400 and 319.
    const int from = std::max(0, std::min(x1, x2)), to = std::min(Width() - 1, std::max(x1, x2));
    const std::uint16_t v = Store(rgb);
    for (int x = from; x <= to; ++x) pixels_[static_cast<std::size_t>(y) * Width() + x] = v;
}

void EmulatedScreen::Rectangle(int x1, int y1, int x2, int y2, std::uint32_t rgb) {
    for (int y = std::max(0, std::min(y1, y2)); y <= std::min(Height() - 1, std::max(y1, y2)); ++y)
        Span(x1, x2, y, rgb);
}

void EmulatedScreen::Line(int x1, int y1, int x2, int y2, int width, std::uint32_t rgb) {
    const int w = std::max(1, width);
    if (y1 == y2) {
        Rectangle(x1, y1, x2, y2 + w - 1, rgb);
        return;
    }
    if (x1 == x2) {
        Rectangle(x1, y1, x2 + w - 1, y2, rgb);
        return;
    }
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    // dy is kept negative, so err holds the balance of both axes and one loop serves every slope.
    // From (0,0) to (3,1), err starts at 2 and the points are (0,0), (1,0), (2,1) and (3,1).
    int err = dx + dy;
    for (;;) {
        if (w == 1)
            Pixel(x1, y1, rgb);
        else
            Rectangle(x1, y1, x1 + w - 1, y1 + w - 1, rgb);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            if (x1 == x2) break;
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            if (y1 == y2) break;
            err += dx;
            y1 += sy;
        }
    }
}

void EmulatedScreen::Bitmap(int x, int y, int width, int height, int scale, std::uint32_t fg, std::int64_t bg,
                            std::span<const std::uint8_t> bits) {
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const std::size_t bit = static_cast<std::size_t>(row) * width + col;
            // Rows are not padded to whole bytes: with width 5, row 1 starts at bit 5, mask 0x04
            // of the first byte. Bits past the end of the data count as 0.
            const bool set = bit / 8 < bits.size() && (bits[bit / 8] & (0x80 >> (bit % 8))) != 0;
            if (!set && bg < 0) continue;
            const std::uint32_t c = set ? fg : static_cast<std::uint32_t>(bg);
            Rectangle(x + col * scale, y + row * scale, x + col * scale + scale - 1, y + row * scale + scale - 1, c);
        }
}

void EmulatedScreen::Circle(int x, int y, int radius, int width, std::uint32_t rgb, std::int64_t fill, double aspect) {
    const auto inDisc = [aspect](int dx, int dy, int r) {
        // Needed because r * r + r is not negative for r = -1 or below, so the centre would pass
        // as inside.
        if (r < 0) return false;
        const double ex = dx / aspect;
        return ex * ex + double(dy) * dy <= double(r) * r + r;
    };
    // When the width exceeds the radius this is negative, no point is inside, and the whole disc
    // gets the outline colour.
    const int inner = radius - std::max(1, width);
    // An aspect above 1 stretches the disc sideways, so the box must grow too: radius 10 at 1.5
    // needs 17 columns each side.
    const int reach = static_cast<int>(std::ceil((radius + 1) * std::max(1.0, aspect)));
    for (int dy = -radius - 1; dy <= radius + 1; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            if (!inDisc(dx, dy, radius)) continue;
            if (!inDisc(dx, dy, inner))
                Pixel(x + dx, y + dy, rgb);
            else if (fill >= 0)
                Pixel(x + dx, y + dy, static_cast<std::uint32_t>(fill));
        }
}

void EmulatedScreen::Triangle(int x0, int y0, int x1, int y1, int x2, int y2, std::uint32_t rgb, std::int64_t fill) {
    if (fill >= 0) {
        // Corners by height, then each row from the long edge (0 to 2) to the short ones.
        if (y0 > y1) std::swap(y0, y1), std::swap(x0, x1);
        if (y1 > y2) std::swap(y1, y2), std::swap(x1, x2);
        if (y0 > y1) std::swap(y0, y1), std::swap(x0, x1);
        const auto along = [](int xa, int ya, int xb, int yb, int y) {
            // A level edge has no slope to divide by, so its first corner's x stands for it.
            return yb == ya ? xa : xa + (xb - xa) * (y - ya) / (yb - ya);
        };
        for (int y = y0; y <= y2; ++y) {
            const int a = along(x0, y0, x2, y2, y);
            // Row y1 already uses the lower edge. With a level top, b is then x1 at once and the
            // first row is filled from x0 to x1.
            const int b = y < y1 ? along(x0, y0, x1, y1, y) : along(x1, y1, x2, y2, y);
            Span(a, b, y, static_cast<std::uint32_t>(fill));
        }
    }
    // Drawn after the fill, so that the outline stays on top of it.
    Line(x0, y0, x1, y1, 1, rgb);
    Line(x1, y1, x2, y2, 1, rgb);
    Line(x2, y2, x0, y0, 1, rgb);
}

void EmulatedScreen::Scroll(int lines) {
    const std::size_t row = static_cast<std::size_t>(Width());
    // Scrolling by the height or more just clears the screen; the clamp keeps the ranges below
    // inside pixels_.
    const int n = std::clamp(lines, -Height(), Height());
    if (n > 0) {
        std::copy(pixels_.begin() + n * row, pixels_.end(), pixels_.begin());
        std::fill(pixels_.end() - n * row, pixels_.end(), 0);
    } else if (n < 0) {
        // Source and target overlap with the target further on, so copying must start from the end
        // or rows would be overwritten before they are moved.
        std::copy_backward(pixels_.begin(), pixels_.end() + n * row, pixels_.end());
        std::fill(pixels_.begin(), pixels_.begin() - n * row, 0);
    }
}

std::uint32_t EmulatedScreen::FrameBufferBytes() const {
    return static_cast<std::uint32_t>(pixels_.size() * BytesPerPixel());
}

std::uint32_t EmulatedScreen::RawAt(std::uint32_t offset, unsigned size) const {
    std::uint32_t v = 0;
    // Bytes are put together lowest first, and those past the frame buffer read as 0. The result
    // has room for a size of up to 4.
    for (unsigned i = 0; i < size && offset + i < FrameBufferBytes(); ++i) {
        const std::uint32_t at = offset + i;
        const std::uint16_t p = pixels_[at / BytesPerPixel()];
        const std::uint32_t byte = BytesPerPixel() == 1 ? p : (at % 2 == 0 ? p & 0xFF : p >> 8);
        v |= byte << (8 * i);
    }
    return v;
}

void EmulatedScreen::SetRaw(std::uint32_t offset, unsigned size, std::uint64_t value) {
    for (unsigned i = 0; i < size && offset + i < FrameBufferBytes(); ++i) {
        const std::uint32_t at = offset + i;
        const auto byte = static_cast<std::uint16_t>(value >> (8 * i) & 0xFF);
        std::uint16_t& p = pixels_[at / BytesPerPixel()];
        // With two bytes a pixel, an even offset is the low byte and an odd one the high byte; the
        // other half is kept, so a one-byte write changes half a pixel.
        if (BytesPerPixel() == 1)
            p = byte;
        else
            p = at % 2 == 0 ? static_cast<std::uint16_t>((p & 0xFF00) | byte)
                            : static_cast<std::uint16_t>((p & 0x00FF) | byte << 8);
    }
}

std::vector<std::uint8_t> EmulatedScreen::Rgb() const {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(pixels_.size() * 3);
    for (const std::uint16_t p : pixels_) {
        const std::uint32_t c = FromStored(setup_.format, p);
        rgb.insert(rgb.end(), {Red(c), Green(c), Blue(c)});
    }
    return rgb;
}

}  // namespace tarnwick::emu
