/*
 * upper.c - a STRING argument: turns a string into capitals in place.
 *
 *     s$ = "Hello, Maximite"
 *     UPPER s$
 *     PRINT s$             ' HELLO, MAXIMITE
 *
 * An MMBasic string is a length byte followed by up to 255 characters.
 * The helper is static: MERGE writes it into the CSUB with main.
 */

static unsigned char to_upper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? (unsigned char)(c - 'a' + 'A') : c;
}

void main(unsigned char *s)
{
    int length = s[0];
    for (int i = 1; i <= length; i++)
        s[i] = to_upper(s[i]);
}
