/*
 * hello.c - prints a greeting through the PicoMite's firmware (MMPrintString).
 *
 *     HELLO "Pico"         ' Hello, Pico!
 *
 * String literals travel with the CSUB (after its code). The name arrives as an MMBasic
 * string, a length byte and the characters, and MMPrintString wants a C string ending
 * in 0: it is copied into a local array.
 */
#include "picomite.h"

void main(unsigned char *name)
{
    char text[256];
    int n;
    for (n = 0; n < name[0]; n++)
        text[n] = (char)name[n + 1];
    text[n] = 0;
    MMPrintString("Hello, ");
    MMPrintString(text);
    MMPrintString("!\r\n");
}
