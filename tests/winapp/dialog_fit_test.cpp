// Fitting the dialogs to small screens and large DPI settings, and centring them.
#include "winapp/dialog_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick::winapp {
namespace {

// Base units that grow with the point size as the shell font's do (Tahoma at 96 DPI is
// 6 x 13 at 8 points): `dpi` scales them as Windows does.
BaseUnits ShellFontAt(int pointSize, int dpi) {
    const int pixels = pointSize * dpi / 72;  // the font's height in pixels
    return {pixels / 2 + (pixels >= 8 ? 1 : 0), pixels + pixels / 4 + 1};
}

TEST(DialogFit, TheFontShrinksOnlyAsFarAsTheScreenNeeds) {
    const PixelSize frame{16, 39};
    struct Case {
        std::string what;
        PixelSize dialogUnits;
        int dpi;
        PixelSize area;
    };
    const std::vector<Case> cases = {
        {"the main window at 96 DPI", {561, 338}, 96, {1024, 768}},
        {"the main window at 144 DPI", {561, 338}, 144, {1024, 768}},
        {"the options at 96 DPI", {621, 206}, 96, {1024, 768}},
        {"the options at 144 DPI", {621, 206}, 144, {1024, 768}},
        {"a small dialog at 144 DPI", {187, 70}, 144, {1024, 768}},
        {"the main window on a large screen", {561, 338}, 144, {2560, 1400}},
    };
    for (const Case& c : cases) {
        const auto measure = [&](int size) { return ShellFontAt(size, c.dpi); };
        const int smallest = SmallestPointSize(c.dpi);
        const int size = FittingPointSize(c.dialogUnits, 8, smallest, frame, c.area, measure);
        EXPECT_GE(size, smallest) << c.what;
        const PixelSize client = DialogPixels(c.dialogUnits, measure(size));
        EXPECT_LE(client.width + frame.width, c.area.width) << c.what << " at " << size << " points";
        EXPECT_LE(client.height + frame.height, c.area.height) << c.what << " at " << size << " points";
        if (size < 8) {  // one point more would not have fitted
            const PixelSize larger = DialogPixels(c.dialogUnits, measure(size + 1));
            EXPECT_TRUE(larger.width + frame.width > c.area.width || larger.height + frame.height > c.area.height)
                << c.what << ": " << size << " points is smaller than needed";
        }
    }
    // Never smaller than 7 points would be at 96 DPI: 9 pixels and more.
    for (int dpi : {96, 120, 144, 192, 288}) EXPECT_GE(SmallestPointSize(dpi) * dpi * 3, 7 * 96 * 3) << dpi;
    EXPECT_EQ(SmallestPointSize(96), 7);
    EXPECT_EQ(SmallestPointSize(144), 5);
    // Whatever fits at the template's size keeps it.
    EXPECT_EQ(FittingPointSize({187, 70}, 8, 6, frame, {1024, 768}, [](int s) { return ShellFontAt(s, 144); }), 8);
    EXPECT_EQ(FittingPointSize({561, 338}, 8, 6, frame, {2560, 1400}, [](int s) { return ShellFontAt(s, 144); }), 8);
    // Nothing fits: the smallest size, never below it.
    EXPECT_EQ(FittingPointSize({2000, 2000}, 8, 6, frame, {640, 480}, [](int s) { return ShellFontAt(s, 96); }), 6);
}

TEST(DialogFit, DialogUnitsBecomePixelsAsMapDialogRectRoundsThem) {
    EXPECT_EQ(DialogPixels({621, 206}, {7, 14}).width, 1087);  // 621 * 7 / 4 = 1086.75
    EXPECT_EQ(DialogPixels({621, 206}, {7, 14}).height, 361);  // 206 * 14 / 8 = 360.5
    EXPECT_EQ(DialogPixels({1, 1}, {6, 13}).width, 2);         // 1.5 rounds up
}

TEST(DialogFit, ADialogIsCentredOverItsOwnerAndKeptOnTheScreen) {
    const ScreenRect screen{0, 0, 1024, 768};
    struct Case {
        std::string what;
        std::optional<ScreenRect> owner;
        PixelSize size;
        ScreenRect area;
        ScreenPoint want;
    };
    const std::vector<Case> cases = {
        {"over its owner", ScreenRect{100, 50, 700, 550}, {200, 100}, screen, {300, 250}},
        {"no owner: the middle of the screen", std::nullopt, {200, 100}, screen, {412, 334}},
        {"an owner at the right edge: pulled in", ScreenRect{800, 100, 1024, 300}, {400, 100}, screen, {624, 150}},
        {"an owner partly off the top-left", ScreenRect{-300, -200, 100, 100}, {300, 200}, screen, {0, 0}},
        {"wider than the screen: its left edge shows", std::nullopt, {1200, 100}, screen, {0, 334}},
        {"a second monitor's work area",
         ScreenRect{1100, 10, 1500, 410},
         {200, 100},
         ScreenRect{1024, 0, 2048, 738},
         {1200, 160}},
        {"a taskbar at the top", std::nullopt, {200, 100}, ScreenRect{0, 40, 1024, 768}, {412, 354}},
    };
    for (const Case& c : cases) {
        const ScreenPoint at = CentredOver(c.owner, c.size, c.area);
        EXPECT_EQ(at.x, c.want.x) << c.what;
        EXPECT_EQ(at.y, c.want.y) << c.what;
    }
}

// A DIALOGEX template as the resource compiler writes it, with a title and a font.
std::vector<std::uint8_t> Template(std::uint32_t style, bool menuByName, const std::u16string& title) {
    std::vector<std::uint8_t> t;
    const auto word = [&](std::uint16_t w) {
        t.push_back(static_cast<std::uint8_t>(w & 0xFF));
        t.push_back(static_cast<std::uint8_t>(w >> 8));
    };
    const auto dword = [&](std::uint32_t d) {
        word(static_cast<std::uint16_t>(d & 0xFFFF));
        word(static_cast<std::uint16_t>(d >> 16));
    };
    const auto text = [&](const std::u16string& s) {
        for (char16_t c : s) word(c);
        word(0);
    };
    word(1);
    word(0xFFFF);
    dword(0);        // help id
    dword(0x40000);  // extended style
    dword(style);
    word(0);  // items
    word(0);
    word(0);
    word(561);
    word(338);
    if (menuByName)
        text(u"MENU");
    else
        word(0);
    word(0);  // class
    text(title);
    word(8);  // point size
    word(400);
    t.push_back(0);
    t.push_back(1);
    text(u"MS Shell Dlg");
    return t;
}

TEST(DialogFit, TheFontIsFoundInTemplatesAndBadBytesAreRefused) {
    const std::uint32_t setFont = 0x40 | 0x8;  // DS_SETFONT | DS_FIXEDSYS
    const auto plain = Template(setFont | 0x80000000u, false, u"ARM - Tarnwick");
    const auto font = ReadDialogTemplateFont(plain);
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->dialogUnits.width, 561);
    EXPECT_EQ(font->dialogUnits.height, 338);
    EXPECT_EQ(font->pointSize, 8);
    EXPECT_EQ(font->exStyle, 0x40000u);
    // 26 bytes of header, the menu and class words, the title and its NUL.
    EXPECT_EQ(font->pointSizeAt, 26u + 2 + 2 + 2 * 15);

    const auto named = ReadDialogTemplateFont(Template(setFont, true, u""));
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->pointSizeAt, 26u + 2 * 5 + 2 + 2);

    EXPECT_FALSE(ReadDialogTemplateFont(Template(0x8, false, u"no font")).has_value());
    for (std::size_t cut = 0; cut < font->pointSizeAt + 2; ++cut)  // every truncation before the size
        EXPECT_FALSE(ReadDialogTemplateFont(std::span(plain.data(), cut)).has_value()) << cut << " bytes";
    std::vector<std::uint8_t> old = plain;
    old[2] = 0;  // a DIALOG (not DIALOGEX) template
    EXPECT_FALSE(ReadDialogTemplateFont(old).has_value());
}

}  // namespace
}  // namespace tarnwick::winapp
