// The soft-float division routines that CSUBs for the RP2040 link instead of libgcc's,
// run on the host and held bit for bit against the host's own IEEE 754 division: the
// special operands, the edges of the subnormal and overflow ranges, and a few hundred
// thousand generated operands per format, aimed at the roundings that are easy to get
// wrong (ties and carries below the normal range, carries into infinity).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// CMakeLists.txt compiles the runtime sources with TARNWICK_RUNTIME_PREFIX, which stands
// for the leading "__" of the target's names.
#define RUNTIME_JOIN2(prefix, name) prefix##name
#define RUNTIME_JOIN(prefix, name) RUNTIME_JOIN2(prefix, name)
#define RUNTIME_NAME(name) RUNTIME_JOIN(TARNWICK_RUNTIME_PREFIX, name)

extern "C" {
double RUNTIME_NAME(aeabi_ddiv)(double a, double b);
double RUNTIME_NAME(divdf3)(double a, double b);
float RUNTIME_NAME(aeabi_fdiv)(float a, float b);
float RUNTIME_NAME(divsf3)(float a, float b);
}

namespace {

struct Binary64 {
    using Value = double;
    using Bits = std::uint64_t;
    static constexpr int kFractionBits = 52;
    static constexpr int kExponentMax = 0x7FF;
    static constexpr int kBias = 1023;
    static Value Eabi(Value a, Value b) { return RUNTIME_NAME(aeabi_ddiv)(a, b); }
    static Value Gnu(Value a, Value b) { return RUNTIME_NAME(divdf3)(a, b); }
};

struct Binary32 {
    using Value = float;
    using Bits = std::uint32_t;
    static constexpr int kFractionBits = 23;
    static constexpr int kExponentMax = 0xFF;
    static constexpr int kBias = 127;
    static Value Eabi(Value a, Value b) { return RUNTIME_NAME(aeabi_fdiv)(a, b); }
    static Value Gnu(Value a, Value b) { return RUNTIME_NAME(divsf3)(a, b); }
};

// A fixed seed, so that a failure names operands that fail again on the next run.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [low, high]; the small bias of the modulo does not matter here.
    int Between(int low, int high) {
        return low + static_cast<int>(Next() % static_cast<std::uint64_t>(high - low + 1));
    }

private:
    std::uint64_t state_;
};

template <typename F>
class SoftDivision : public ::testing::Test {
protected:
    using Value = typename F::Value;
    using Bits = typename F::Bits;
    static constexpr Bits kFraction = (Bits{1} << F::kFractionBits) - 1;
    static constexpr Bits kQuiet = Bits{1} << (F::kFractionBits - 1);
    static constexpr Bits kSign = Bits{1} << (sizeof(Bits) * 8 - 1);

    static Bits ToBits(Value v) { return std::bit_cast<Bits>(v); }
    static Value FromBits(Bits b) { return std::bit_cast<Value>(b); }
    static int Exponent(Bits b) { return static_cast<int>((b >> F::kFractionBits) & F::kExponentMax); }
    static bool IsNan(Bits b) { return Exponent(b) == F::kExponentMax && (b & kFraction) != 0; }
    static Bits Make(bool negative, int exponent, Bits fraction) {
        return (negative ? kSign : 0) | (static_cast<Bits>(exponent) << F::kFractionBits) | (fraction & kFraction);
    }

    static std::string Hex(Bits b) {
        char text[24];
        std::snprintf(text, sizeof text, "0x%0*llX", static_cast<int>(sizeof(Bits) * 2),
                      static_cast<unsigned long long>(b));
        return text;
    }

    // The difference between the routines (under both of their names) and the host's
    // division for a / b, or nothing. A NaN from the host asks only for a quiet NaN:
    // which NaN comes out is left open by IEEE 754, and x86 and ARM choose differently.
    static std::string Mismatch(Bits a, Bits b) {
        const Bits expected = ToBits(FromBits(a) / FromBits(b));
        std::string found;
        for (const auto& [name, divide] : {std::pair{"eabi", &F::Eabi}, std::pair{"gnu", &F::Gnu}}) {
            const Bits actual = ToBits(divide(FromBits(a), FromBits(b)));
            const bool good = IsNan(expected) ? IsNan(actual) && (actual & kQuiet) != 0 : actual == expected;
            if (!good) {
                found += std::string(found.empty() ? "" : "; ") + name + ": " + Hex(a) + " / " + Hex(b) + " gave " +
                         Hex(actual) + ", the host " + Hex(expected);
            }
        }
        return found;
    }

    // A fraction, at random or with its low bits cleared or its high bits set. Operands
    // with few significant bits give exact quotients, and ties once below the normal
    // range; high bits set give mantissas near the next power of two, whose rounding
    // carries into the exponent (into the smallest normal, or into infinity).
    static Bits Fraction(SplitMix64& random) {
        const Bits fraction = static_cast<Bits>(random.Next()) & kFraction;
        const int places = random.Between(0, F::kFractionBits);
        const Bits low = (Bits{1} << places) - 1;
        const int mode = random.Between(0, 2);
        if (mode == 0) {
            return fraction;
        }
        return mode == 1 ? fraction & ~low : (fraction | ~(kFraction >> places)) & kFraction;
    }

    // Whether a / 2^k, for a power of two b = 2^k, lies exactly halfway between two
    // neighbouring subnormals (or the largest subnormal and the smallest normal). Worked
    // out from a's integer significand alone, so that it does not lean on any division.
    static bool IsSubnormalTie(Bits a, Bits b) {
        if ((b & kFraction) != 0 || Exponent(b) == 0 || Exponent(a) == F::kExponentMax) {
            return false;
        }
        const int exponent_a = Exponent(a) == 0 ? 1 : Exponent(a);
        const Bits significand = (a & kFraction) | (Exponent(a) == 0 ? 0 : kFraction + 1);
        // The places a's significand moves right to reach the subnormal grid.
        const int shift = 1 - exponent_a + (Exponent(b) - F::kBias);
        if (significand == 0 || shift < 1 || shift > F::kFractionBits + 1) {
            return false;
        }
        const Bits dropped = significand & ((Bits{1} << shift) - 1);
        return dropped == Bits{1} << (shift - 1);
    }
};

using Formats = ::testing::Types<Binary64, Binary32>;
class FormatNames {
public:
    template <typename F>
    static std::string GetName(int) {
        return std::is_same_v<F, Binary64> ? "Binary64" : "Binary32";
    }
};
TYPED_TEST_SUITE(SoftDivision, Formats, FormatNames);

TYPED_TEST(SoftDivision, SpecialAndEdgeOperandsDivideAsOnTheHost) {
    using Value = typename TestFixture::Value;
    using Limits = std::numeric_limits<Value>;
    const Value inf = Limits::infinity();
    const Value qnan = Limits::quiet_NaN();
    const Value snan = Limits::signaling_NaN();
    const Value tiny = Limits::denorm_min();
    const Value min_normal = Limits::min();
    const Value max_subnormal = std::nextafter(min_normal, Value(0));
    const Value max = Limits::max();
    const Value eps = Limits::epsilon();
    const Value below_one = std::nextafter(Value(1), Value(0));
    const Value above_one = std::nextafter(Value(1), Value(2));
    // 2^(1 - bias): dividing by it takes [1, 2) onto the smallest binade of normals.
    const Value to_min_normal = Value(1) / min_normal;
    const Value negative_nan = TestFixture::FromBits(TestFixture::ToBits(qnan) | TestFixture::kSign);

    struct Case {
        Value a, b;
    };
    const std::vector<Case> cases{
        // Signed zeros, infinities and NaNs against each other and against finite numbers.
        {0, 0},
        {-0.0f, 0},
        {0, -0.0f},
        {-0.0f, -0.0f},
        {0, 1},
        {-0.0f, 1},
        {0, -1},
        {0, tiny},
        {1, 0},
        {-1, 0},
        {1, -0.0f},
        {-1, -0.0f},
        {max, 0},
        {tiny, -0.0f},
        {inf, inf},
        {-inf, inf},
        {inf, -inf},
        {inf, 1},
        {-inf, 1},
        {inf, -0.0f},
        {inf, 0},
        {inf, tiny},
        {1, inf},
        {-1, inf},
        {1, -inf},
        {0, inf},
        {-0.0f, -inf},
        {max, inf},
        {tiny, -inf},
        {qnan, 1},
        {1, qnan},
        {qnan, qnan},
        {snan, 1},
        {1, snan},
        {snan, qnan},
        {qnan, snan},
        {qnan, inf},
        {inf, qnan},
        {0, qnan},
        {qnan, 0},
        {negative_nan, 1},
        {1, negative_nan},
        // Ordinary quotients that do not end, of either sign, and exact ones.
        {1, 3},
        {2, 3},
        {1, 10},
        {10, 3},
        {-7, 3},
        {1, 7},
        {-1, -3},
        {355, 113},
        {6, 3},
        {1, -8},
        {max, max},
        {tiny, tiny},
        {min_normal, min_normal},
        {max_subnormal, max_subnormal},
        {1, below_one},
        {below_one, 1},
        {below_one, above_one},
        {above_one, below_one},
        {1, above_one},
        {above_one, 3},
        {1 + 2 * eps, 1 + eps},
        // Subnormal operands and results, with ties to even: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2,
        // 0.25 -> 0, 0.75 -> 1 (in units of the smallest subnormal).
        {tiny, 1},
        {tiny, 2},
        {3 * tiny, 2},
        {5 * tiny, 2},
        {tiny, 4},
        {3 * tiny, 4},
        {-3 * tiny, 2},
        {7 * tiny, 4},
        {tiny, 3},
        {2 * tiny, 3},
        {tiny, Value(1.5)},
        {tiny, Value(0.5)},
        {tiny, min_normal},
        {max_subnormal, 1},
        {max_subnormal, 2},
        {max_subnormal, -2},
        {max_subnormal, Value(0.5)},
        {max_subnormal, tiny},
        {max_subnormal, min_normal},
        {tiny, 3 * tiny},
        {max_subnormal, 3},
        {min_normal, 2},
        {min_normal, 3},
        {min_normal, above_one},
        {min_normal, max},
        {max_subnormal, max},
        {tiny, max},
        {1, max},
        {2, max},
        {eps, to_min_normal},
        // Rounding that carries a subnormal into the smallest normal: (1 - ulp/2) * 2^(1 - bias)
        // is halfway between the largest subnormal (odd) and the smallest normal (even).
        {below_one, to_min_normal},
        {std::nextafter(below_one, Value(0)), to_min_normal},
        {max_subnormal, below_one},
        {-below_one, to_min_normal},
        {min_normal, 1 + eps},
        // Overflow, and rounding of the largest finite binade up into infinity.
        {max, Value(0.5)},
        {max, below_one},
        {-max, below_one},
        {max, tiny},
        {-max, tiny},
        {max, min_normal},
        {max, -max_subnormal},
        {1, tiny},
        {min_normal, tiny},
        {max, 1},
        {max, above_one},
        {max, -1},
        {to_min_normal, min_normal},
        {to_min_normal, tiny},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TestFixture::Mismatch(TestFixture::ToBits(c.a), TestFixture::ToBits(c.b)), "");
    }
}

TYPED_TEST(SoftDivision, NanOperandComesBackQuietedWithItsPayloadAndInvalidGivesDefaultNan) {
    using F = TypeParam;
    using Bits = typename TestFixture::Bits;
    const Bits quiet = TestFixture::kQuiet;
    const Bits sign = TestFixture::kSign;
    const Bits exponent = TestFixture::Make(false, F::kExponentMax, 0);
    const Bits one = TestFixture::ToBits(1);
    const Bits inf = exponent;
    const Bits signaling = exponent | 0x15;
    const Bits quiet_payload = exponent | quiet | 0x2A;
    const Bits negative_signaling = sign | exponent | 1;

    struct Case {
        Bits a, b, result;
    };
    // A NaN operand comes back quieted, with its sign and payload; of two, a signalling
    // one goes first, else the first operand. That is ARM's rule, which libgcc's
    // routine follows too, so a CSUB sees the same NaN as it would with libgcc's.
    const Case cases[] = {
        {signaling, one, signaling | quiet},
        {one, signaling, signaling | quiet},
        {quiet_payload, 0, quiet_payload},
        {inf, negative_signaling, negative_signaling | quiet},
        {0, quiet_payload, quiet_payload},
        {negative_signaling, quiet_payload, negative_signaling | quiet},
        {quiet_payload, signaling, signaling | quiet},
        {quiet_payload, sign | exponent | quiet, quiet_payload},
        {sign | exponent | quiet, quiet_payload, sign | exponent | quiet},
        {signaling, inf, signaling | quiet},
        {signaling, negative_signaling, signaling | quiet},
        // 0/0 and inf/inf: ARM's default NaN, positive and without payload (x86 makes it
        // negative, so the host is no oracle here).
        {0, sign, exponent | quiet},
        {sign | inf, inf, exponent | quiet},
    };
    for (const auto& c : cases) {
        for (auto divide : {&F::Eabi, &F::Gnu}) {
            EXPECT_EQ(
                TestFixture::Hex(TestFixture::ToBits(divide(TestFixture::FromBits(c.a), TestFixture::FromBits(c.b)))),
                TestFixture::Hex(c.result))
                << TestFixture::Hex(c.a) << " / " << TestFixture::Hex(c.b);
        }
    }
}

TYPED_TEST(SoftDivision, GeneratedOperandsDivideAsOnTheHost) {
    using F = TypeParam;
    using Bits = typename TestFixture::Bits;
    constexpr int kPerKind = 50000;
    constexpr int kMaxFinite = F::kExponentMax - 1;
    constexpr int kBits = F::kFractionBits;
    SplitMix64 random(0x7A52'4E57'1C4B'0001ull + sizeof(Bits));

    // Each kind of operand pair aims at one range of results; exponent 0 makes the
    // operand subnormal (or zero, when its fraction came out empty).
    enum Kind {
        kAnyBits,
        kCloseExponents,
        kNearUnderflow,
        kSubnormalOperand,
        kNearOverflow,
        kNearSmallestNormal,
        kByPowerOfTwo,
        kKinds
    };
    auto pair = [&](int kind) -> std::pair<Bits, Bits> {
        const bool sign_a = random.Next() & 1;
        const bool sign_b = random.Next() & 1;
        if (kind == kAnyBits) {
            return {static_cast<Bits>(random.Next()), static_cast<Bits>(random.Next())};
        }
        if (kind == kCloseExponents) {
            return {TestFixture::Make(sign_a, F::kBias + random.Between(-40, 40), TestFixture::Fraction(random)),
                    TestFixture::Make(sign_b, F::kBias + random.Between(-40, 40), TestFixture::Fraction(random))};
        }
        if (kind == kNearUnderflow) {
            // The result's biased exponent comes out near `target`, from the subnormal
            // range's far end (everything rounds away) up to the first normals.
            const int target = random.Between(-kBits - 4, 3);
            const int exponent_a = random.Between(0, 2 * kBits);
            const int exponent_b = exponent_a + F::kBias - target;
            return {TestFixture::Make(sign_a, exponent_a, TestFixture::Fraction(random)),
                    TestFixture::Make(sign_b, exponent_b, TestFixture::Fraction(random))};
        }
        if (kind == kSubnormalOperand) {
            // A subnormal, often with few significant bits, against anything finite.
            const Bits subnormal =
                TestFixture::Make(sign_a, 0, TestFixture::Fraction(random) >> random.Between(0, kBits));
            const Bits other = TestFixture::Make(sign_b, random.Between(0, kMaxFinite), TestFixture::Fraction(random));
            return random.Next() & 1 ? std::pair{subnormal, other} : std::pair{other, subnormal};
        }
        if (kind == kNearOverflow) {
            return {TestFixture::Make(sign_a, random.Between(kMaxFinite - kBits, kMaxFinite),
                                      TestFixture::Fraction(random)),
                    TestFixture::Make(sign_b, F::kBias + random.Between(-kBits, 2), TestFixture::Fraction(random))};
        }
        if (kind == kNearSmallestNormal) {
            // A mantissa of (nearly) all ones over (nearly) a power of two that puts the
            // quotient just below the smallest normal: rounding carries it up into the
            // normals, or leaves it the largest subnormals. The counts of bits that
            // differ lean towards few, since only a quotient within half a unit of the
            // smallest normal carries.
            auto few_bits = [&] {
                const int count = random.Between(0, random.Between(0, kBits));
                return static_cast<Bits>(random.Next()) & ((Bits{1} << count) - 1);
            };
            const int exponent_a = random.Between(1, kBits + 3);
            const Bits near_ones = TestFixture::kFraction & ~few_bits();
            const Bits near_zero = few_bits();
            return {TestFixture::Make(sign_a, exponent_a, near_ones),
                    TestFixture::Make(sign_b, F::kBias + exponent_a, near_zero)};
        }
        // Small numbers divided by a power of two, so that the exact quotient falls
        // below the normal range by `shift` places; half of them are made to end in a
        // tie there (the dropped bits exactly one half), for the rounding to even.
        const int exponent_a = random.Between(0, kBits + 3);
        const int shift = random.Between(1, kBits + 1);
        const int power = shift - 1 + (exponent_a == 0 ? 1 : exponent_a);
        Bits fraction = TestFixture::Fraction(random);
        if (random.Next() & 1) {
            const Bits dropped = (Bits{1} << shift) - 1;
            fraction = ((fraction & ~dropped) | (Bits{1} << (shift - 1))) & TestFixture::kFraction;
        }
        return {TestFixture::Make(sign_a, exponent_a, fraction), TestFixture::Make(sign_b, F::kBias + power, 0)};
    };

    int tested = 0, mismatches = 0;
    int subnormal_results = 0, underflows_to_zero = 0, overflows = 0, smallest_normals = 0, ties = 0;
    for (int kind = 0; kind < kKinds; ++kind) {
        for (int i = 0; i < kPerKind; ++i) {
            const auto [a, b] = pair(kind);
            const std::string mismatch = TestFixture::Mismatch(a, b);
            ++tested;
            if (!mismatch.empty() && ++mismatches <= 20) {
                ADD_FAILURE() << mismatch;
            }
            const Bits expected = TestFixture::ToBits(TestFixture::FromBits(a) / TestFixture::FromBits(b));
            const Bits magnitude = expected & ~TestFixture::kSign;
            const bool finite_operands =
                TestFixture::Exponent(a) != F::kExponentMax && TestFixture::Exponent(b) != F::kExponentMax;
            const bool nonzero_operands = (a & ~TestFixture::kSign) != 0 && (b & ~TestFixture::kSign) != 0;
            if (finite_operands && nonzero_operands) {
                subnormal_results += magnitude != 0 && TestFixture::Exponent(magnitude) == 0;
                underflows_to_zero += magnitude == 0;
                overflows += magnitude == TestFixture::Make(false, F::kExponentMax, 0);
                smallest_normals += magnitude == TestFixture::Make(false, 1, 0);
            }
            ties += TestFixture::IsSubnormalTie(a, b);
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << tested << " generated divisions (at most 20 shown)";
    // The generator must still reach the ranges it is meant for, or the comparison above
    // says little about them.
    EXPECT_GT(subnormal_results, 50000);
    EXPECT_GT(underflows_to_zero, 10000);
    EXPECT_GT(overflows, 20000);
    EXPECT_GT(smallest_normals, 300);
    EXPECT_GT(ties, 10000);
    this->RecordProperty("generated_divisions", tested);
}

}  // namespace
