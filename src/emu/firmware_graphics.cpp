// The firmware's drawing routines, on the emulated screen. They take the board's
// arguments (ints in r0-r3, then on the stack; DrawCircle's aspect as a double where the
// board's float ABI puts it) and clip to the screen as the firmware does.
#include <bit>
#include <vector>

#include "common/hex.h"
#include "emu/emulated_firmware.h"

namespace tarnwick::emu {
namespace {

// Keeps the bits and reads them as two's complement: 0xFFFFFFFF becomes -1, so a shape can start
// left of or above the screen.
int Signed(std::uint32_t v) { return static_cast<int>(v); }

}  // namespace

// Gathers the argument words first, then draws according to the routine. A nullopt means the call
// is done and the CSUB goes on; a FirmwareStop ends the run with a message for the user. No case
// writes a result register, since ReadBuffer answers through the CSUB's memory.
std::optional<FirmwareStop> EmulatedFirmware::ServeGraphics(const CallTableEntry& entry, CoreAccess& core) {
    const std::string name = entry.name;
    // The arguments as words; a stack the CSUB may not read is its fault.
    std::vector<std::uint32_t> a;
    // Fetch no more words than the routine takes: a word beyond them could lie on stack the CSUB
    // may not read, and a correct call would then be stopped. DrawCircle's six leave out the
    // aspect, which is fetched in its own case. The 5 at the end covers four coordinates plus a
    // colour or a buffer address.
    const int words = entry.routine == Routine::DrawBitmap || entry.routine == Routine::DrawTriangle ? 8
                      : entry.routine == Routine::DrawCircle                                         ? 6
                      : entry.routine == Routine::DrawLine                                           ? 6
                      : entry.routine == Routine::ScrollLCD                                          ? 1
                                                                                                     : 5;
    for (int i = 0; i < words; ++i) {
        const auto w = Argument(core, i);
        if (!w)
            return FirmwareStop{RunOutcome::FirmwareMisuse, "calls " + name + " with a stack pointer (" +
                                                                HexAddress(core.Sp()) +
                                                                ") whose arguments it may not read"};
        a.push_back(*w);
    }
    EmulatedScreen& s = *screen_;
    const auto misuse = [&](const std::string& what) { return FirmwareStop{RunOutcome::FirmwareMisuse, what}; };
    switch (entry.routine) {
        case Routine::DrawRectangle: s.Rectangle(Signed(a[0]), Signed(a[1]), Signed(a[2]), Signed(a[3]), a[4]); break;
        case Routine::DrawLine:
            s.Line(Signed(a[0]), Signed(a[1]), Signed(a[2]), Signed(a[3]), Signed(a[4]), a[5]);
            break;
        case Routine::DrawBitmap: {
            const int width = Signed(a[2]), height = Signed(a[3]), scale = Signed(a[4]);
            // The product is taken in 64 bits, because 65536 x 65536 would overflow an int. The
            // limit is 1048576 pixels before scaling, so 1024x1024 still passes. A width or height
            // of 0 is allowed and draws from an empty bitmap.
            if (width < 0 || height < 0 || scale < 1 || std::int64_t{width} * height > 0x100000)
                return misuse("passes DrawBitmap a bitmap of " + std::to_string(width) + "x" + std::to_string(height) +
                              " at scale " + std::to_string(scale));
            // One bit a pixel, rounded up to whole bytes over the whole bitmap and not row by row:
            // 5x3 is 15 bits, so 2 bytes.
            std::vector<std::uint8_t> bits((static_cast<std::size_t>(width) * height + 7) / 8);
            // With no pixels there is nothing to read, so the address in a[7] is not looked at.
            if (!bits.empty() && !core.ReadAsCsub(a[7], bits.data(), static_cast<std::uint32_t>(bits.size())))
                return misuse("passes DrawBitmap the bitmap at " + HexAddress(a[7]) + ", where no " +
                              std::to_string(bits.size()) + " bytes lie that the CSUB may read");
            s.Bitmap(Signed(a[0]), Signed(a[1]), width, height, scale, a[5], Signed(a[6]), bits);
            break;
        }
        case Routine::DrawBuffer:
        case Routine::ReadBuffer: {
            // Three bytes a pixel (blue, green, red: the 0xRRGGBB word's bytes in memory
            // order), row by row over the rectangle given by its corners.
            const int x1 = std::min(Signed(a[0]), Signed(a[2])), x2 = std::max(Signed(a[0]), Signed(a[2]));
            // The corners may come in either order; sorting them lets the loops below run upwards.
            const int y1 = std::min(Signed(a[1]), Signed(a[3])), y2 = std::max(Signed(a[1]), Signed(a[3]));
            // Both corners belong to the rectangle, hence the + 1: x from 10 to 12 and y from 5 to
            // 5 is 3 pixels, and equal corners are one pixel.
            const std::int64_t pixels = (std::int64_t{x2} - x1 + 1) * (std::int64_t{y2} - y1 + 1);
            // Tested before the buffer is allocated. The largest area that passes, 4194304 pixels,
            // takes 12582912 bytes.
            if (pixels > 0x400000)
                return misuse("passes " + name + " a rectangle of " + std::to_string(pixels) + " pixels");
            std::vector<std::uint8_t> rgb(static_cast<std::size_t>(pixels) * 3);
            const auto size = static_cast<std::uint32_t>(rgb.size());
            if (entry.routine == Routine::DrawBuffer) {
                // The whole block is fetched before the first pixel is drawn, so a bad address
                // leaves the screen as it was.
                if (!core.ReadAsCsub(a[4], rgb.data(), size))
                    return misuse("passes DrawBuffer the pixels at " + HexAddress(a[4]) + ", where no " +
                                  std::to_string(size) + " bytes lie that the CSUB may read");
                // The index moves on for pixels off the screen too, which keeps the rest of the
                // picture in place. The bytes 10 20 30 (hex) become the colour 0x302010.
                std::size_t i = 0;
                for (int y = y1; y <= y2; ++y)
                    for (int x = x1; x <= x2; ++x, i += 3)
                        s.Pixel(x, y, std::uint32_t{rgb[i + 2]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i]);
            } else {
                std::size_t i = 0;
                for (int y = y1; y <= y2; ++y)
                    for (int x = x1; x <= x2; ++x, i += 3) {
                        // Pixels outside the screen are stored as 0, so the buffer keeps the full
                        // shape of the rectangle, and ColourAt is asked only for points on the
                        // screen.
                        const bool on = x >= 0 && y >= 0 && x < s.Width() && y < s.Height();
                        const std::uint32_t c = on ? s.ColourAt(x, y) : 0;
                        // The reverse of DrawBuffer's packing: 0x123456 is stored as 56 34 12, and
                        // the word's top byte is dropped.
                        rgb[i] = static_cast<std::uint8_t>(c);
                        rgb[i + 1] = static_cast<std::uint8_t>(c >> 8);
                        rgb[i + 2] = static_cast<std::uint8_t>(c >> 16);
                    }
                if (!core.WriteAsCsub(a[4], rgb.data(), size))
                    return misuse("passes ReadBuffer the address " + HexAddress(a[4]) +
                                  ", where the CSUB may not write " + std::to_string(size) + " bytes");
            }
            break;
        }
        case Routine::ScrollLCD: s.Scroll(Signed(a[0])); break;
        case Routine::DrawCircle: {
            // (x, y, radius, width, colour, fill, MMFLOAT aspect): the aspect in d0 on the
            // CMM2, else on the stack after the two ints, 8-aligned.
            double aspect = 0;
            // A double in d0 uses up none of r0-r3, so the six ints gathered above lie in the same
            // places under both ABIs.
            if (board_.floatAbi == FloatAbi::Hard) {
                aspect = std::bit_cast<double>(core.DoubleReg(0));
            } else {
                std::uint64_t bits = 0;
                // The fifth and sixth ints take Sp and Sp + 4, so the double's eight bytes start
                // at Sp + 8.
                if (!core.ReadAsCsub(core.Sp() + 8, &bits, 8))
                    return misuse("calls DrawCircle with a stack whose aspect it may not read");
                aspect = std::bit_cast<double>(bits);
            }
            // Written as a negated range so that a NaN, which fails both comparisons, is refused
            // as well. The bounds 0.01 and 100 are themselves refused.
            if (!(aspect > 0.01 && aspect < 100))
                return misuse("passes DrawCircle the aspect " + std::to_string(aspect) + " (1 draws a circle)");
            s.Circle(Signed(a[0]), Signed(a[1]), Signed(a[2]), Signed(a[3]), a[4], Signed(a[5]), aspect);
            break;
        }
        case Routine::DrawTriangle:
            s.Triangle(Signed(a[0]), Signed(a[1]), Signed(a[2]), Signed(a[3]), Signed(a[4]), Signed(a[5]), a[6],
                       Signed(a[7]));
            break;
        default: break;
    }
    return std::nullopt;
}

}  // namespace tarnwick::emu
