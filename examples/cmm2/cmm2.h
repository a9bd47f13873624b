/*
 * cmm2.h - the Colour Maximite 2's firmware routines, for CSUBs.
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
 * String literals do not travel with a CSUB (they are not in its code section): build
 * text in a local array, as hello.c does.
 */
#ifndef CMM2_H
#define CMM2_H

#define CallTable ((volatile unsigned int *)0x08000298)
#define CMM2_ROUTINE(offset, type) ((type)CallTable[(offset) / 4])

typedef double MMFLOAT;

#define uSec(us)              CMM2_ROUTINE(0x00, void (*)(unsigned long long))(us)
#define putConsole(c)         CMM2_ROUTINE(0x04, void (*)(int))(c)
#define getConsole()          CMM2_ROUTINE(0x08, int (*)(void))()
#define MMPrintString(s)      CMM2_ROUTINE(0x20, void (*)(char *))(s)
#define CheckAbort()          CMM2_ROUTINE(0x28, void (*)(void))()
#define GetMemory(size)       CMM2_ROUTINE(0x2C, void *(*)(int))(size)
#define GetTempMemory(size)   CMM2_ROUTINE(0x30, void *(*)(int))(size)
#define FreeMemory(p)         CMM2_ROUTINE(0x34, void (*)(void *))(p)
#define error(msg)            CMM2_ROUTINE(0x58, void (*)(char *, ...))(msg)
#define CFuncRam              ((unsigned char *)CallTable[0x7C / 4]) /* 256 bytes of RAM kept for CSUBs */
#define IntToFloat(i)         CMM2_ROUTINE(0xA8, MMFLOAT (*)(long long))(i)
#define FloatToInt64(x)       CMM2_ROUTINE(0xAC, long long (*)(MMFLOAT))(x) /* rounds */
#define FSin(x)               CMM2_ROUTINE(0xD4, MMFLOAT (*)(MMFLOAT))(x)

#endif
