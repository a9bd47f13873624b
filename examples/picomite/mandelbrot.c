/*
 * mandelbrot.c - draws the Mandelbrot set on the PicoMite's LCD panel, a pixel at a time
 * through the firmware's DrawRectangle, over the whole screen (HRes x VRes).
 *
 *     MANDELBROT 32        ' at most 32 steps a point: more is finer and slower
 *
 * The RP2040 has no FPU: the sums are in fixed point, 12 bits after the point, in 32-bit
 * integers (every value stays below 16 before it escapes, so a product fits).
 */
#include "picomite.h"

#define ONE 4096 /* 1.0 in fixed point */

/* A colour for a point that escaped after n of at most depth steps: deep blue to gold,
 * brightening fast at first (most points escape within a few steps). */
static int shade(int n, int depth)
{
    int left = depth - n;
    int t = 255 - IDiv(255 * left * left, depth * depth);
    int r = t;
    int g = IDiv(t * t, 255);
    int b = 128 + (t < 64 ? t * 2 : 127 - IDiv(t, 2));
    return (r << 16) | (g << 8) | b;
}

void main(long long *steps)
{
    int depth = (int)*steps;
    int width = HRes, height = VRes;
    int step = IDiv(3 * ONE + ONE / 2, width); /* 3.5 across */
    int x, y;
    if (depth < 1)
        depth = 1;
    for (y = 0; y < height; y++) {
        int ci = (y - height / 2) * step;
        for (x = 0; x < width; x++) {
            int cr = -5 * ONE / 2 + x * step;
            int zr = 0, zi = 0, n = 0;
            while (n < depth) {
                int rr = (zr * zr) >> 12, ii = (zi * zi) >> 12;
                if (rr + ii > 4 * ONE)
                    break;
                zi = ((zr * zi) >> 11) + ci;
                zr = rr - ii + cr;
                n++;
            }
            DrawRectangle(x, y, x, y, n == depth ? 0x000000 : shade(n, depth));
        }
    }
}
