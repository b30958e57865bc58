// The engine's maths against the 64-bit-mantissa long double functions, in units in the last place.
//
// long double carries 11 bits more than a double, and the C library's long double
// functions are good to a few of its own last bits, so the reference is off by a few
// thousandths of a double's last bit at most: far too little to move a verdict of
// "within one unit".
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "maths/maths.h"
#include "maths/tan_pi.h"

namespace {

// The distance from the reference in units of the double spacing at the reference.
double ulp_error(double got, long double want) {
  const auto nearest = static_cast<double>(want);
  if (nearest == 0.0) return got == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
  int exponent = 0;
  std::frexp(nearest, &exponent);
  const long double spacing = std::ldexp(1.0L, exponent - std::numeric_limits<double>::digits);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - want) / spacing);
}

using Function = std::function<double(double)>;
using Reference = std::function<long double(long double)>;

struct RangeCase {
  const char* name;
  Function function;
  Reference reference;
  double lo;
  double hi;
  // Inputs the engine really produces, or where the reduction changes quadrant or binade.
  std::vector<double> edges;
};

std::ostream& operator<<(std::ostream& out, const RangeCase& c) { return out << c.name; }

constexpr double kPi = std::numbers::pi;
constexpr int kRandomInputs = 100000;

// Every value v * scale / d + offset for v = 0..count - 1, as parameter words and bytes
// are decoded.
std::vector<double> decoded(int count, double d, double scale = 1.0, double offset = 0.0) {
  std::vector<double> values;
  for (int v = 0; v < count; ++v) values.push_back(v * scale / d + offset);
  return values;
}

// The emphasis curve's exponent 0.5 - c^2 350/81 for every word with c = w / 32767 < 0.9.
std::vector<double> emphasis_exponents() {
  std::vector<double> exponents;
  for (int w = 0; w / 32767.0 < 0.9; ++w) {
    const double c = w / 32767.0;
    exponents.push_back(0.5 - c * c * (350.0 / 81.0));
  }
  return exponents;
}

// The pitch curve's angle 2 pi (v / 32768 - 0.5) for every pitch word.
std::vector<double> pitch_angles() {
  std::vector<double> angles;
  for (int v = 0; v <= 32768; ++v) angles.push_back(2.0 * kPi * (v / 32768.0 - 0.5));
  return angles;
}

// The tilt's exponent w - 1 for every width, w rounded to float as the builder does.
std::vector<double> tilt_exponents() {
  std::vector<double> exponents;
  for (int width = 0; width <= 32767; ++width) {
    exponents.push_back(static_cast<float>(width / 32767.0) - 1.0);
  }
  return exponents;
}

// c and `count` doubles on either side of it.
std::vector<double> neighbours(double c, int count) {
  std::vector<double> values = {c};
  double up = c;
  double down = c;
  for (int i = 0; i < count; ++i) {
    up = std::nextafter(up, std::numeric_limits<double>::infinity());
    down = std::nextafter(down, -std::numeric_limits<double>::infinity());
    values.push_back(up);
    values.push_back(down);
  }
  return values;
}

// Where e^x changes its table entry, (k + 1/2) ln 2 / 64, over the envelope depths, and
// where its range ends.
std::vector<double> exp_steps() {
  std::vector<double> values;
  for (int k = -380; k <= 380; ++k) {
    const std::vector<double> near = neighbours((k + 0.5) * std::numbers::ln2 / 64.0, 40);
    values.insert(values.end(), near.begin(), near.end());
  }
  for (const double end : {-707.0, 707.0, 709.0}) {
    for (const double v : neighbours(end, 2000)) {
      if (v >= -707.0 && v <= 709.0) values.push_back(v);
    }
  }
  return values;
}

// Where tan_pi folds, and where the 13 leading bits it cuts from the folded turn change
// binade, from both ends of the turn.
std::vector<double> tan_pi_cuts() {
  std::vector<double> values = neighbours(0.25, 20000);
  for (int b = 3; b <= 60; ++b) {
    for (const double c : {std::ldexp(1.0, -b), 0.5 - std::ldexp(1.0, -b)}) {
      const std::vector<double> near = neighbours(c, 200);
      values.insert(values.end(), near.begin(), near.end());
    }
  }
  return values;
}

double note_ratio(int note) {  // the key tracking base: note frequency over 440 Hz
  const int n = (note & 15) + (note >> 4) * 12 - 1;
  return 8.1758 * maths::exp2(n / 12.0) / 440.0;
}

std::vector<double> note_ratios() {
  std::vector<double> ratios;
  for (int octave = 0; octave <= 9; ++octave) {
    for (int semitone = 1; semitone <= 12; ++semitone) {
      ratios.push_back(note_ratio(octave * 16 + semitone));
    }
  }
  return ratios;
}

// Key tracking exponents k = (w - 16384) / 8192 for a spread of words.
std::vector<double> key_exponents() {
  std::vector<double> exponents;
  for (int w = 0; w <= 32767; w += 1021) exponents.push_back((w - 16384) / 8192.0);
  exponents.push_back(32767 / 8192.0 - 2.0);
  return exponents;
}

Function pow_of_base(double base) {
  return [base](double y) { return maths::pow(base, y); };
}
Reference powl_of_base(double base) {
  return [base](long double y) { return std::pow(static_cast<long double>(base), y); };
}
Reference powl_to(double y) {
  return [y](long double x) { return std::pow(x, static_cast<long double>(y)); };
}

const Function kExp = [](double x) { return maths::exp(x); };
const Function kExp2 = [](double x) { return maths::exp2(x); };
const Function kSin = [](double x) { return maths::sin(x); };
const Function kCos = [](double x) { return maths::cos(x); };
const Function kTan = [](double x) { return maths::tan(x); };
const Function kTanPi = [](double f) { return maths::tan_pi(f); };
const Reference kExpl = [](long double x) { return std::exp(x); };
const Reference kExp2l = [](long double x) { return std::exp2(x); };
const Reference kSinl = [](long double x) { return std::sin(x); };
const Reference kCosl = [](long double x) { return std::cos(x); };
const Reference kTanl = [](long double x) { return std::tan(x); };
// tan(pi f), above a quarter turn as cot(pi (1/2 - f)): there pi f itself, rounded to
// long double, would be too far from pi/2 for a reference near the pole.
const Reference kTanPil = [](long double f) {
  constexpr long double kPil = std::numbers::pi_v<long double>;
  return f > 0.25L ? 1.0L / std::tan(kPil * (0.5L - f)) : std::tan(kPil * f);
};

std::vector<RangeCase> range_cases() {
  return {
      // The filter's envelope depth: env_amount -4..4 times an envelope of 0..1.008.
      {"exp_of_the_envelope_depth", kExp, kExpl, -4.04, 4.04, {0.0, -4.0, 4.0, -4.032, 4.032}},
      {"exp_over_its_whole_range", kExp, kExpl, -707.0, 709.0, {-707.0, 709.0, 0.3465, -0.3466}},
      {"exp_where_its_table_steps", kExp, kExpl, -700.0, -690.0, exp_steps()},
      // The pitch curve 2^s, s in -1..1, and the emphasis curve 2^(0.5 - 4.32 c^2).
      {"exp2_of_the_pitch_curve", kExp2, kExp2l, -1.0, 1.0, {-1.0, -0.5, 0.5, 1.0}},
      {"exp2_of_the_emphasis_curve", kExp2, kExp2l, -3.0, 0.5, emphasis_exponents()},
      // Note frequencies 2^(n / 12) for every note from 0x01 to 0x9C.
      {"exp2_of_the_note_numbers", kExp2, kExp2l, -1.0 / 12.0, 155.0 / 12.0,
       decoded(157, 12.0, 1.0, -1.0 / 12.0)},
      // Envelope coefficients 4^(-1/n) = 2^(-2/n), n from about 0.8 samples (0.1 ms at
      // 8 kHz) up to millions.
      {"exp2_of_the_envelope_segments", kExp2, kExp2l, -2.5, -1e-7, {-2.5, -2.0 / 4.41, -1e-7}},
      // Envelope times 100000^(x 1.08 / 127) for the bytes 0..128.
      {"pow_of_the_envelope_times", pow_of_base(100000.0), powl_of_base(100000.0), 0.0,
       128 * 1.08 / 127.0, decoded(129, 127.0, 1.08)},
      // Cutoff 30 (17000 / 30)^(w / 32767) for every word.
      {"pow_of_the_cutoff_curve", pow_of_base(17000.0 / 30.0), powl_of_base(17000.0 / 30.0), 0.0,
       1.0, decoded(32768, 32767.0)},
      // Spectral tilt 0.7^(w - 1) for every width, w rounded to float as the builder does.
      {"pow_of_the_tilt", pow_of_base(0.7), powl_of_base(0.7), -1.0, 0.0, tilt_exponents()},
      // The pitch curve's cosine, t = 2 pi (x - 0.5) for every pitch word.
      {"cos_of_the_pitch_curve", kCos, kCosl, -kPi, kPi, pitch_angles()},
      // The table builder's phase turns, 0 to 1.3 pi, and the FFT's quarter-cycle cosines.
      {"cos_of_the_phase_turns",
       kCos,
       kCosl,
       0.0,
       1.3 * kPi,
       {kPi / 4.0, kPi / 2.0, kPi, 1.3 * kPi}},
      {"cos_of_the_fft_twiddles", kCos, kCosl, 0.0, kPi / 2.0, decoded(64, 256.0, 2.0 * kPi)},
      {"sin_of_the_phase_turns",
       kSin,
       kSinl,
       0.0,
       1.3 * kPi,
       {kPi / 4.0, kPi / 2.0, kPi, 1.3 * kPi}},
      // The filter's pre-warp tan(pi f), f from 0.0001 up to the 0.45 ceiling.
      {"tan_of_the_cutoff",
       kTan,
       kTanl,
       kPi * 0.0001,
       kPi * 0.45,
       {kPi * 0.0001, kPi / 4.0, kPi * 0.45, kPi * (19000.0 / 48000.0)}},
      // The same pre-warp from the cutoff itself, and where the fold at a quarter turn
      // meets itself.
      {"tan_pi_of_the_cutoff",
       kTanPi,
       kTanPil,
       0.0001,
       0.45,
       {0.0001, 0.25, std::nextafter(0.25, 0.0), std::nextafter(0.25, 1.0), 0.45, 19000.0 / 48000.0,
        19000.0 / 44100.0}},
      // Every fraction of a turn it states, the smallest and the one closest to 1/2 too.
      {"tan_pi_below_half_a_turn",
       kTanPi,
       kTanPil,
       0.0,
       0.5,
       {0x1p-900, 1e-200, 1e-10, 0.4999, std::nextafter(0.5, 0.0)}},
      {"tan_pi_where_it_folds_and_cuts", kTanPi, kTanPil, 0.24, 0.26, tan_pi_cuts()},
  };
}

// Under valgrind long double arithmetic runs with a double's precision, which leaves no
// reference to measure against: the accuracy tests then skip.
class LongDoubleReference : public ::testing::Test {
 protected:
  void SetUp() override {
    volatile long double tiny = 0x1p-60L;
    if (1.0L + tiny == 1.0L) GTEST_SKIP() << "long double carries no more bits than double here";
  }
};

class WithinOneUlp : public LongDoubleReference, public ::testing::WithParamInterface<RangeCase> {};
class WithinOneUlpPow : public LongDoubleReference {};

TEST_P(WithinOneUlp, OverTheRangeTheEngineUses) {
  const RangeCase& c = GetParam();
  std::mt19937_64 random(20240601);
  std::uniform_real_distribution<double> uniform(c.lo, c.hi);
  std::vector<double> inputs = c.edges;
  for (int i = 0; i < kRandomInputs; ++i) inputs.push_back(uniform(random));
  double worst = 0.0;
  double worst_at = 0.0;
  for (const double x : inputs) {
    const double error = ulp_error(c.function(x), c.reference(x));
    if (!(error <= worst)) {
      worst = error;
      worst_at = x;
    }
  }
  std::printf("%s: worst %.3f ulp at %.17g\n", c.name, worst, worst_at);
  EXPECT_LE(worst, 1.0) << "at " << worst_at;
}

INSTANTIATE_TEST_SUITE_P(Functions, WithinOneUlp, ::testing::ValuesIn(range_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Key tracking (f / 440)^k: every note against a spread of exponents, and random pairs.
TEST_F(WithinOneUlpPow, OverEveryNoteAndKeyTrackingExponent) {
  double worst = 0.0;
  const std::vector<double> ratios = note_ratios();
  const std::vector<double> exponents = key_exponents();
  for (const double x : ratios) {
    for (const double k : exponents) {
      worst = std::fmax(worst, ulp_error(maths::pow(x, k), powl_to(k)(x)));
    }
  }
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> base(ratios.front(), ratios.back());
  std::uniform_real_distribution<double> exponent(-2.0, 2.0);
  for (int i = 0; i < kRandomInputs; ++i) {
    const double x = base(random);
    const double k = exponent(random);
    worst = std::fmax(worst, ulp_error(maths::pow(x, k), powl_to(k)(x)));
  }
  std::printf("pow of the key tracking: worst %.3f ulp\n", worst);
  EXPECT_LE(worst, 1.0);
}

// Bases far from 1, subnormal ones among them, and exponents up to the stated 16.
TEST_F(WithinOneUlpPow, AcrossBinadesAndSubnormalBases) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> log2_base(-1070.0, 1020.0);
  std::uniform_real_distribution<double> exponent(-16.0, 16.0);
  double worst = 0.0;
  int checked = 0;
  while (checked < kRandomInputs) {
    const double x = std::exp2(log2_base(random));
    const double y = exponent(random);
    if (std::fabs(y * std::log(x)) > 700.0) continue;
    worst = std::fmax(worst, ulp_error(maths::pow(x, y), powl_to(y)(x)));
    ++checked;
  }
  EXPECT_LE(worst, 1.0);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct SpecialCase {
  const char* what;
  double got;
  double want;  // NaN means: NaN
};

TEST(SpecialValues, AnswerAsTheHeaderSays) {
  const SpecialCase cases[] = {
      {"exp(0)", maths::exp(0.0), 1.0},
      {"exp(-0)", maths::exp(-0.0), 1.0},
      {"exp(800)", maths::exp(800.0), kInf},
      {"exp(inf)", maths::exp(kInf), kInf},
      {"exp(-800)", maths::exp(-800.0), 0.0},
      {"exp(-inf)", maths::exp(-kInf), 0.0},
      {"exp(NaN)", maths::exp(kNaN), kNaN},
      {"exp2(0)", maths::exp2(0.0), 1.0},
      {"exp2(1023)", maths::exp2(1023.0), 0x1p1023},
      {"exp2(-1020)", maths::exp2(-1020.0), 0x1p-1020},
      {"exp2(1024)", maths::exp2(1024.0), kInf},
      {"exp2(-1100)", maths::exp2(-1100.0), 0.0},
      {"exp2(NaN)", maths::exp2(kNaN), kNaN},
      {"pow(3, 0)", maths::pow(3.0, 0.0), 1.0},
      {"pow(NaN, 0)", maths::pow(kNaN, 0.0), 1.0},
      {"pow(1, 5)", maths::pow(1.0, 5.0), 1.0},
      {"pow(0, 2)", maths::pow(0.0, 2.0), 0.0},
      {"pow(0, -2)", maths::pow(0.0, -2.0), kInf},
      {"pow(inf, 0.5)", maths::pow(kInf, 0.5), kInf},
      {"pow(inf, -0.5)", maths::pow(kInf, -0.5), 0.0},
      {"pow(-2, 2)", maths::pow(-2.0, 2.0), kNaN},
      {"pow(NaN, 1)", maths::pow(kNaN, 1.0), kNaN},
      {"pow(2, NaN)", maths::pow(2.0, kNaN), kNaN},
      {"pow(10, 400)", maths::pow(10.0, 400.0), kInf},
      {"pow(10, -400)", maths::pow(10.0, -400.0), 0.0},
      {"sin(0)", maths::sin(0.0), 0.0},
      {"cos(0)", maths::cos(0.0), 1.0},
      {"tan(0)", maths::tan(0.0), 0.0},
      {"sin(inf)", maths::sin(kInf), kNaN},
      {"cos(NaN)", maths::cos(kNaN), kNaN},
      {"tan(-inf)", maths::tan(-kInf), kNaN},
      {"tan_pi(0)", maths::tan_pi(0.0), 0.0},
      {"tan_pi(NaN)", maths::tan_pi(kNaN), kNaN},
  };
  for (const SpecialCase& c : cases) {
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(c.got)) << c.what << " gave " << c.got;
    } else {
      EXPECT_EQ(c.got, c.want) << c.what;
    }
  }
}

// Whichever NaN an operation passes on is the compiler's choice, so tan_pi answers one
// NaN for all of them, and every build the same bits.
TEST(SpecialValues, TanPiAnswersOneNaNForEveryInputWithoutAValue) {
  const double none[] = {kNaN, -kNaN, kInf, -kInf, 0.5, 1e300};
  for (const double f : none) {
    EXPECT_EQ(std::bit_cast<uint64_t>(maths::tan_pi(f)), std::bit_cast<uint64_t>(kNaN)) << f;
  }
}

// Integral powers of two come out exact, as the exponent is built from bits.
TEST(SpecialValues, Exp2OfAnIntegerIsExact) {
  for (int k = -1020; k <= 1023; ++k) {
    EXPECT_EQ(maths::exp2(k), std::ldexp(1.0, k)) << k;
  }
}

}  // namespace
