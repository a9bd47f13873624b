/*
 * add.c - the smallest useful CSUB: adds two INTEGERs.
 *
 * In MMBasic (after tarnwick merge add.c --name ADDER):
 *     DIM INTEGER total
 *     ADDER 40, 2, total
 *     PRINT total          ' 42
 *
 * Every argument reaches a CSUB as a pointer; INTEGER is a 64-bit long long.
 */

void main(long long *a, long long *b, long long *result)
{
    *result = *a + *b;
}
