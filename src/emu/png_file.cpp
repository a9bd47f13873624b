/*
 * Encodes packed 8-bit RGB pixels as a PNG held in a string. PngBytes checks the size and owns the
 * libpng structs, while Encode makes the write calls in the order libpng needs, its output
 * arriving through Append. A libpng error makes Encode return false, which PngBytes throws on
 * after freeing.
 */
#include "emu/png_file.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

namespace tarnwick::emu {
namespace {

void Append(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

// Must be passed although a string needs no flushing: given null, libpng would use its default,
// which treats the io pointer as a FILE*.
void Flush(png_structp) {}

// libpng reports its errors by jumping back to the setjmp in PngBytes; everything with a
// destructor there lives outside the jump's reach (created before it, destroyed after).
bool Encode(png_structp png, png_infop info, int width, int height, const std::vector<std::uint8_t>& rgb,
            std::string& out) {
    // NOLINTNEXTLINE(cert-err52-cpp)
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &out, &Append, &Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows have no padding: at width 4, row 2 starts at byte 24.
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::string PngBytes(int width, int height, const std::vector<std::uint8_t>& rgb) {
    // Keeps Encode's row pointers inside rgb; 2 by 2 pixels need exactly 12 bytes.
    if (rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
        throw std::invalid_argument("PngBytes: the pixels do not match the size");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::string out;
    const bool done = info && Encode(png, info, width, height, rgb, out);
    // Comes before the throw so that failure frees the structs too.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!done) throw std::runtime_error("libpng could not make the picture");
    return out;
}

}  // namespace tarnwick::emu
