/*
 * Computes a dialog's size in pixels, the font size at which it fits an area and the position to
 * open it at, and reads font and size from a binary DIALOGEX template. It is arithmetic on the
 * values passed in; the caller supplies font measurements through a callback.
 */
#include "winapp/dialog_fit.h"

#include <algorithm>

namespace tarnwick::winapp {

namespace {

// The rounding of Windows' MulDiv, which MapDialogRect uses.
int MulDiv(int value, int numerator, int denominator) {
    // The 64-bit product cannot overflow. Half the denominator, added away from zero, rounds
    // halves outwards: 2 * 1 / 4 gives 1 and -2 * 1 / 4 gives -1.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

bool Fits(PixelSize client, PixelSize frame, PixelSize area) {
    return client.width + frame.width <= area.width && client.height + frame.height <= area.height;
}

// Little-endian words of a template, each read only inside the bytes.
class TemplateReader {
public:
    explicit TemplateReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::optional<std::uint16_t> Word() {
        // A failed read leaves the position where it was.
        if (at_ + 2 > bytes_.size()) return std::nullopt;
        const auto value = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
        at_ += 2;
        return value;
    }
    std::optional<std::uint32_t> Dword() {
        const auto low = Word();
        const auto high = Word();
        if (!low || !high) return std::nullopt;
        return static_cast<std::uint32_t>(*low | (static_cast<std::uint32_t>(*high) << 16));
    }
    // A "sz_Or_Ord" field: 0 (none), 0xFFFF and an ordinal, or a NUL-terminated UTF-16 text.
    bool SkipNameOrOrdinal() {
        const auto first = Word();
        if (!first) return false;
        if (*first == 0) return true;
        // An ordinal is exactly one more word, with no NUL after it.
        if (*first == 0xFFFF) return Word().has_value();
        return SkipRestOfText();
    }
    bool SkipText() {
        // Unlike SkipNameOrOrdinal, gives 0xFFFF no special meaning: a title is text or empty.
        const auto first = Word();
        return first && (*first == 0 || SkipRestOfText());
    }
    std::size_t At() const { return at_; }

private:
    // After a text's first character: up to and past its NUL.
    bool SkipRestOfText() {
        for (;;) {
            const auto next = Word();
            if (!next) return false;
            if (*next == 0) return true;
        }
    }
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

constexpr std::uint32_t kSetFont = 0x40;  // DS_SETFONT

}  // namespace

PixelSize DialogPixels(PixelSize dialogUnits, BaseUnits units) {
    // A base unit spans 4 dialog units across and 8 down: 200 x 100 units at a base of 6 x 13
    // pixels make 300 x 163, the height rounded up from 162.5.
    return {MulDiv(dialogUnits.width, units.cx, 4), MulDiv(dialogUnits.height, units.cy, 8)};
}

int SmallestPointSize(int dpi) {
    if (dpi <= 0) return 7;
    // The point size, rounded up, that is at least as tall in pixels as 7 points at 96 dpi: 7 at
    // 96 dpi, 5 at 144, 4 at 192.
    return std::max(1, (7 * 96 + dpi - 1) / dpi);
}

int FittingPointSize(PixelSize dialogUnits, int pointSize, int smallest, PixelSize frame, PixelSize area,
                     const std::function<BaseUnits(int pointSize)>& measure) {
    // Goes down from the template's own size, so the first fit is the largest. `smallest` is
    // returned unmeasured and may still not fit; a template already below it keeps its size.
    for (int size = pointSize; size > smallest; --size)
        if (Fits(DialogPixels(dialogUnits, measure(size)), frame, area)) return size;
    return std::min(pointSize, smallest);
}

ScreenPoint CentredOver(const std::optional<ScreenRect>& owner, PixelSize size, ScreenRect area) {
    // Without an owner the dialog is centred in the area itself. For an owner at 900, 200 wide, a
    // 400 wide dialog starts at x = 800; an area ending at 1000 moves it to 600.
    const ScreenRect over = owner.value_or(area);
    int x = over.left + (over.Width() - size.width) / 2;
    int y = over.top + (over.Height() - size.height) / 2;
    // Into the area: the right and bottom edges first, so that the top-left corner wins.
    x = std::max(std::min(x, area.right - size.width), area.left);
    y = std::max(std::min(y, area.bottom - size.height), area.top);
    return {x, y};
}

std::optional<DialogTemplateFont> ReadDialogTemplateFont(std::span<const std::uint8_t> bytes) {
    TemplateReader r(bytes);
    const auto version = r.Word();
    const auto signature = r.Word();
    if (!version || !signature || *version != 1 || *signature != 0xFFFF) return std::nullopt;  // not DIALOGEX
    DialogTemplateFont font;
    // The fields are read in template order, even those not used later, because each read moves
    // the position on to the next.
    const auto helpId = r.Dword();
    const auto exStyle = r.Dword();
    const auto style = r.Dword();
    const auto items = r.Word();
    const auto x = r.Word();
    const auto y = r.Word();
    const auto cx = r.Word();
    const auto cy = r.Word();
    if (!helpId || !exStyle || !style || !items || !x || !y || !cx || !cy) return std::nullopt;
    // Without this style the template holds no point size, and the bytes after the title would be
    // misread as one.
    if ((*style & kSetFont) == 0) return std::nullopt;
    if (!r.SkipNameOrOrdinal() || !r.SkipNameOrOrdinal() || !r.SkipText()) return std::nullopt;  // menu, class, title
    font.style = *style;
    font.exStyle = *exStyle;
    font.dialogUnits = {static_cast<std::int16_t>(*cx), static_cast<std::int16_t>(*cy)};
    // Noted before the read, so that it is the offset of the point size itself, counted in bytes
    // from the template's start.
    font.pointSizeAt = r.At();
    const auto points = r.Word();
    if (!points) return std::nullopt;
    font.pointSize = *points;
    return font;
}

}  // namespace tarnwick::winapp
