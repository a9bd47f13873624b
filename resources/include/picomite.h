/*
 * picomite.h - the PicoMite's firmware routines and variables, for CSUBs (RP2040 and
 * RP2350 builds alike). Shipped with tarnwick, and on the include path of every build it
 * makes: #include "picomite.h" from any folder.
 *
 * A CSUB has no library of its own: it calls the firmware through the function table,
 * an array of 32-bit addresses that the firmware keeps for it. PicoMite 6.03.00 and
 * later keep the table's address in slot 7 of the vector table, whose address is in the
 * VTOR register at 0xE000ED08 (MM.INFO(CALLTABLE) shows it), so the same CSUB finds it
 * on every build of the firmware. The offsets are the table's own; it only grows at its
 * end. The firmware takes doubles in core registers (soft float on the RP2040, softfp on
 * the RP2350), which is what the board's compiler options give.
 *
 * Some entries are the address of a variable, not of a routine: DrawRectangle,
 * DrawBitmap, DrawBuffer, ReadBuffer and ScrollLCD are function pointers the display
 * driver sets (called through the pointer), HRes and VRes the screen's size, and so on.
 * The macros below read through them as the board does.
 *
 * String literals travel with a CSUB built by tarnwick (after its code); globals do not.
 */
#ifndef PICOMITE_H
#define PICOMITE_H

#define PICO_VTOR (*(volatile unsigned int *)0xE000ED08)
#define CallTable ((volatile unsigned int *)((volatile unsigned int *)PICO_VTOR)[7])
#define PICO_ROUTINE(offset, type) ((type)CallTable[(offset) / 4])
#define PICO_VARIABLE(offset, type) (*(type *)CallTable[(offset) / 4])

typedef double MMFLOAT;
/* The types of the routines the firmware keeps in variables */
typedef void (*RectangleRoutine)(int x1, int y1, int x2, int y2, int colour);
typedef void (*BitmapRoutine)(int x1, int y1, int width, int height, int scale, int fc, int bc, unsigned char *bitmap);
typedef void (*BufferRoutine)(int x1, int y1, int x2, int y2, unsigned char *pixels);
typedef void (*ScrollRoutine)(int lines);
typedef void (*HookRoutine)(void);

/* Console, memory and time */
#define uSec(us)                PICO_ROUTINE(0x00, void (*)(unsigned long long))(us)
#define putConsole(c, flush)    PICO_ROUTINE(0x04, void (*)(int, int))(c, flush)
#define getConsole()            PICO_ROUTINE(0x08, int (*)(void))() /* -1 when nothing was typed */
#define MMPrintString(s)        PICO_ROUTINE(0x20, void (*)(char *))(s)
#define IntToStr(s, n, base)    PICO_ROUTINE(0x24, void (*)(char *, long long, unsigned int))(s, n, base)
#define CheckAbort()            PICO_ROUTINE(0x28, void (*)(void))()
#define GetMemory(size)         PICO_ROUTINE(0x2C, void *(*)(int))(size)
#define GetTempMemory(size)     PICO_ROUTINE(0x30, void *(*)(int))(size)
#define FreeMemory(p)           PICO_ROUTINE(0x34, void (*)(void *))(p)
#define SoftReset()             PICO_ROUTINE(0x54, void (*)(void))()
#define error(...)              PICO_ROUTINE(0x58, void (*)(char *, ...))(__VA_ARGS__)
#define FloatToStr(s, f, m, n, ch) \
    PICO_ROUTINE(0x70, void (*)(char *, MMFLOAT, int, int, unsigned char))(s, f, m, n, ch)
#define ExecuteProgram(p)       PICO_ROUTINE(0x74, void (*)(unsigned char *))(p)
#define CFuncRam                ((unsigned char *)CallTable[0x7C / 4]) /* 256 bytes of RAM kept for CSUBs */
#define timer()                 PICO_ROUTINE(0x9C, unsigned long long (*)(void))() /* microseconds */

/* Pins: the board's pin numbers (the physical pin: GP0 is pin 1) */
#define ExtCfg(pin, cfg, option) PICO_ROUTINE(0x0C, void (*)(int, int, int))(pin, cfg, option)
#define ExtSet(pin, value)      PICO_ROUTINE(0x10, void (*)(int, long long))(pin, value)
#define ExtInp(pin)             PICO_ROUTINE(0x14, long long (*)(int))(pin)
#define PinSetBit(pin, offset)  PICO_ROUTINE(0x18, void (*)(int, unsigned int))(pin, offset)
#define PinRead(pin)            PICO_ROUTINE(0x1C, int (*)(int))(pin)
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

/* The single-cycle I/O block: the GPIOs by GPIO number, one bit each, in one cycle */
#define SIO_REGISTER(offset) (*(volatile unsigned int *)(0xD0000000u + (offset)))
#define SIO_GPIO_IN     SIO_REGISTER(0x004)
#define SIO_GPIO_OUT    SIO_REGISTER(0x010)
#if defined(__ARM_ARCH_8M_MAIN__) /* the RP2350: a register for GPIOs 32-47 after each */
#define SIO_GPIO_OUT_SET SIO_REGISTER(0x018)
#define SIO_GPIO_OUT_CLR SIO_REGISTER(0x020)
#define SIO_GPIO_OUT_XOR SIO_REGISTER(0x028)
#define SIO_GPIO_OE      SIO_REGISTER(0x030)
#define SIO_GPIO_OE_SET  SIO_REGISTER(0x038)
#define SIO_GPIO_OE_CLR  SIO_REGISTER(0x040)
#define SIO_GPIO_OE_XOR  SIO_REGISTER(0x048)
#else /* the RP2040 */
#define SIO_GPIO_OUT_SET SIO_REGISTER(0x014)
#define SIO_GPIO_OUT_CLR SIO_REGISTER(0x018)
#define SIO_GPIO_OUT_XOR SIO_REGISTER(0x01C)
#define SIO_GPIO_OE      SIO_REGISTER(0x020)
#define SIO_GPIO_OE_SET  SIO_REGISTER(0x024)
#define SIO_GPIO_OE_CLR  SIO_REGISTER(0x028)
#define SIO_GPIO_OE_XOR  SIO_REGISTER(0x02C)
#endif

/* Graphics: colours are 0xRRGGBB */
#define DrawRectangle(x1, y1, x2, y2, c) \
    PICO_VARIABLE(0x38, RectangleRoutine)(x1, y1, x2, y2, c)
#define DrawBitmap(x1, y1, width, height, scale, fc, bc, bitmap) \
    PICO_VARIABLE(0x3C, BitmapRoutine)(x1, y1, width, height, scale, fc, bc, bitmap)
#define DrawLine(x1, y1, x2, y2, w, c) PICO_ROUTINE(0x40, void (*)(int, int, int, int, int, int))(x1, y1, x2, y2, w, c)
#define FontTable               ((unsigned char **)CallTable[0x44 / 4]) /* [0] is font 1: width, height, first, count, bits */
#define HRes                    PICO_VARIABLE(0x4C, int)
#define VRes                    PICO_VARIABLE(0x50, int)
/* Three bytes a pixel (blue, green, red), row by row */
#define DrawBuffer(x1, y1, x2, y2, p) PICO_VARIABLE(0x68, BufferRoutine)(x1, y1, x2, y2, p)
#define ReadBuffer(x1, y1, x2, y2, p) PICO_VARIABLE(0x6C, BufferRoutine)(x1, y1, x2, y2, p)
#define ScrollLCD(lines)        PICO_VARIABLE(0x80, ScrollRoutine)(lines)
#define DrawCircle(x, y, radius, w, c, fill, aspect) \
    PICO_ROUTINE(0x94, void (*)(int, int, int, int, int, int, MMFLOAT))(x, y, radius, w, c, fill, aspect)
#define DrawTriangle(x0, y0, x1, y1, x2, y2, c, fill) \
    PICO_ROUTINE(0x98, void (*)(int, int, int, int, int, int, int, int))(x0, y0, x1, y1, x2, y2, c, fill)

/* Floating point (the firmware's, so that a CSUB needs no library of its own) */
#define IntToFloat(i)           PICO_ROUTINE(0x84, MMFLOAT (*)(long long))(i)
#define FloatToInt64(x)         PICO_ROUTINE(0x88, long long (*)(MMFLOAT))(x) /* rounds */
#define FSin(x)                 PICO_ROUTINE(0x90, MMFLOAT (*)(MMFLOAT))(x)
#define FMul(a, b)              PICO_ROUTINE(0xA0, MMFLOAT (*)(MMFLOAT, MMFLOAT))(a, b)
#define FAdd(a, b)              PICO_ROUTINE(0xA4, MMFLOAT (*)(MMFLOAT, MMFLOAT))(a, b)
#define FSub(a, b)              PICO_ROUTINE(0xA8, MMFLOAT (*)(MMFLOAT, MMFLOAT))(a, b)
#define FDiv(a, b)              PICO_ROUTINE(0xAC, MMFLOAT (*)(MMFLOAT, MMFLOAT))(a, b)
#define FCmp(a, b)              PICO_ROUTINE(0xB0, int (*)(MMFLOAT, MMFLOAT))(a, b) /* -1, 0 or 1 */
#define LoadFloat(bits)         PICO_ROUTINE(0xB4, MMFLOAT (*)(unsigned long long))(bits)
#define IDiv(a, b)              PICO_ROUTINE(0xC8, int (*)(int, int))(a, b)
#define FCos(x)                 PICO_ROUTINE(0xF4, MMFLOAT (*)(MMFLOAT))(x)
#define FSqrt(x)                PICO_ROUTINE(0xF8, MMFLOAT (*)(MMFLOAT))(x)
#define FAtan2(y, x)            PICO_ROUTINE(0xFC, MMFLOAT (*)(MMFLOAT, MMFLOAT))(y, x)
#define FPow(x, y)              PICO_ROUTINE(0x100, MMFLOAT (*)(MMFLOAT, MMFLOAT))(x, y)

/* The firmware's own state (tarnwick run does not emulate these: reading them there stops the run) */
#define ProgMemory              PICO_VARIABLE(0x5C, unsigned char *) /* the BASIC program in flash */
#define vartbl                  ((void *)CallTable[0x60 / 4])         /* the BASIC variable table */
#define varcnt                  PICO_VARIABLE(0x64, int)
#define Option                  ((void *)CallTable[0x8C / 4])         /* the saved OPTIONs */
#define CFuncmSec               PICO_VARIABLE(0x78, HookRoutine)   /* called every millisecond */
#define CFuncInt1               PICO_VARIABLE(0xB8, HookRoutine)   /* interrupt hooks */
#define CFuncInt2               PICO_VARIABLE(0xBC, HookRoutine)
#define CSubComplete            PICO_VARIABLE(0xC0, char)
#define AudioOutput(left, right) PICO_ROUTINE(0xC4, void (*)(unsigned short, unsigned short))(left, right)
#define AUDIO_WRAP              PICO_VARIABLE(0xCC, unsigned short)
#define CFuncInt3               PICO_VARIABLE(0xD0, HookRoutine)
#define CFuncInt4               PICO_VARIABLE(0xD4, HookRoutine)
#define PIOExecute(pio, sm, instruction) \
    PICO_ROUTINE(0xD8, void (*)(int, int, unsigned int))(pio, sm, instruction)

#endif
