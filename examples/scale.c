/*
 * scale.c - a FLOAT argument: multiplies x by a whole factor in place.
 *
 *     DIM FLOAT x = 1.25
 *     SCALE x, 4
 *     PRINT x              ' 5
 *
 * MMFLOAT is MMBasic's FLOAT, a double; the CMM2's Cortex-M7 computes it in
 * hardware. Converting between double and 64-bit integers needs helper routines
 * that a CSUB does not have, so the factor goes through a 32-bit int.
 */
typedef double MMFLOAT;

void main(MMFLOAT *x, long long *factor)
{
    int f = (int)*factor;
    *x = *x * (MMFLOAT)f;
}
