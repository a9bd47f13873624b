/*
 * hello.c - prints a greeting and a sine through the CMM2's firmware.
 *
 *     HELLO "Maxi"         ' Hello, Maxi! sin(1) = 0.841
 *
 * The text is built in a local array: a string literal would live in .rodata, which is
 * not part of the CSUB. The double sums are the Cortex-M7's own instructions; turning a
 * double into an integer is FloatToInt64's job (C's cast would call the compiler's
 * library, which is not part of a CSUB either).
 */
#include "cmm2.h"

void main(unsigned char *name)
{
    char text[300];
    int n = 0;
    int thousandths = (int)FloatToInt64(FSin(IntToFloat(1)) * 1000.0);
    text[n++] = 'H';
    text[n++] = 'e';
    text[n++] = 'l';
    text[n++] = 'l';
    text[n++] = 'o';
    text[n++] = ',';
    text[n++] = ' ';
    for (int i = 1; i <= name[0]; i++)
        text[n++] = (char)name[i];
    text[n++] = '!';
    text[n++] = ' ';
    text[n++] = 's';
    text[n++] = 'i';
    text[n++] = 'n';
    text[n++] = '(';
    text[n++] = '1';
    text[n++] = ')';
    text[n++] = ' ';
    text[n++] = '=';
    text[n++] = ' ';
    text[n++] = '0';
    text[n++] = '.';
    text[n++] = (char)('0' + thousandths / 100);
    text[n++] = (char)('0' + thousandths / 10 % 10);
    text[n++] = (char)('0' + thousandths % 10);
    text[n++] = '\r';
    text[n++] = '\n';
    text[n] = 0;
    MMPrintString(text);
}
