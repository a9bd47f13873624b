/*
 * Fits a dialog template to the screen before its window exists, and centres a window that already
 * does. FittedDialogTemplate copies the template out of the program's resources, lets
 * FittingPointSize try font sizes through MeasureShellFont, and changes nothing in the copy but
 * the point size. CentreOverOwner reads the live window's rectangle and moves it. Both take their
 * limits from WorkAreaNear.
 */
#include "winapp/dialog_placement.h"

#include <cstring>

#include "winapp/dialog_fit.h"

namespace tarnwick::winapp {

namespace {

ScreenRect FromRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// A null `window` gets the primary monitor's work area, and the fallback below describes that
// monitor too.
ScreenRect WorkAreaNear(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
    if (monitor && GetMonitorInfoW(monitor, &info)) return FromRect(info.rcWork);
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return FromRect(area);
}

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    if (!screen) return 96;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The base units a dialog with the shell font of `pointSize` gets on this screen,
// measured as the dialog manager does: the average width of the 52 letters, and the
// font's height.
BaseUnits MeasureShellFont(int pointSize) {
    HDC screen = GetDC(nullptr);
    if (!screen) return {};
    // A negative height asks for the character height without internal leading, as point sizes are
    // meant: 9 points at 96 DPI give -12, at 144 DPI -18.
    const int height = -MulDiv(pointSize, GetDeviceCaps(screen, LOGPIXELSY), 72);
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg 2");
    BaseUnits units;
    if (font) {
        HGDIOBJ old = SelectObject(screen, font);
        TEXTMETRICW metrics{};
        SIZE letters{};
        static const wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        // The average is rounded to the nearest pixel: letters 338 pixels wide give 338 / 26 = 13,
        // then (13 + 1) / 2 = 7 for 6.5. If either call fails, the units stay zero.
        if (GetTextMetricsW(screen, &metrics) && GetTextExtentPoint32W(screen, kLetters, 52, &letters))
            units = {(letters.cx / 26 + 1) / 2, metrics.tmHeight};
        // A font cannot be deleted while it is selected into a device context.
        SelectObject(screen, old);
        DeleteObject(font);
    }
    ReleaseDC(nullptr, screen);
    return units;
}

}  // namespace

std::vector<std::uint8_t> FittedDialogTemplate(int templateId, HWND owner) {
    const HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(templateId), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    const auto* first = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> bytes(first, first + SizeofResource(module, found));

    const std::optional<DialogTemplateFont> font = ReadDialogTemplateFont(bytes);
    if (!font) return bytes;
    RECT frame{0, 0, 0, 0};
    // Grown from an empty rectangle, the result is the frame alone: {-8, -31, 8, 8} would mean 16
    // by 39 pixels.
    AdjustWindowRectEx(&frame, font->style, FALSE, font->exStyle);
    const ScreenRect area = WorkAreaNear(owner);
    const int fitting = FittingPointSize(font->dialogUnits, font->pointSize, SmallestPointSize(ScreenDpi()),
                                         {frame.right - frame.left, frame.bottom - frame.top},
                                         {area.Width(), area.Height()}, MeasureShellFont);
    if (fitting != font->pointSize) {
        const auto word = static_cast<std::uint16_t>(fitting);
        std::memcpy(bytes.data() + font->pointSizeAt, &word, sizeof word);  // little-endian, as the template
    }
    return bytes;
}

void CentreOverOwner(HWND window) {
    RECT own{};
    if (!GetWindowRect(window, &own)) return;
    const HWND owner = GetWindow(window, GW_OWNER);
    std::optional<ScreenRect> over;
    // A minimised window's rectangle is parked off the screen, so it is no place to centre on.
    RECT ownerRect{};
    if (owner && IsWindowVisible(owner) && !IsIconic(owner) && GetWindowRect(owner, &ownerRect))
        over = FromRect(ownerRect);
    // A hidden or minimised owner still decides the monitor.
    const ScreenRect area = WorkAreaNear(owner ? owner : window);
    const ScreenPoint at = CentredOver(over, {own.right - own.left, own.bottom - own.top}, area);
    SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tarnwick::winapp
