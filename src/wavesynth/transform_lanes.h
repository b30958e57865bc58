// One 256-point real transform with its butterflies in lanes.
#pragma once

#include <cstdint>
#include <numbers>

#include "wavesynth/inverse_passes.h"
#include "wavesynth/table_kernels.h"

// RealFft::forward and RealFft::inverse, each output the same IEEE operations on the same
// inputs as there. The passes of sizes 4 to 16 run W blocks side by side (forward_opening,
// inverse_closing); those of sizes 32 to 256 the butterflies of W neighbouring k side by side in a
// lane type of width W (inverse_passes.h). Butterfly k writes or reads slot k and its mirror h - k,
// so the lane type also loads and stores W slots in reverse order (load_reversed, store_reversed),
// and loads W doubles (load_doubles) for the twiddles, which TransformTwiddles holds in order of k.
// A pass's k run from 1 to q - 1; when W does not divide q - 1 the last group starts at q - W and
// overlaps the one before: outputs depend only on the pass's inputs, so the slots it writes twice
// get the same values twice.
namespace transform_lanes {

template <class V, int32_t n>
void forward_pass(const float* in, float* out, const TransformTwiddles& twiddles) {
  constexpr int32_t w = V::kWidth;
  constexpr int32_t h = n / 2;
  constexpr int32_t q = n / 4;
  static_assert(q - 1 >= w);
  constexpr int32_t at = TransformTwiddles::offset(n);
  const double* cosine = twiddles.cos + at;
  const double* sine = twiddles.sin + at;
  for (int32_t block = 0; block < 256; block += n) {
    const float* e = in + block;
    const float* o = e + h;
    float* y = out + block;
    const auto butterflies = [&](int32_t k) {
      const V ck = V::load_doubles(cosine + k);
      const V sk = V::load_doubles(sine + k);
      const V ek = V::load(e + k), ei = V::load(e + q + k), ok = V::load(o + k),
              oi = V::load(o + q + k);
      const V t = ck * ok - sk * oi;
      const V u = ck * oi + sk * ok;
      V::store(y + k, ek + t);
      V::store_reversed(y + h - k - (w - 1), ek - t);
      V::store(y + h + k, ei + u);
      V::store_reversed(y + n - k - (w - 1), u - ei);
    };
    int32_t k = 1;
    for (; k + w <= q; k += w) butterflies(k);
    if (k < q) butterflies(q - w);
    const double e0 = e[0], o0 = o[0];
    y[0] = static_cast<float>(e0 + o0);
    y[h] = static_cast<float>(e0 - o0);
    y[q] = e[q];
    y[h + q] = o[q];
  }
}

// The first three passes of forward(), sizes 4, 8 and 16, from x into X, with W blocks of 16
// side by side: slot s of lane l at t[s * W + l]. Block b of X is the 16-point transform of
// x[c + 16 m], m = 0..15, c the bits of b reversed, so that lanes holding the blocks of
// c0 .. c0 + W - 1 read W neighbouring samples at each step, and only the stores at the
// end scatter, each lane's block whole (V::deinterleave).
template <class V>
void forward_opening(const float* x, float* X, const TransformTwiddles& twiddles) {
  constexpr int32_t w = V::kWidth;
  static_assert(16 % w == 0);
  const V half_root2 = V::broadcast(std::numbers::sqrt2 * 0.5);
  constexpr int32_t at = TransformTwiddles::offset(16);
  const double* cosine = twiddles.cos + at;
  const double* sine = twiddles.sin + at;
  float t[16 * w];
  float u[16 * w];
  for (int32_t c0 = 0; c0 < 16; c0 += w) {
    // Size 4: quarter block jj is the spectrum of x[c + 16 r + 64 m], r being jj's two bits
    // reversed.
    for (int32_t jj = 0; jj < 4; ++jj) {
      const float* p = x + c0 + 16 * (((jj & 1) << 1) | (jj >> 1));
      const V x0 = V::load(p), x1 = V::load(p + 64), x2 = V::load(p + 128), x3 = V::load(p + 192);
      const V a = x0 + x2;
      const V c = x1 + x3;
      float* y = t + 4 * jj * w;
      V::store(y, a + c);
      V::store(y + w, x0 - x2);
      V::store(y + 2 * w, a - c);
      V::store(y + 3 * w, x1 - x3);
    }
    // Size 8, C_1 = S_1 = cos(pi / 4) in full double precision.
    for (int32_t block = 0; block < 16; block += 8) {
      const float* e = t + block * w;
      const float* o = e + 4 * w;
      const V e0 = V::load(e), e1 = V::load(e + w), e3 = V::load(e + 3 * w);
      const V o0 = V::load(o), o1 = V::load(o + w), o3 = V::load(o + 3 * w);
      const V tw = half_root2 * o1 - half_root2 * o3;
      const V uw = half_root2 * o3 + half_root2 * o1;
      float* y = u + block * w;
      V::store(y, e0 + o0);
      V::store(y + 4 * w, e0 - o0);
      V::store(y + 2 * w, V::load(e + 2 * w));
      V::store(y + 6 * w, V::load(o + 2 * w));
      V::store(y + w, e1 + tw);
      V::store(y + 3 * w, e1 - tw);
      V::store(y + 5 * w, e3 + uw);
      V::store(y + 7 * w, uw - e3);
    }
    // Size 16.
    const float* e = u;
    const float* o = u + 8 * w;
    V::store(t, V::load(e) + V::load(o));
    V::store(t + 8 * w, V::load(e) - V::load(o));
    V::store(t + 4 * w, V::load(e + 4 * w));
    V::store(t + 12 * w, V::load(o + 4 * w));
    for (int32_t k = 1; k < 4; ++k) {
      const V ck = V::broadcast(cosine[k]);
      const V sk = V::broadcast(sine[k]);
      const V ek = V::load(e + k * w), ei = V::load(e + (4 + k) * w), ok = V::load(o + k * w),
              oi = V::load(o + (4 + k) * w);
      const V tk = ck * ok - sk * oi;
      const V uk = ck * oi + sk * ok;
      V::store(t + k * w, ek + tk);
      V::store(t + (8 - k) * w, ek - tk);
      V::store(t + (8 + k) * w, ei + uk);
      V::store(t + (16 - k) * w, uk - ei);
    }
    float* rows[w];
    for (int32_t lane = 0; lane < w; ++lane) {
      const int32_t c = c0 + lane;
      rows[lane] = X + 16 * (((c & 1) << 3) | ((c & 2) << 1) | ((c & 4) >> 1) | ((c & 8) >> 3));
    }
    V::deinterleave(t, rows);
  }
}

// Passes 32 .. 256 of forward(), from what forward_opening left in `in`, into out; in, out
// and work are distinct arrays of 256 floats, in is only read.
template <class V>
void forward_passes(const float* in, float* out, float* work, const TransformTwiddles& twiddles) {
  forward_pass<V, 32>(in, work, twiddles);
  forward_pass<V, 64>(work, out, twiddles);
  forward_pass<V, 128>(out, work, twiddles);
  forward_pass<V, 256>(work, out, twiddles);
}

// Flattened: the butterflies' lambda would otherwise stay a call where a group is narrow.
template <class V, int32_t n>
[[gnu::flatten]] void inverse_pass(const float* in, float* out, const TransformTwiddles& twiddles,
                                   int32_t size) {
  using S = typename V::Single;
  constexpr int32_t w = V::kWidth;
  constexpr int32_t h = n / 2;
  constexpr int32_t q = n / 4;
  static_assert(q - 1 >= w);
  constexpr int32_t at = TransformTwiddles::offset(n);
  const double* cosine = twiddles.cos + at;
  const double* sine = twiddles.sin + at;
  for (int32_t block = 0; block < size; block += n) {
    const float* c = in + block;
    const float* r = c + h;
    float* y = out + block;
    const auto butterflies = [&](int32_t k) {
      const float* pb = c + h - k - (w - 1);
      const float* qb = r + h - k - (w - 1);
      S::store(y + k, S::load(c + k) + S::load_reversed(pb));
      S::store(y + q + k, S::load(r + k) - S::load_reversed(qb));
      const V ck = V::load_doubles(cosine + k);
      const V sk = V::load_doubles(sine + k);
      const V d = V::load(c + k) - V::load_reversed(pb);
      const V e = V::load(r + k) + V::load_reversed(qb);
      V::store(y + h + k, ck * d + sk * e);
      V::store(y + h + q + k, ck * e - sk * d);
    };
    int32_t k = 1;
    for (; k + w <= q; k += w) butterflies(k);
    if (k < q) butterflies(q - w);
    // A sum of two floats rounds to the float sum; doubling is exact.
    y[0] = c[0] + r[0];
    y[q] = c[q] + c[q];
    y[h] = c[0] - r[0];
    y[h + q] = r[q] + r[q];
  }
}

// The pass of size n of an inverse of `size` points when it has one, into out; answers
// where the next pass reads.
template <class V, int32_t n>
const float* inverse_pass_within(const float* in, float* out, const TransformTwiddles& twiddles,
                                 int32_t size) {
  if (n > size) return in;
  inverse_pass<V, n>(in, out, twiddles, size);
  return out;
}

// Passes size .. 32 of an inverse of 256, 128 or 64 points; answers which of out and work
// holds their result for inverse_closing. X, out and work are distinct arrays of `size`
// floats, X is only read.
template <class V>
const float* inverse_passes(const float* X, float* out, float* work,
                            const TransformTwiddles& twiddles, int32_t size) {
  const float* from = X;
  from = inverse_pass_within<V, 256>(from, work, twiddles, size);
  from = inverse_pass_within<V, 128>(from, out, twiddles, size);
  from = inverse_pass_within<V, 64>(from, work, twiddles, size);
  return inverse_pass_within<V, 32>(from, out, twiddles, size);
}

// The last three passes of an inverse of `size` points, sizes 16, 8 and 4, from what
// inverse_passes left in `in`, into y, with W of its size / 16 blocks side by side: slot s of
// lane l at t[s * W + l]. Lanes holding the blocks whose bits reversed are c0 .. c0 + W - 1
// write W neighbouring samples at each step of the last pass, and only the loads at the start
// gather, each lane's block whole (V::interleave).
template <class V>
void inverse_closing(const float* in, float* y, const TransformTwiddles& twiddles, int32_t size) {
  constexpr int32_t w = V::kWidth;
  const int32_t blocks = size / 16;
  // Reversing the four bits of c < blocks and dropping those below the block count's.
  const int32_t drop = blocks == 16 ? 0 : blocks == 8 ? 1 : 2;
  const V two = V::broadcast(2.0);
  float t[16 * w];
  float u[16 * w];
  for (int32_t c0 = 0; c0 < blocks; c0 += w) {
    const float* rows[w];
    for (int32_t lane = 0; lane < w; ++lane) {
      const int32_t c = c0 + lane;
      const int32_t block =
          (((c & 1) << 3) | ((c & 2) << 1) | ((c & 4) >> 1) | ((c & 8) >> 3)) >> drop;
      rows[lane] = in + 16 * block;
    }
    V::interleave(rows, t);
    inverse_passes::pass<V, 16, true>(t, u, twiddles.quarter_cosine, 16);
    inverse_passes::pass_8<V, true>(u, t, 16);
    // Size 4: quarter block jj lands on samples c + blocks (r + 4 m), r being jj's two bits
    // reversed.
    for (int32_t jj = 0; jj < 4; ++jj) {
      const V q0 = V::load(t + 4 * jj * w);
      const V q1 = V::load(t + (4 * jj + 1) * w);
      const V q2 = V::load(t + (4 * jj + 2) * w);
      const V q3 = V::load(t + (4 * jj + 3) * w);
      float* p = y + c0 + blocks * (((jj & 1) << 1) | (jj >> 1));
      V::store(p, q0 + q2 + two * q1);
      V::store(p + 8 * blocks, q0 + q2 - two * q1);
      V::store(p + 4 * blocks, q0 - q2 + two * q3);
      V::store(p + 12 * blocks, q0 - q2 - two * q3);
    }
  }
}

// The whole of RealFft::forward: x, X and work (512 floats) distinct, x only read.
template <class V>
void forward(const float* x, float* X, float* work, const TransformTwiddles& twiddles) {
  forward_opening<V>(x, work, twiddles);
  forward_passes<V>(work, X, work + 256, twiddles);
}

// The whole of RealFft::inverse: X, y and work (512 floats) distinct, X only read.
template <class V>
void inverse(const float* X, float* y, float* work, const TransformTwiddles& twiddles) {
  inverse_closing<V>(inverse_passes<V>(X, work, work + 256, twiddles, 256), y, twiddles, 256);
}

// The unscaled inverse of the 256 >> level points of a level's frame, packed as RealFft packs
// its points, into y[0 .. 256 >> level): the samples that RealFft::inverse_decimated gives at
// multiples of 2^level. Level 0, 1 or 2, so that the closing has at least W of its
// 256 >> (level + 4) blocks. X, y and work (512 floats) distinct, X only read.
template <class V>
void inverse_of_level(const float* X, float* y, float* work, const TransformTwiddles& twiddles,
                      int32_t level) {
  const int32_t size = 256 >> level;
  inverse_closing<V>(inverse_passes<V>(X, work, work + 256, twiddles, size), y, twiddles, size);
}

}  // namespace transform_lanes
