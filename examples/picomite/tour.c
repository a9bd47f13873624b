/*
 * tour.c - calls each routine of the PicoMite's function table once and prints what it
 * gave, the way a CSUB does its sums on the board: the firmware's float routines instead
 * of C's double operators, IDiv instead of C's "/" (both would otherwise call into the
 * compiler's library, which is not part of a CSUB).
 *
 *     DIM n% = 7, x! = 0
 *     TOUR n%, x!           ' prints a line per routine; x! = sqrt(n%)
 */
#include "picomite.h"

/* Appends the decimal digits of v to text at *n. */
static void put_number(char *text, int *n, int v)
{
    char digits[12];
    int count = 0;
    if (FCmp(IntToFloat(v), IntToFloat(0)) < 0) {
        text[(*n)++] = '-';
        v = -v;
    }
    do {
        int next = IDiv(v, 10);
        digits[count++] = (char)('0' + (v - next * 10));
        v = next;
    } while (v != 0);
    while (count > 0)
        text[(*n)++] = digits[--count];
}

/* Prints a letter, "=", the number and a line end through MMPrintString. */
static void show(char letter, int v)
{
    char text[24];
    int n = 0;
    text[n++] = letter;
    text[n++] = '=';
    put_number(text, &n, v);
    text[n++] = '\r';
    text[n++] = '\n';
    text[n] = 0;
    MMPrintString(text);
}

/* A thousand times the value, rounded: three decimals without printf. */
static int milli(MMFLOAT v)
{
    return (int)FloatToInt64(FMul(v, IntToFloat(1000)));
}

void main(long long *number, MMFLOAT *result)
{
    int typed = 0;
    unsigned char *block;
    unsigned char *scratch;
    MMFLOAT x = IntToFloat(*number);

    uSec(1500);                          /* a busy wait of 1.5 ms */
    putConsole('>', 0);                  /* one character, then a flush */
    putConsole(' ', 1);
    while (getConsole() != -1)           /* what was typed ahead */
        typed++;
    show('k', typed);

    block = GetMemory(64);               /* zeroed */
    scratch = GetTempMemory(16);         /* freed by the firmware when the command ends */
    block[0] = 40;
    scratch[0] = 2;
    CFuncRam[0] = (unsigned char)(block[0] + scratch[0]);
    FreeMemory(block);
    show('r', CFuncRam[0]);

    show('a', milli(FAdd(x, IntToFloat(1))));
    show('s', milli(FSub(x, IntToFloat(1))));
    show('m', milli(FMul(x, x)));
    show('d', milli(FDiv(x, IntToFloat(4))));
    show('c', FCmp(x, IntToFloat(5)));
    show('i', IDiv((int)*number, 2));
    show('S', milli(FSin(x)));
    show('C', milli(FCos(x)));
    show('q', milli(FSqrt(x)));
    show('t', milli(FAtan2(IntToFloat(1), x)));
    show('p', milli(FPow(x, IntToFloat(2))));
    *result = FSqrt(x);
}
