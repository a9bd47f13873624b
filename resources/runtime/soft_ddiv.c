/*
 * Double-precision division for the Cortex-M0+ (RP2040), in place of libgcc's
 * __aeabi_ddiv / __divdf3.
 *
 * libgcc's own routine for ARMv6-M is built without -fPIC: its dispatch on the kinds of
 * operands is a jump table of absolute addresses, which is wrong as soon as the code
 * runs from an address other than the one it was linked for, as a CSUB always does.
 * This one is position-independent by construction: no switch (which may become a jump
 * table), no table or static data, no 64-bit multiplication or division (which would
 * call other libgcc routines), and no floating-point operation (each one would call
 * back into libgcc, and this very routine for '/'). The bits are taken apart and
 * divided as integers, one quotient bit per step.
 *
 * Results are those of IEEE 754 binary64 division, rounded to nearest, ties to even,
 * with gradual underflow. For NaNs, which IEEE 754 leaves open:
 *   - a NaN operand gives that NaN quieted, its sign and payload kept. Of two NaNs a
 *     signalling one goes first, else the first operand: the rule of ARM's FPUs, and
 *     what libgcc's routine gives, so that a CSUB sees the same NaN with either;
 *   - 0/0 and inf/inf give ARM's default NaN, 0x7FF8000000000000 (positive, quiet,
 *     empty payload), as libgcc does.
 * No exception flags are kept: the soft-float ABI has nowhere to put them.
 *
 * TARNWICK_RUNTIME_PREFIX replaces the leading "__" of the exported names. The host
 * tests set it, so that this file can be linked into a host program next to a C
 * library that may have routines of these names.
 */
#include <stdint.h>

#ifndef TARNWICK_RUNTIME_PREFIX
#define TARNWICK_RUNTIME_PREFIX __
#endif
#define RUNTIME_JOIN2(prefix, name) prefix##name
#define RUNTIME_JOIN(prefix, name) RUNTIME_JOIN2(prefix, name)
#define RUNTIME_NAME(name) RUNTIME_JOIN(TARNWICK_RUNTIME_PREFIX, name)

#define DDIV_FRACTION_BITS 52
#define DDIV_EXPONENT_MAX 0x7FF
#define DDIV_SIGN ((uint64_t)1 << 63)
#define DDIV_HIDDEN ((uint64_t)1 << DDIV_FRACTION_BITS)
#define DDIV_FRACTION (DDIV_HIDDEN - 1)
#define DDIV_QUIET ((uint64_t)1 << (DDIV_FRACTION_BITS - 1))
#define DDIV_INFINITY ((uint64_t)DDIV_EXPONENT_MAX << DDIV_FRACTION_BITS)
#define DDIV_DEFAULT_NAN (DDIV_INFINITY | DDIV_QUIET)
#define DDIV_BIAS 1023

/* The union is C99's way of reading a double's bits without memcpy, that is without
 * <string.h> and without leaning on the compiler to inline the copy at -O0. */
typedef union {
    double value;
    uint64_t bits;
} ddiv_word;

static uint64_t __tarnwick_ddiv_bits(uint64_t a, uint64_t b)
{
    uint64_t sign = (a ^ b) & DDIV_SIGN;
    int exponent_a = (int)((a >> DDIV_FRACTION_BITS) & DDIV_EXPONENT_MAX);
    int exponent_b = (int)((b >> DDIV_FRACTION_BITS) & DDIV_EXPONENT_MAX);
    uint64_t mantissa_a = a & DDIV_FRACTION;
    uint64_t mantissa_b = b & DDIV_FRACTION;
    uint64_t remainder;
    uint64_t quotient;
    int nan_a;
    int nan_b;
    int sticky;
    int exponent;
    int step;

    nan_a = exponent_a == DDIV_EXPONENT_MAX && mantissa_a != 0;
    nan_b = exponent_b == DDIV_EXPONENT_MAX && mantissa_b != 0;
    if (nan_a || nan_b) {
        /* A signalling NaN goes before a quiet one, then the first before the second. */
        if (nan_a && (a & DDIV_QUIET) == 0) {
            return a | DDIV_QUIET;
        }
        if (nan_b && (b & DDIV_QUIET) == 0) {
            return b | DDIV_QUIET;
        }
        return nan_a ? a : b;
    }
    if (exponent_a == DDIV_EXPONENT_MAX) {
        return exponent_b == DDIV_EXPONENT_MAX ? DDIV_DEFAULT_NAN : (sign | DDIV_INFINITY);
    }
    if (exponent_b == DDIV_EXPONENT_MAX) {
        return sign;
    }
    if (exponent_a == 0 && mantissa_a == 0) {
        return (exponent_b == 0 && mantissa_b == 0) ? DDIV_DEFAULT_NAN : sign;
    }
    if (exponent_b == 0 && mantissa_b == 0) {
        return sign | DDIV_INFINITY;
    }

    /* Subnormals are brought to the form of normal numbers, hidden bit set, with an
     * exponent that may go below 1; the division then needs no case of its own. Shifts
     * by one in a loop rather than by a variable count: on ARMv6-M a variable 64-bit
     * shift is a call into libgcc. */
    if (exponent_a == 0) {
        exponent_a = 1;
        while ((mantissa_a & DDIV_HIDDEN) == 0) {
            mantissa_a <<= 1;
            --exponent_a;
        }
    } else {
        mantissa_a |= DDIV_HIDDEN;
    }
    if (exponent_b == 0) {
        exponent_b = 1;
        while ((mantissa_b & DDIV_HIDDEN) == 0) {
            mantissa_b <<= 1;
            --exponent_b;
        }
    } else {
        mantissa_b |= DDIV_HIDDEN;
    }

    /* Both mantissas are in [2^52, 2^53), so their quotient is in (1/2, 2); doubling the
     * dividend when it is the smaller puts the quotient in [1, 2), and its first bit is
     * then always 1. */
    exponent = exponent_a - exponent_b + DDIV_BIAS;
    remainder = mantissa_a;
    if (remainder < mantissa_b) {
        remainder <<= 1;
        --exponent;
    }

    /* 54 quotient bits: the 53 of the result and one more to round on. The remainder
     * stays below 2 * mantissa_b < 2^54, so doubling it never overflows. Whatever is
     * left over only matters as "not zero", for the sticky bit. */
    quotient = 0;
    for (step = 0; step < DDIV_FRACTION_BITS + 2; ++step) {
        quotient <<= 1;
        if (remainder >= mantissa_b) {
            remainder -= mantissa_b;
            quotient |= 1;
        }
        remainder <<= 1;
    }
    sticky = remainder != 0;

    if (exponent >= DDIV_EXPONENT_MAX) {
        return sign | DDIV_INFINITY;
    }
    if (exponent < 1) {
        /* The result is below the normal range: it keeps fewer bits, so the quotient
         * is moved right before the one rounding, the bits that fall off going into
         * the sticky bit. Rounding it first at full precision and again here would
         * round twice. Past 55 places nothing is left but the sticky bit. */
        while (exponent < 1 && quotient != 0) {
            sticky |= (int)(quotient & 1);
            quotient >>= 1;
            ++exponent;
        }
        exponent = 1;
    }

    {
        uint64_t round_bit = quotient & 1;
        uint64_t mantissa = quotient >> 1;
        if (round_bit != 0 && (sticky || (mantissa & 1) != 0)) {
            ++mantissa;
        }
        /* The hidden bit of a normal mantissa adds one to the exponent field, hence
         * exponent - 1; a subnormal has no hidden bit and field 0. A mantissa that
         * rounds up to the next power of two carries into the exponent, which gives
         * the smallest normal from a subnormal and infinity from the largest finite
         * number, both as IEEE 754 wants. */
        return sign | (((uint64_t)(exponent - 1) << DDIV_FRACTION_BITS) + mantissa);
    }
}

double RUNTIME_NAME(aeabi_ddiv)(double a, double b);
double RUNTIME_NAME(divdf3)(double a, double b);

double RUNTIME_NAME(aeabi_ddiv)(double a, double b)
{
    ddiv_word x, y, result;
    x.value = a;
    y.value = b;
    result.bits = __tarnwick_ddiv_bits(x.bits, y.bits);
    return result.value;
}

/* GCC's generic name for the routine. ARM's libgcc has only the EABI name, but code
 * built to call the generic one finds it here too. */
double RUNTIME_NAME(divdf3)(double a, double b)
{
    return RUNTIME_NAME(aeabi_ddiv)(a, b);
}
