// The inverse transform's passes on a lane type, so that several spectra run side by side.
#pragma once

#include <cstdint>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>

#include "maths/sse2_number.h"
#endif

// A lane type V holds V::kWidth doubles. Slot s of lane l sits at p[s * V::kWidth + l] of
// an array of floats: V::load widens the kWidth floats of a slot, V::store rounds to them.
// Every operation works lane by lane with the IEEE double operation of plain code, so a
// lane gives the bits of the single transform.
//
// V::Single holds the same floats for an output that is one sum or difference of two
// inputs. Plain code takes it in double and rounds once to float; since a double carries
// more than twice a float's precision, that is the float sum itself, which vector code
// takes in float arithmetic without widening.
//
// V::interleave and V::deinterleave move 16 floats of each of kWidth rows to and from the
// slots of the lanes: slot s of lane l, at t[s * kWidth + l], is rows[l][s].
//
// V::load_scaled(p, f) widens the floats of a slot each multiplied by the float f in float
// arithmetic: the product of two floats is exact in double, so this is the double product
// rounded to float, without widening and rounding it again.

// One spectrum: the plain transform.
struct ScalarSlot {
  static constexpr int32_t kWidth = 1;

  struct Single {
    double v;

    static Single load(const float* p) { return {static_cast<double>(*p)}; }
    static Single load_reversed(const float* p) { return load(p); }
    static void store(float* p, Single a) { *p = static_cast<float>(a.v); }
    friend Single operator+(Single a, Single b) { return {a.v + b.v}; }
    friend Single operator-(Single a, Single b) { return {a.v - b.v}; }
  };

  double v;

  static ScalarSlot broadcast(double x) { return {x}; }
  static ScalarSlot load(const float* p) { return {static_cast<double>(*p)}; }
  static ScalarSlot load_reversed(const float* p) { return load(p); }
  static ScalarSlot load_doubles(const double* p) { return {*p}; }
  static ScalarSlot load_scaled(const float* p, float f) { return {static_cast<double>(*p * f)}; }
  static void interleave(const float* const* rows, float* t) {
    for (int32_t s = 0; s < 16; ++s) t[s] = rows[0][s];
  }
  static void deinterleave(const float* t, float* const* rows) {
    for (int32_t s = 0; s < 16; ++s) rows[0][s] = t[s];
  }
  static void store(float* p, ScalarSlot a) { *p = static_cast<float>(a.v); }
  static void store_reversed(float* p, ScalarSlot a) { store(p, a); }

  friend ScalarSlot operator+(ScalarSlot a, ScalarSlot b) { return {a.v + b.v}; }
  friend ScalarSlot operator-(ScalarSlot a, ScalarSlot b) { return {a.v - b.v}; }
  friend ScalarSlot operator*(ScalarSlot a, ScalarSlot b) { return {a.v * b.v}; }
};

#if defined(__SSE2__)
// Two spectra in the two doubles of an SSE2 register. Unaligned loads and stores.
struct Sse2Slot {
  static constexpr int32_t kWidth = 2;

  // The two floats in the low half of a register.
  struct Single {
    __m128 v;

    static Single load(const float* p) {
      return {_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))};
    }
    static Single load_reversed(const float* p) {
      const __m128 v = load(p).v;
      return {_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 0, 1))};
    }
    static void store(float* p, Single a) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(a.v));
    }
    friend Single operator+(Single a, Single b) { return {_mm_add_ps(a.v, b.v)}; }
    friend Single operator-(Single a, Single b) { return {_mm_sub_ps(a.v, b.v)}; }
  };

  __m128d v;

  static Sse2Slot broadcast(double x) { return {_mm_set1_pd(x)}; }
  static Sse2Slot load(const float* p) { return {maths::load_two_floats(p)}; }
  static Sse2Slot load_reversed(const float* p) {
    const __m128d v = load(p).v;
    return {_mm_shuffle_pd(v, v, 1)};
  }
  static Sse2Slot load_doubles(const double* p) { return {_mm_loadu_pd(p)}; }
  static Sse2Slot load_scaled(const float* p, float f) {
    return {_mm_cvtps_pd(_mm_mul_ps(Single::load(p).v, _mm_set1_ps(f)))};
  }
  static void interleave(const float* const* rows, float* t) {
    for (int32_t s = 0; s < 16; s += 4) {
      const __m128 a = _mm_loadu_ps(rows[0] + s);
      const __m128 b = _mm_loadu_ps(rows[1] + s);
      _mm_storeu_ps(t + 2 * s, _mm_unpacklo_ps(a, b));
      _mm_storeu_ps(t + 2 * s + 4, _mm_unpackhi_ps(a, b));
    }
  }
  static void deinterleave(const float* t, float* const* rows) {
    for (int32_t s = 0; s < 16; s += 4) {
      const __m128 a = _mm_loadu_ps(t + 2 * s);
      const __m128 b = _mm_loadu_ps(t + 2 * s + 4);
      _mm_storeu_ps(rows[0] + s, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
      _mm_storeu_ps(rows[1] + s, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
  }
  static void store(float* p, Sse2Slot a) { maths::store_two_floats(p, a.v); }
  static void store_reversed(float* p, Sse2Slot a) { store(p, {_mm_shuffle_pd(a.v, a.v, 1)}); }

  friend Sse2Slot operator+(Sse2Slot a, Sse2Slot b) { return {_mm_add_pd(a.v, b.v)}; }
  friend Sse2Slot operator-(Sse2Slot a, Sse2Slot b) { return {_mm_sub_pd(a.v, b.v)}; }
  friend Sse2Slot operator*(Sse2Slot a, Sse2Slot b) { return {_mm_mul_pd(a.v, b.v)}; }
};
#endif

namespace inverse_passes {

constexpr int32_t kSize = 256;
constexpr int32_t kQuarter = 64;  // cosine table entries: a quarter cycle

// Inverse passes of size 8, with C_1 = S_1 = cos(pi / 4) in full double precision. The first
// half of each output block (the even output samples) needs no twiddle; with_odd_half =
// false skips the second half when only the even samples are wanted.
template <class V, bool with_odd_half>
void pass_8(const float* in, float* out, int32_t end) {
  using S = typename V::Single;
  constexpr int32_t w = V::kWidth;
  const V half_root2 = V::broadcast(std::numbers::sqrt2 * 0.5);
  for (int32_t block = 0; block < end; block += 8) {
    const float* c = in + block * w;
    const float* r = c + 4 * w;
    float* y = out + block * w;
    const S c0 = S::load(c), c2 = S::load(c + 2 * w), r0 = S::load(r), r2 = S::load(r + 2 * w);
    const S c1 = S::load(c + w), c3 = S::load(c + 3 * w), r1 = S::load(r + w),
            r3 = S::load(r + 3 * w);
    // Doubling is exact: 2 c2 is c2 + c2.
    S::store(y, c0 + r0);
    S::store(y + 2 * w, c2 + c2);
    S::store(y + w, c1 + c3);
    S::store(y + 3 * w, r1 - r3);
    if constexpr (with_odd_half) {
      S::store(y + 4 * w, c0 - r0);
      S::store(y + 6 * w, r2 + r2);
      const V d = V::load(c + w) - V::load(c + 3 * w);
      const V e = V::load(r + w) + V::load(r + 3 * w);
      V::store(y + 5 * w, half_root2 * d + half_root2 * e);
      V::store(y + 7 * w, half_root2 * e - half_root2 * d);
    }
  }
}

// One inverse pass of size n >= 16 over the blocks below end: splits each block into the
// doubled spectra of its even output samples (first half) and its odd ones (second half).
// Twiddles C_k = cos(2 pi k / n) and S_k = sin(2 pi k / n) come from the quarter-cycle
// table at stride 256 / n.
template <class V, int32_t n, bool with_odd_half>
void pass(const float* in, float* out, const float* cosine, int32_t end) {
  using S = typename V::Single;
  constexpr int32_t w = V::kWidth;
  constexpr int32_t h = n / 2;
  constexpr int32_t q = n / 4;
  constexpr int32_t stride = kSize / n;
  for (int32_t block = 0; block < end; block += n) {
    const float* c = in + block * w;
    const float* r = c + h * w;
    float* y = out + block * w;
    const S c0 = S::load(c), r0 = S::load(r), cq = S::load(c + q * w), rq = S::load(r + q * w);
    // Doubling is exact: 2 cq is cq + cq.
    S::store(y, c0 + r0);
    S::store(y + q * w, cq + cq);
    if constexpr (with_odd_half) {
      S::store(y + h * w, c0 - r0);
      S::store(y + (h + q) * w, rq + rq);
    }
    for (int32_t k = 1; k < q; ++k) {
      const float* pa = c + k * w;
      const float* pb = c + (h - k) * w;
      const float* qa = r + k * w;
      const float* qb = r + (h - k) * w;
      S::store(y + k * w, S::load(pa) + S::load(pb));
      S::store(y + (q + k) * w, S::load(qa) - S::load(qb));
      if constexpr (with_odd_half) {
        const V ck = V::broadcast(cosine[k * stride]);
        const V sk = V::broadcast(cosine[kQuarter - k * stride]);
        const V d = V::load(pa) - V::load(pb);
        const V e = V::load(qa) + V::load(qb);
        V::store(y + (h + k) * w, ck * d + sk * e);
        V::store(y + (h + q + k) * w, ck * e - sk * d);
      }
    }
  }
}

// A pass that either keeps only the even half of block 0, or runs whole over [0, end).
template <class V, int32_t n>
void pass_keeping(bool even_half_only, const float* in, float* out, const float* cosine,
                  int32_t end) {
  if constexpr (n == 8) {
    if (even_half_only) {
      pass_8<V, false>(in, out, n);
    } else {
      pass_8<V, true>(in, out, end);
    }
  } else {
    if (even_half_only) {
      pass<V, n, false>(in, out, cosine, n);
    } else {
      pass<V, n, true>(in, out, cosine, end);
    }
  }
}

// The pass of size n when the frame is at least that long, into out; answers where the
// next pass reads.
template <class V, int32_t n>
const float* pass_within(int32_t frame, int32_t halved, const float* in, float* out,
                         const float* cosine) {
  if (n > frame) return in;
  pass_keeping<V, n>(n > (kSize >> halved), in, out, cosine, kSize >> halved);
  return out;
}

// The samples y[j << level], j < 256 >> level (level 0..7), of each lane's unscaled inverse;
// the other slots of y are left meaningless. X, y and work are three distinct arrays of
// 256 slots; X is only read. After p passes, block 0 (the first 256 >> p slots) holds the
// doubled spectrum of the samples at multiples of 2^p, so a level needs only the even half
// of block 0 from each of its first passes, and the later passes only that region.
//
// With frame_shift = f > 0, X holds instead only what the first f passes leave in block 0,
// 256 >> f slots (f no more than the level, nor than 6), and y[j << (level - f)] receives
// sample j << level.
template <class V>
void inverse_decimated(const float* X, float* y, float* work, const float* cosine,
                       const int32_t* bit_reverse, int32_t level, int32_t frame_shift = 0) {
  constexpr int32_t w = V::kWidth;
  // Written out rather than std::clamp: a unit built for AVX2 must instantiate no shared
  // template on plain types.
  const int32_t halved = level < 0 ? 0 : level > 6 ? 6 : level;
  const int32_t end = kSize >> halved;
  const int32_t frame = kSize >> frame_shift;
  float* t = work;
  // Each pass size writes the same array whichever pass comes first, so that the last
  // lands in t.
  const float* from = X;
  from = pass_within<V, 256>(frame, halved, from, y, cosine);
  from = pass_within<V, 128>(frame, halved, from, t, cosine);
  from = pass_within<V, 64>(frame, halved, from, y, cosine);
  from = pass_within<V, 32>(frame, halved, from, t, cosine);
  from = pass_within<V, 16>(frame, halved, from, y, cosine);
  from = pass_within<V, 8>(frame, halved, from, t, cosine);
  // Size 4 into bit-reversed output positions; block j < end / 4 lands on multiples of
  // 2^level, since the low bits of bit_reverse[j] are the high bits of j.
  const V two = V::broadcast(2.0);
  const int32_t quarter = frame / 4;
  for (int32_t j = 0; j < end / 4; ++j) {
    const V q0 = V::load(from + 4 * j * w);
    const V q1 = V::load(from + (4 * j + 1) * w);
    const V q2 = V::load(from + (4 * j + 2) * w);
    const V q3 = V::load(from + (4 * j + 3) * w);
    const int32_t b = bit_reverse[j] >> frame_shift;
    V::store(y + b * w, q0 + q2 + two * q1);
    V::store(y + (b + 2 * quarter) * w, q0 + q2 - two * q1);
    V::store(y + (b + quarter) * w, q0 - q2 + two * q3);
    V::store(y + (b + 3 * quarter) * w, q0 - q2 - two * q3);
  }
}

}  // namespace inverse_passes
