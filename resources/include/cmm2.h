/*
 * cmm2.h - the Colour Maximite 2's firmware routines and variables, for CSUBs. Shipped
 * with tarnwick, and on the include path of every build it makes: #include "cmm2.h" from
 * any folder.
 *
 * A CSUB has no library of its own: it calls the firmware through the function table,
 * an array of 32-bit addresses the firmware keeps for it. On the CMM2 the table is the
 * first thing in the firmware's code, after the vector table: 0x08000298 as its link
 * puts it (a firmware built otherwise may move it; tarnwick run --call-table then says
 * where). The CMM2 keeps no pointer to it in its vector table, unlike the PicoMite.
 *
 * The firmware is built hard-float: its routines take and return doubles in d0-d7, which
 * is what the CMM2's compiler options (-mfloat-abi=hard) give a CSUB too.
 *
 * Some entries are the address of a variable, not of a routine: DrawRectangle,
 * DrawBitmap, DrawBuffer, ReadBuffer and ScrollLCD are function pointers the video
 * driver sets (called through the pointer), HRes and VRes the screen's size. The macros
 * below read through them as the board does. The frame buffer itself is not in the
 * table: BASIC's MM.INFO(PAGE ADDRESS n) gives it, to pass to the CSUB.
 *
 * String literals travel with a CSUB built by tarnwick (after its code); globals do not.
 */
#ifndef CMM2_H
#define CMM2_H

#define CallTable ((volatile unsigned int *)0x08000298)
#define CMM2_ROUTINE(offset, type) ((type)CallTable[(offset) / 4])
#define CMM2_VARIABLE(offset, type) (*(type *)CallTable[(offset) / 4])

typedef double MMFLOAT;
/* The types of the routines the firmware keeps in variables */
typedef void (*RectangleRoutine)(int x1, int y1, int x2, int y2, int colour);
typedef void (*BitmapRoutine)(int x1, int y1, int width, int height, int scale, int fc, int bc, unsigned char *bitmap);
typedef void (*BufferRoutine)(int x1, int y1, int x2, int y2, unsigned char *pixels);
typedef void (*ScrollRoutine)(int lines);
typedef void (*HookRoutine)(void);

/* Console, memory and time */
#define uSec(us)                CMM2_ROUTINE(0x00, void (*)(unsigned long long))(us)
#define putConsole(c)           CMM2_ROUTINE(0x04, void (*)(int))(c)
#define getConsole()            CMM2_ROUTINE(0x08, int (*)(void))() /* -1 when nothing was typed */
#define MMPrintString(s)        CMM2_ROUTINE(0x20, void (*)(char *))(s)
#define IntToStr(s, n, base)    CMM2_ROUTINE(0x24, void (*)(char *, long long, unsigned int))(s, n, base)
#define CheckAbort()            CMM2_ROUTINE(0x28, void (*)(void))()
#define GetMemory(size)         CMM2_ROUTINE(0x2C, void *(*)(int))(size)
#define GetTempMemory(size)     CMM2_ROUTINE(0x30, void *(*)(int))(size)
#define FreeMemory(p)           CMM2_ROUTINE(0x34, void (*)(void *))(p)
#define SoftReset()             CMM2_ROUTINE(0x54, void (*)(void))()
#define error(...)              CMM2_ROUTINE(0x58, void (*)(char *, ...))(__VA_ARGS__)
#define FloatToStr(s, f, m, n, ch) \
    CMM2_ROUTINE(0x70, void (*)(char *, MMFLOAT, int, int, unsigned char))(s, f, m, n, ch)
#define ExecuteProgram(p)       CMM2_ROUTINE(0x74, void (*)(unsigned char *))(p)
#define CFuncRam                ((unsigned char *)CallTable[0x7C / 4]) /* 256 bytes of RAM kept for CSUBs */

/* Pins: the numbers of the 40-pin connector */
#define ExtCfg(pin, cfg, option) CMM2_ROUTINE(0x0C, void (*)(int, int, int))(pin, cfg, option)
#define ExtSet(pin, value)      CMM2_ROUTINE(0x10, void (*)(int, long long))(pin, value)
#define ExtInp(pin)             CMM2_ROUTINE(0x14, long long (*)(int))(pin)
#define PinSetBit(pin, offset)  CMM2_ROUTINE(0x18, void (*)(int, unsigned int))(pin, offset)
#define PinRead(pin)            CMM2_ROUTINE(0x1C, int (*)(int))(pin)
#define ExtCurrentConfig        ((volatile int *)CallTable[0x48 / 4]) /* ExtCfg's setting of each pin */
#define EXT_NOT_CONFIG 0
#define EXT_ANA_IN     1
#define EXT_DIG_IN     2
#define EXT_INT_HI     6
#define EXT_INT_LO     7
#define EXT_DIG_OUT    8
#define EXT_OC_OUT     9
#define EXT_INT_BOTH   10
#define LATCLR  5  /* PinSetBit: low */
#define LATSET  6  /* high */
#define LATINV  7  /* the other level */
#define TRISSET ((unsigned int)-2) /* make it an input */
#define TRISCLR ((unsigned int)-3) /* make it an output */

/* Graphics: colours are 0xRRGGBB */
#define DrawRectangle(x1, y1, x2, y2, c) \
    CMM2_VARIABLE(0x38, RectangleRoutine)(x1, y1, x2, y2, c)
#define DrawBitmap(x1, y1, width, height, scale, fc, bc, bitmap) \
    CMM2_VARIABLE(0x3C, BitmapRoutine)(x1, y1, width, height, scale, fc, bc, bitmap)
#define DrawLine(x1, y1, x2, y2, w, c) CMM2_ROUTINE(0x40, void (*)(int, int, int, int, int, int))(x1, y1, x2, y2, w, c)
#define FontTable               ((unsigned char **)CallTable[0x44 / 4]) /* [0] is font 1: width, height, first, count, bits */
#define HRes                    CMM2_VARIABLE(0x4C, int)
#define VRes                    CMM2_VARIABLE(0x50, int)
/* Three bytes a pixel (blue, green, red), row by row */
#define DrawBuffer(x1, y1, x2, y2, p) CMM2_VARIABLE(0x68, BufferRoutine)(x1, y1, x2, y2, p)
#define ReadBuffer(x1, y1, x2, y2, p) CMM2_VARIABLE(0x6C, BufferRoutine)(x1, y1, x2, y2, p)
#define ScrollLCD(lines)        CMM2_VARIABLE(0x80, ScrollRoutine)(lines)

/* Floating point beyond the core's own instructions */
#define IntToFloat(i)           CMM2_ROUTINE(0xA8, MMFLOAT (*)(long long))(i)
#define FloatToInt64(x)         CMM2_ROUTINE(0xAC, long long (*)(MMFLOAT))(x) /* rounds */
#define FSin(x)                 CMM2_ROUTINE(0xD4, MMFLOAT (*)(MMFLOAT))(x)

/* The firmware's own state (tarnwick run does not emulate these: reading them there stops the run) */
#define ProgMemory              CMM2_VARIABLE(0x5C, unsigned char *) /* the BASIC program */
#define vartbl                  ((void *)CallTable[0x60 / 4])         /* the BASIC variable table */
#define varcnt                  CMM2_VARIABLE(0x64, int)
#define CFuncmSec               CMM2_VARIABLE(0x78, HookRoutine)   /* called every millisecond */

#endif
