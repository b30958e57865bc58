// The maths templates with a two-lane type of their own: the same bits as the double functions.
//
// The lane type implements the named operations independently of double_helpers.h
// (nearbyint, ldexp, frexp, trunc, integer arithmetic on the bit pattern), so the test
// also holds those helpers to their stated meaning, and pairs every input with a different
// neighbour to show that no lane leaks into the other.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

#include "maths/exponential.h"
#include "maths/maths.h"
#include "maths/sse2_number.h"
#include "maths/tan_pi.h"
#include "maths/trigonometric.h"

namespace two_lanes {

struct Mask {
  bool first;
  bool second;
};

struct Lanes {
  double first;
  double second;

  Lanes(double v) : first(v), second(v) {}  // implicit, as the contract asks
  Lanes(double a, double b) : first(a), second(b) {}

  friend Lanes operator+(Lanes a, Lanes b) { return {a.first + b.first, a.second + b.second}; }
  friend Lanes operator-(Lanes a, Lanes b) { return {a.first - b.first, a.second - b.second}; }
  friend Lanes operator*(Lanes a, Lanes b) { return {a.first * b.first, a.second * b.second}; }
  friend Lanes operator/(Lanes a, Lanes b) { return {a.first / b.first, a.second / b.second}; }
  friend Lanes operator-(Lanes a) { return {-a.first, -a.second}; }
  friend Mask operator<(Lanes a, Lanes b) { return {a.first < b.first, a.second < b.second}; }
  friend Mask operator>(Lanes a, Lanes b) { return {a.first > b.first, a.second > b.second}; }
  friend Mask operator==(Lanes a, Lanes b) { return {a.first == b.first, a.second == b.second}; }
};

Lanes select(Mask m, Lanes a, Lanes b) {
  return {m.first ? a.first : b.first, m.second ? a.second : b.second};
}

// Adding +0 turns the -0 of nearbyint into the contract's +0.
Lanes round_to_integral(Lanes x) {
  return {std::nearbyint(x.first) + 0.0, std::nearbyint(x.second) + 0.0};
}

// Only integral k in range has a defined answer; anything else gives NaN, without
// converting an out-of-range double to an integer.
double scale_one(double x, double k) {
  if (!(std::fabs(k) <= 2100.0)) return std::numeric_limits<double>::quiet_NaN();
  return std::ldexp(x, static_cast<int>(k));
}
Lanes scale_by_power_of_two(Lanes x, Lanes k) {
  return {scale_one(x.first, k.first), scale_one(x.second, k.second)};
}

void split_one(double x, double& m, double& e) {
  int exponent = 0;
  const double fraction = std::frexp(x, &exponent);  // in [0.5, 1)
  const bool low = fraction < std::sqrt(0.5);
  m = low ? 2.0 * fraction : fraction;
  e = low ? exponent - 1 : exponent;
}
void split_exponent(Lanes x, Lanes& m, Lanes& e) {
  split_one(x.first, m.first, e.first);
  split_one(x.second, m.second, e.second);
}

// The bit pattern plus k 2^S in integers, for integral k in range; NaN otherwise.
template <int S>
double add_one(double x, double k) {
  constexpr double kLimit = 0x1p51;
  if (!(std::fabs(k) < kLimit) || std::trunc(k) != k) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  bits += static_cast<uint64_t>(static_cast<int64_t>(k)) << S;
  std::memcpy(&x, &bits, sizeof bits);
  return x;
}
template <int S>
Lanes add_to_bit_pattern(Lanes x, Lanes k) {
  return {add_one<S>(x.first, k.first), add_one<S>(x.second, k.second)};
}

// The entry at k mod N in integers; the first entry for k out of range.
template <std::size_t N>
double lookup_one(const double (&table)[N], double k) {
  if (!(std::fabs(k) < 0x1p31)) return table[0];
  const auto index = static_cast<int64_t>(k) & static_cast<int64_t>(N - 1);
  return table[index];
}
template <std::size_t N>
Lanes lookup(const double (&table)[N], Lanes k) {
  return {lookup_one(table, k.first), lookup_one(table, k.second)};
}

// x cut toward zero to B significant bits at its binade's scale (the smallest normal
// binade's for subnormal x).
template <int B>
double keep_one(double x) {
  if (x == 0.0 || !std::isfinite(x)) return x;
  const int exponent = std::max(std::ilogb(x), std::numeric_limits<double>::min_exponent - 1);
  return std::ldexp(std::trunc(std::ldexp(x, B - 1 - exponent)), exponent - (B - 1));
}
template <int B>
Lanes keep_leading_bits(Lanes x) {
  return {keep_one<B>(x.first), keep_one<B>(x.second)};
}

bool every_lane(Mask m) { return m.first && m.second; }
bool any_lane(Mask m) { return m.first || m.second; }

}  // namespace two_lanes

namespace {

using two_lanes::Lanes;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool same_bits(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// Random inputs over [lo, hi] and the special values, each paired with the next.
std::vector<double> inputs(double lo, double hi) {
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, kInf, -kInf, kNaN, lo, hi};
  std::mt19937_64 random(99);
  std::uniform_real_distribution<double> uniform(lo, hi);
  for (int i = 0; i < 20000; ++i) values.push_back(uniform(random));
  return values;
}

struct UnaryCase {
  const char* name;
  double (*scalar)(double);
  Lanes (*lanes)(Lanes);
  double lo;
  double hi;
};

TEST(LaneContract, EveryLaneGivesTheBitsOfTheDoubleFunction) {
  const UnaryCase cases[] = {
      {"exp", maths::exp, maths::generic::exp<Lanes>, -750.0, 750.0},
      {"exp2", maths::exp2, maths::generic::exp2<Lanes>, -1100.0, 1100.0},
      {"sin", maths::sin, maths::generic::sin<Lanes>, -10.0, 10.0},
      {"cos", maths::cos, maths::generic::cos<Lanes>, -10.0, 10.0},
      {"tan", maths::tan, maths::generic::tan<Lanes>, -10.0, 10.0},
      {"tan_pi", maths::tan_pi, maths::generic::tan_pi<Lanes>, -1.0, 1.0},
  };
  for (const UnaryCase& c : cases) {
    const std::vector<double> x = inputs(c.lo, c.hi);
    int mismatches = 0;
    for (size_t i = 0; i + 1 < x.size(); ++i) {
      const Lanes got = c.lanes(Lanes{x[i], x[i + 1]});
      if (!same_bits(got.first, c.scalar(x[i])) || !same_bits(got.second, c.scalar(x[i + 1]))) {
        if (++mismatches <= 5) ADD_FAILURE() << c.name << " at " << x[i] << ", " << x[i + 1];
      }
    }
    EXPECT_EQ(mismatches, 0) << c.name;
  }
}

// One reduction for both: the sine and cosine of sin_and_cos are those of sin and cos.
TEST(LaneContract, SinAndCosGiveTheBitsOfSinAndOfCos) {
  const std::vector<double> x = inputs(-20.0, 20.0);
  int mismatches = 0;
  for (size_t i = 0; i + 1 < x.size(); ++i) {
    const auto got = maths::generic::sin_and_cos(Lanes{x[i], x[i + 1]});
    const bool same = same_bits(got.sin.first, maths::sin(x[i])) &&
                      same_bits(got.cos.first, maths::cos(x[i])) &&
                      same_bits(got.sin.second, maths::sin(x[i + 1])) &&
                      same_bits(got.cos.second, maths::cos(x[i + 1]));
    if (!same && ++mismatches <= 5) ADD_FAILURE() << "sin_and_cos at " << x[i] << ", " << x[i + 1];
  }
  EXPECT_EQ(mismatches, 0);
}

#if defined(__SSE2__)
// The SSE2 lane type, the one the engine itself runs the templates on where it can.
TEST(LaneContract, Sse2NumberGivesTheBitsOfTheDoubleFunctions) {
  using maths::Sse2Number;
  struct Case {
    const char* name;
    double (*scalar)(double);
    Sse2Number (*lanes)(Sse2Number);
    double lo;
    double hi;
  };
  const Case cases[] = {
      {"exp", maths::exp, maths::generic::exp<Sse2Number>, -750.0, 750.0},
      {"exp2", maths::exp2, maths::generic::exp2<Sse2Number>, -1100.0, 1100.0},
      {"sin", maths::sin, maths::generic::sin<Sse2Number>, -1e6, 1e6},
      {"cos", maths::cos, maths::generic::cos<Sse2Number>, -10.0, 10.0},
      {"tan", maths::tan, maths::generic::tan<Sse2Number>, -10.0, 10.0},
      {"tan_pi", maths::tan_pi, maths::generic::tan_pi<Sse2Number>, -1.0, 1.0},
  };
  for (const Case& c : cases) {
    const std::vector<double> x = inputs(c.lo, c.hi);
    int mismatches = 0;
    for (size_t i = 0; i + 1 < x.size(); ++i) {
      double got[2];
      Sse2Number::store(got, c.lanes(Sse2Number::load(&x[i])));
      if (!same_bits(got[0], c.scalar(x[i])) || !same_bits(got[1], c.scalar(x[i + 1]))) {
        if (++mismatches <= 5) ADD_FAILURE() << c.name << " at " << x[i] << ", " << x[i + 1];
      }
    }
    EXPECT_EQ(mismatches, 0) << c.name;
  }
}
#endif

TEST(LaneContract, PowGivesTheBitsOfTheDoubleFunctionInBothLanes) {
  std::vector<double> bases = {0.0, -0.0, 1.0, -2.0, kInf, kNaN, 0x1p-1070, 0x1p-1022, 1e300};
  std::vector<double> exponents = {0.0, 1.0, -1.0, 2.0, -2.0, 0.5, kNaN, 400.0, -400.0};
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> log2_base(-1074.0, 1023.0);
  std::uniform_real_distribution<double> exponent(-16.0, 16.0);
  for (int i = 0; i < 20000; ++i) {
    bases.push_back(std::exp2(log2_base(random)));
    exponents.push_back(exponent(random));
  }
  int mismatches = 0;
  for (size_t i = 0; i + 1 < bases.size(); ++i) {
    for (size_t j = i % 9; j < exponents.size(); j += 997) {
      const size_t next = (j + 1) % exponents.size();
      const Lanes got =
          maths::generic::pow(Lanes{bases[i], bases[i + 1]}, Lanes{exponents[j], exponents[next]});
      if (!same_bits(got.first, maths::pow(bases[i], exponents[j])) ||
          !same_bits(got.second, maths::pow(bases[i + 1], exponents[next]))) {
        if (++mismatches <= 5) {
          ADD_FAILURE() << "pow(" << bases[i] << ", " << exponents[j] << ") beside pow("
                        << bases[i + 1] << ", " << exponents[next] << ")";
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The double helpers against their stated meaning, where the lane type's versions
// cannot tell: ties, signs and the ends of the ranges.
TEST(LaneContract, DoubleHelpersMeanWhatTheContractSays) {
  const double ties[][2] = {{0.5, 0.0},   {1.5, 2.0},        {2.5, 2.0},
                            {-2.5, -2.0}, {-3.5, -4.0},      {0x1p51 - 0.5, 0x1p51},
                            {-0.25, 0.0}, {1e15 + 0.5, 1e15}};
  for (const auto& t : ties) {
    EXPECT_TRUE(same_bits(maths::round_to_integral(t[0]), t[1])) << t[0];
  }
  for (int k = -1021; k <= 1023; k += 7) {  // products that stay normal
    EXPECT_EQ(maths::scale_by_power_of_two(1.25, k), std::ldexp(1.25, k)) << k;
    EXPECT_EQ(maths::scale_by_power_of_two(-0.75, k), std::ldexp(-0.75, k)) << k;
  }
  // Cut toward zero to 13 bits, at the smallest normal binade's scale below it; the
  // table wraps by the low bits of k, below zero too; the bit pattern grows by k 2^46.
  EXPECT_EQ(maths::keep_leading_bits<13>(1.0 + 0x1p-12 + 0x1p-13), 1.0 + 0x1p-12);
  EXPECT_EQ(maths::keep_leading_bits<13>(-(1.0 + 0x1p-12 + 0x1p-13)), -(1.0 + 0x1p-12));
  EXPECT_EQ(maths::keep_leading_bits<27>(0x1.fffffffffffffp-1), 1.0 - 0x1p-27);
  EXPECT_EQ(maths::keep_leading_bits<13>(0x1.ffffp-1030), 0x1.fp-1030);
  const double table[4] = {10.0, 11.0, 12.0, 13.0};
  const double wraps[][2] = {{0.0, 10.0}, {3.0, 13.0}, {5.0, 11.0}, {-1.0, 13.0}, {-6.0, 12.0}};
  for (const auto& w : wraps) EXPECT_EQ(maths::lookup(table, w[0]), w[1]) << w[0];
  EXPECT_EQ(maths::add_to_bit_pattern<46>(1.0, 64.0), 2.0);
  EXPECT_EQ(maths::add_to_bit_pattern<46>(1.0, -128.0), 0.25);
  EXPECT_EQ(maths::add_to_bit_pattern<46>(1.0, 1.0), 1.0 + 0x1p-6);
  const double splits[] = {std::sqrt(0.5),
                           std::nextafter(std::sqrt(0.5), 0.0),
                           std::sqrt(2.0),
                           std::nextafter(std::sqrt(2.0), 0.0),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::max()};
  for (const double x : splits) {
    double m = 0.0;
    double e = 0.0;
    maths::split_exponent(x, m, e);
    EXPECT_GE(m, std::sqrt(0.5)) << x;
    EXPECT_LT(m, std::sqrt(2.0)) << x;
    EXPECT_EQ(std::ldexp(m, static_cast<int>(e)), x) << x;
  }
}

}  // namespace
