#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace tarnwick::winapp {

// Sizes and places the tool's dialogs on screens of any size and DPI: a template's
// controls stay where they are in dialog units, and only the font, which dialog units
// follow, is made smaller when the dialog would not fit the screen's work area.

struct PixelSize {
    int width = 0;
    int height = 0;
};

struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// A font's dialog base units in pixels: horizontal (average character width) and vertical
// (character height). A dialog unit is a quarter of the first and an eighth of the second.
struct BaseUnits {
    int cx = 0;
    int cy = 0;
};

// The client area, in pixels, of a dialog of `dialogUnits` with a font of `units`.
PixelSize DialogPixels(PixelSize dialogUnits, BaseUnits units);

// The smallest point size a dialog is given at `dpi`: text as tall in pixels as 7 points
// at 96 DPI. Smaller text would be harder to read than a dialog that reaches past the
// screen's edge; at a large DPI setting it is the user's scale that gives way first.
int SmallestPointSize(int dpi);

// The largest point size, from `pointSize` down to `smallest`, at which a dialog of
// `dialogUnits` plus its `frame` (caption and borders) fits `area`; `smallest` when
// none does. `measure` gives a point size's base units on this screen.
int FittingPointSize(PixelSize dialogUnits, int pointSize, int smallest, PixelSize frame, PixelSize area,
                     const std::function<BaseUnits(int pointSize)>& measure);

// Where a window of `size` goes to be centred over `owner` (the whole of `area` when the
// window has no owner), moved into `area` where it would stick out; a window larger than
// `area` keeps its top-left corner (its caption) inside.
ScreenPoint CentredOver(const std::optional<ScreenRect>& owner, PixelSize size, ScreenRect area);

// What a DIALOGEX template (as the resource compiler writes it) says about its size and
// font. std::nullopt for bytes that are not such a template, or one without a font.
struct DialogTemplateFont {
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    PixelSize dialogUnits;        // cx, cy
    std::size_t pointSizeAt = 0;  // offset of the font's point size (a 16-bit word)
    int pointSize = 0;
};
std::optional<DialogTemplateFont> ReadDialogTemplateFont(std::span<const std::uint8_t> bytes);

}  // namespace tarnwick::winapp
