/*
 * div.c - 64-bit division and remainder, as MMBasic's INTEGER arithmetic has them.
 *
 *     DIM INTEGER a = 100, b = 7, r
 *     DIV a, b, r
 *     PRINT r              ' 16: 100 \ 7 + 100 MOD 7 = 14 + 2
 *
 * The Cortex-M7 divides 32-bit numbers only; for long long the compiler calls
 * libgcc's __aeabi_ldivmod. Tarnwick links libgcc after the object and MERGE writes
 * the routines main calls into the CSUB, just after main.
 */

void main(long long *a, long long *b, long long *q)
{
    *q = *a / *b + *a % *b;
}
