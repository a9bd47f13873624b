/*
 * blit.c - copies a sprite straight into the CMM2's frame buffer, the way games on the
 * CMM2 draw fast: a byte a pixel in the 8-bit video modes (3 bits red, 3 green, 2 blue),
 * rows HRes bytes apart. The sprite's 0 pixels are see-through.
 *
 *     BLIT MM.INFO(PAGE ADDRESS 0), 100, 50   ' the page, then the sprite's top left
 *
 * Parts of the sprite that would fall off the screen are left out; the title under it
 * comes from the firmware's font through DrawBitmap.
 */
#include "cmm2.h"

#define SIZE 16

/* A 16x16 ball: each character one pixel, '.' see-through. */
static const char ball[SIZE][SIZE + 1] = {
    "......aaaa......", "....aabbbbaa....", "...abbccccbba...", "..abccddddccba..",
    ".abcddeeeeddcba.", ".abcdeeffeedcba.", "abcdeffggffedcba", "abcdefghhgfedcba",
    "abcdefghhgfedcba", "abcdeffggffedcba", ".abcdeeffeedcba.", ".abcddeeeeddcba.",
    "..abccddddccba..", "...abbccccbba...", "....aabbbbaa....", "......aaaa......",
};

void main(long long *page, long long *left, long long *top)
{
    volatile unsigned char *screen = (volatile unsigned char *)(unsigned int)*page;
    int width = HRes, height = VRes;
    int x, y;
    char title[] = "CMM2";
    unsigned char *font = FontTable[0]; /* font 1: width, height, first character, count, bits */
    for (y = 0; y < SIZE; y++) {
        int sy = (int)*top + y;
        if (sy < 0 || sy >= height)
            continue;
        for (x = 0; x < SIZE; x++) {
            int sx = (int)*left + x;
            char c = ball[y][x];
            if (c == '.' || sx < 0 || sx >= width)
                continue;
            /* a to h: dark red to light yellow */
            screen[sy * width + sx] = (unsigned char)(0xE0 | (c - 'a') << 2 | (c >= 'g' ? 2 : 0));
        }
    }
    for (x = 0; title[x]; x++) {
        int bytes = (font[0] * font[1] + 7) / 8;
        DrawBitmap((int)*left - 8 + x * font[0], (int)*top + SIZE + 4, font[0], font[1], 1, 0xFFFFFF, -1,
                   font + 4 + (title[x] - font[2]) * bytes);
    }
}
