/*
 * bits.c - several functions in one CSUB, calling each other.
 *
 *     DIM INTEGER v = &HF0F0, ones, lowest
 *     BITS v, ones, lowest
 *     PRINT ones, lowest   ' 8  4
 *
 * MERGE keeps the functions exactly as linked, so the calls between them work.
 * JOIN writes popcount and lowest_set as two CSUBs of their own.
 */

int count_ones(unsigned long long v)
{
    int n = 0;
    while (v) {
        v &= v - 1;
        n++;
    }
    return n;
}

void popcount(long long *v, long long *ones)
{
    *ones = count_ones((unsigned long long)*v);
}

void lowest_set(long long *v, long long *position)
{
    unsigned long long x = (unsigned long long)*v;
    int p = 0;
    if (x == 0) {
        *position = -1;
        return;
    }
    while ((x & 1) == 0) {
        x >>= 1;
        p++;
    }
    *position = p;
}

void main(long long *v, long long *ones, long long *lowest)
{
    popcount(v, ones);
    lowest_set(v, lowest);
}
