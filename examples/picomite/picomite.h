/*
 * picomite.h - the PicoMite's firmware routines, for CSUBs (RP2040 and RP2350 alike).
 *
 * A CSUB has no library of its own: it calls the firmware through the function table,
 * an array of 32-bit addresses that the firmware keeps for it. PicoMite 6.03.00 and
 * later keep the table's address in slot 7 of the vector table, whose address is in the
 * VTOR register at 0xE000ED08 (MM.INFO(CALLTABLE) shows it), so the same CSUB finds it
 * on every build of the firmware. The offsets are the table's own; it only grows at its
 * end. The firmware takes doubles in core registers (soft float on the RP2040, softfp on
 * the RP2350), which is what the board's compiler options give.
 *
 * String literals do not travel with a CSUB (they are not in its code section): build
 * text in a local array, as hello.c does.
 */
#ifndef PICOMITE_H
#define PICOMITE_H

#define PICO_VTOR (*(volatile unsigned int *)0xE000ED08)
#define CallTable ((volatile unsigned int *)((volatile unsigned int *)PICO_VTOR)[7])
#define PICO_ROUTINE(offset, type) ((type)CallTable[(offset) / 4])

typedef double MMFLOAT;

#define uSec(us)              PICO_ROUTINE(0x00, void (*)(unsigned long long))(us)
#define putConsole(c, flush)  PICO_ROUTINE(0x04, void (*)(int, int))(c, flush)
#define getConsole()          PICO_ROUTINE(0x08, int (*)(void))()
#define MMPrintString(s)      PICO_ROUTINE(0x20, void (*)(char *))(s)
#define GetMemory(size)       PICO_ROUTINE(0x2C, void *(*)(int))(size)
#define GetTempMemory(size)   PICO_ROUTINE(0x30, void *(*)(int))(size)
#define FreeMemory(p)         PICO_ROUTINE(0x34, void (*)(void *))(p)
#define error(msg)            PICO_ROUTINE(0x58, void (*)(char *, ...))(msg)
#define CFuncRam              ((unsigned char *)CallTable[0x7C / 4]) /* 256 bytes of RAM kept for CSUBs */
#define IntToFloat(i)         PICO_ROUTINE(0x84, MMFLOAT (*)(long long))(i)
#define FloatToInt64(x)       PICO_ROUTINE(0x88, long long (*)(MMFLOAT))(x) /* rounds */
#define FSin(x)               PICO_ROUTINE(0x90, MMFLOAT (*)(MMFLOAT))(x)
#define FMul(a, b)            PICO_ROUTINE(0xA0, MMFLOAT (*)(MMFLOAT, MMFLOAT))(a, b)
#define FAdd(a, b)            PICO_ROUTINE(0xA4, MMFLOAT (*)(MMFLOAT, MMFLOAT))(a, b)
#define FSub(a, b)            PICO_ROUTINE(0xA8, MMFLOAT (*)(MMFLOAT, MMFLOAT))(a, b)
#define FDiv(a, b)            PICO_ROUTINE(0xAC, MMFLOAT (*)(MMFLOAT, MMFLOAT))(a, b)
#define FCmp(a, b)            PICO_ROUTINE(0xB0, int (*)(MMFLOAT, MMFLOAT))(a, b) /* -1, 0 or 1 */
#define IDiv(a, b)            PICO_ROUTINE(0xC8, int (*)(int, int))(a, b)
#define FCos(x)               PICO_ROUTINE(0xF4, MMFLOAT (*)(MMFLOAT))(x)
#define FSqrt(x)              PICO_ROUTINE(0xF8, MMFLOAT (*)(MMFLOAT))(x)
#define FAtan2(y, x)          PICO_ROUTINE(0xFC, MMFLOAT (*)(MMFLOAT, MMFLOAT))(y, x)
#define FPow(x, y)            PICO_ROUTINE(0x100, MMFLOAT (*)(MMFLOAT, MMFLOAT))(x, y)

#endif
