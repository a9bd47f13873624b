/*
 * hello.c - prints a greeting through the PicoMite's firmware (MMPrintString).
 *
 *     HELLO "Pico"         ' Hello, Pico!
 *
 * The text is built in a local array: a string literal would live in .rodata, which is
 * not part of the CSUB.
 */
#include "picomite.h"

void main(unsigned char *name)
{
    char text[300];
    int n = 0;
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
    text[n++] = '\r';
    text[n++] = '\n';
    text[n] = 0;
    MMPrintString(text);
}
