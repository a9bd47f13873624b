/*
 * hello.c - prints a greeting and a sine through the CMM2's firmware.
 *
 *     HELLO "Maxi"         ' Hello, Maxi! sin(1) = 0.841
 *
 * String literals travel with the CSUB (after its code). The name arrives as an MMBasic
 * string, a length byte and the characters, and MMPrintString wants a C string ending
 * in 0: it is copied into a local array. The double sums are the Cortex-M7's own
 * instructions; turning a double into an integer is FloatToInt64's job.
 */
#include "cmm2.h"

void main(unsigned char *name)
{
    char text[256];
    int n;
    for (n = 0; n < name[0]; n++)
        text[n] = (char)name[n + 1];
    text[n] = 0;

    int thousandths = (int)FloatToInt64(FSin(IntToFloat(1)) * 1000.0);
    char digits[4] = {(char)('0' + thousandths / 100), (char)('0' + thousandths / 10 % 10),
                      (char)('0' + thousandths % 10), 0};

    MMPrintString("Hello, ");
    MMPrintString(text);
    MMPrintString("! sin(1) = 0.");
    MMPrintString(digits);
    MMPrintString("\r\n");
}
