/*
 * Single-precision division for the Cortex-M0+ (RP2040), in place of libgcc's
 * __aeabi_fdiv / __divsf3.
 *
 * It exists for the same reason as soft_ddiv.c beside it, and follows the same rules:
 * libgcc's routine for ARMv6-M dispatches through a jump table of absolute addresses,
 * which breaks in a CSUB, run from wherever MMBasic put it. Here there is no switch, no
 * table or static data, no floating-point operation (it would call back into libgcc)
 * and no 64-bit arithmetic at all: every value fits in 32 bits.
 *
 * Results are those of IEEE 754 binary32 division, rounded to nearest, ties to even,
 * with gradual underflow. For NaNs:
 *   - a NaN operand gives that NaN quieted, its sign and payload kept; of two NaNs a
 *     signalling one goes first, else the first operand (ARM's rule, and libgcc's);
 *   - 0/0 and inf/inf give ARM's default NaN, 0x7FC00000.
 *
 * TARNWICK_RUNTIME_PREFIX replaces the leading "__" of the exported names; the host
 * tests set it (see soft_ddiv.c).
 */
#include <stdint.h>

#ifndef TARNWICK_RUNTIME_PREFIX
#define TARNWICK_RUNTIME_PREFIX __
#endif
#define RUNTIME_JOIN2(prefix, name) prefix##name
#define RUNTIME_JOIN(prefix, name) RUNTIME_JOIN2(prefix, name)
#define RUNTIME_NAME(name) RUNTIME_JOIN(TARNWICK_RUNTIME_PREFIX, name)

#define FDIV_FRACTION_BITS 23
#define FDIV_EXPONENT_MAX 0xFF
#define FDIV_SIGN ((uint32_t)1 << 31)
#define FDIV_HIDDEN ((uint32_t)1 << FDIV_FRACTION_BITS)
#define FDIV_FRACTION (FDIV_HIDDEN - 1)
#define FDIV_QUIET ((uint32_t)1 << (FDIV_FRACTION_BITS - 1))
#define FDIV_INFINITY ((uint32_t)FDIV_EXPONENT_MAX << FDIV_FRACTION_BITS)
#define FDIV_DEFAULT_NAN (FDIV_INFINITY | FDIV_QUIET)
#define FDIV_BIAS 127

typedef union {
    float value;
    uint32_t bits;
} fdiv_word;

static uint32_t __tarnwick_fdiv_bits(uint32_t a, uint32_t b)
{
    uint32_t sign = (a ^ b) & FDIV_SIGN;
    int exponent_a = (int)((a >> FDIV_FRACTION_BITS) & FDIV_EXPONENT_MAX);
    int exponent_b = (int)((b >> FDIV_FRACTION_BITS) & FDIV_EXPONENT_MAX);
    uint32_t mantissa_a = a & FDIV_FRACTION;
    uint32_t mantissa_b = b & FDIV_FRACTION;
    uint32_t remainder;
    uint32_t quotient;
    int nan_a;
    int nan_b;
    int sticky;
    int exponent;
    int step;

    nan_a = exponent_a == FDIV_EXPONENT_MAX && mantissa_a != 0;
    nan_b = exponent_b == FDIV_EXPONENT_MAX && mantissa_b != 0;
    if (nan_a || nan_b) {
        /* A signalling NaN goes before a quiet one, then the first before the second. */
        if (nan_a && (a & FDIV_QUIET) == 0) {
            return a | FDIV_QUIET;
        }
        if (nan_b && (b & FDIV_QUIET) == 0) {
            return b | FDIV_QUIET;
        }
        return nan_a ? a : b;
    }
    if (exponent_a == FDIV_EXPONENT_MAX) {
        return exponent_b == FDIV_EXPONENT_MAX ? FDIV_DEFAULT_NAN : (sign | FDIV_INFINITY);
    }
    if (exponent_b == FDIV_EXPONENT_MAX) {
        return sign;
    }
    if (exponent_a == 0 && mantissa_a == 0) {
        return (exponent_b == 0 && mantissa_b == 0) ? FDIV_DEFAULT_NAN : sign;
    }
    if (exponent_b == 0 && mantissa_b == 0) {
        return sign | FDIV_INFINITY;
    }

    /* Subnormals take the form of normal numbers, hidden bit set, with an exponent that
     * may go below 1, so that the division needs no case of its own. */
    if (exponent_a == 0) {
        exponent_a = 1;
        while ((mantissa_a & FDIV_HIDDEN) == 0) {
            mantissa_a <<= 1;
            --exponent_a;
        }
    } else {
        mantissa_a |= FDIV_HIDDEN;
    }
    if (exponent_b == 0) {
        exponent_b = 1;
        while ((mantissa_b & FDIV_HIDDEN) == 0) {
            mantissa_b <<= 1;
            --exponent_b;
        }
    } else {
        mantissa_b |= FDIV_HIDDEN;
    }

    /* Mantissas in [2^23, 2^24): doubling the dividend when it is the smaller puts the
     * quotient in [1, 2), so that its first bit is always 1. */
    exponent = exponent_a - exponent_b + FDIV_BIAS;
    remainder = mantissa_a;
    if (remainder < mantissa_b) {
        remainder <<= 1;
        --exponent;
    }

    /* 25 quotient bits: the 24 of the result and one to round on. The remainder stays
     * below 2 * mantissa_b < 2^25, so doubling it fits in 32 bits; what is left over
     * only matters as "not zero", for the sticky bit. */
    quotient = 0;
    for (step = 0; step < FDIV_FRACTION_BITS + 2; ++step) {
        quotient <<= 1;
        if (remainder >= mantissa_b) {
            remainder -= mantissa_b;
            quotient |= 1;
        }
        remainder <<= 1;
    }
    sticky = remainder != 0;

    if (exponent >= FDIV_EXPONENT_MAX) {
        return sign | FDIV_INFINITY;
    }
    if (exponent < 1) {
        /* Below the normal range the result keeps fewer bits: the quotient moves right
         * before the one rounding, the bits that fall off going into the sticky bit,
         * so that nothing is rounded twice. */
        while (exponent < 1 && quotient != 0) {
            sticky |= (int)(quotient & 1);
            quotient >>= 1;
            ++exponent;
        }
        exponent = 1;
    }

    {
        uint32_t round_bit = quotient & 1;
        uint32_t mantissa = quotient >> 1;
        if (round_bit != 0 && (sticky || (mantissa & 1) != 0)) {
            ++mantissa;
        }
        /* exponent - 1 because a normal mantissa's hidden bit adds one to the exponent
         * field; a subnormal has neither. A carry out of the mantissa moves the result
         * to the next binade: a subnormal to the smallest normal, the largest finite
         * number to infinity. */
        return sign | (((uint32_t)(exponent - 1) << FDIV_FRACTION_BITS) + mantissa);
    }
}

float RUNTIME_NAME(aeabi_fdiv)(float a, float b);
float RUNTIME_NAME(divsf3)(float a, float b);

float RUNTIME_NAME(aeabi_fdiv)(float a, float b)
{
    fdiv_word x, y, result;
    x.value = a;
    y.value = b;
    result.bits = __tarnwick_fdiv_bits(x.bits, y.bits);
    return result.value;
}

/* GCC's generic name for the routine. ARM's libgcc has only the EABI name, but code
 * built to call the generic one finds it here too. */
float RUNTIME_NAME(divsf3)(float a, float b)
{
    return RUNTIME_NAME(aeabi_fdiv)(a, b);
}
