// The middle passes of one 256-point real transform with neighbouring butterflies in lanes.
#pragma once

#include <cstdint>

#include "wavesynth/table_kernels.h"

// The passes of sizes 32 to 256 of RealFft::forward and RealFft::inverse, each output the
// same IEEE operations on the same inputs as there, with the butterflies of W neighbouring
// k side by side in a lane type of width W (inverse_passes.h). Butterfly k writes or reads
// slot k and its mirror h - k, so the lane type also loads and stores W slots in reverse
// order (load_reversed, store_reversed), and loads W doubles (load_doubles) for the
// twiddles, which TransformTwiddles holds in order of k. A pass's k run from 1 to q - 1; when
// W does not divide q - 1 the last group starts at q - W and overlaps the one before:
// outputs depend only on the pass's inputs, so the slots it writes twice get the same
// values twice.
namespace transform_lanes {

template <class V, int32_t n>
void forward_pass(const float* in, float* out, const TransformTwiddles& twiddles) {
  constexpr int32_t w = V::kWidth;
  constexpr int32_t h = n / 2;
  constexpr int32_t q = n / 4;
  static_assert(q - 1 >= w);
  const double* cosine = twiddles.cos.data() + TransformTwiddles::offset(n);
  const double* sine = twiddles.sin.data() + TransformTwiddles::offset(n);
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

// Passes 32 .. 256 of forward(), from what RealFft::forward_opening left in `in`, into
// out; in, out and work are distinct arrays of 256 floats, in is only read.
template <class V>
void forward_passes(const float* in, float* out, float* work, const TransformTwiddles& twiddles) {
  forward_pass<V, 32>(in, work, twiddles);
  forward_pass<V, 64>(work, out, twiddles);
  forward_pass<V, 128>(out, work, twiddles);
  forward_pass<V, 256>(work, out, twiddles);
}

template <class V, int32_t n>
void inverse_pass(const float* in, float* out, const TransformTwiddles& twiddles) {
  using S = typename V::Single;
  constexpr int32_t w = V::kWidth;
  constexpr int32_t h = n / 2;
  constexpr int32_t q = n / 4;
  static_assert(q - 1 >= w);
  const double* cosine = twiddles.cos.data() + TransformTwiddles::offset(n);
  const double* sine = twiddles.sin.data() + TransformTwiddles::offset(n);
  for (int32_t block = 0; block < 256; block += n) {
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

// Passes 256 .. 32 of inverse(), into out, for RealFft::inverse_closing to finish; X, out
// and work are distinct arrays of 256 floats, X is only read.
template <class V>
void inverse_passes(const float* X, float* out, float* work, const TransformTwiddles& twiddles) {
  inverse_pass<V, 256>(X, work, twiddles);
  inverse_pass<V, 128>(work, out, twiddles);
  inverse_pass<V, 64>(out, work, twiddles);
  inverse_pass<V, 32>(work, out, twiddles);
}

}  // namespace transform_lanes
