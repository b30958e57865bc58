// Radix-2 decimation-in-time passes of the 256-point real FFT, both directions.
#include "wavesynth/real_fft.h"

#include <algorithm>
#include <numbers>

#include "maths/maths.h"
#include "wavesynth/inverse_passes.h"

namespace {

constexpr int32_t kQuarter = RealFft::kQuarter;  // table entries: a quarter cycle of cosine

constexpr double kHalfRoot2 = std::numbers::sqrt2 * 0.5;

// Forward passes of size 8: with Q = 2 the only twiddle is C_1 = S_1 = cos(pi / 4), taken in
// full double precision rather than from the float table.
void forward_pass_8(const float* in, float* out) {
  for (int32_t block = 0; block < RealFft::kSize; block += 8) {
    const float* e = in + block;
    const float* o = e + 4;
    const double e0 = e[0], e1 = e[1], e2 = e[2], e3 = e[3];
    const double o0 = o[0], o1 = o[1], o2 = o[2], o3 = o[3];
    const double t = kHalfRoot2 * o1 - kHalfRoot2 * o3;
    const double u = kHalfRoot2 * o3 + kHalfRoot2 * o1;
    float* y = out + block;
    y[0] = static_cast<float>(e0 + o0);
    y[4] = static_cast<float>(e0 - o0);
    y[2] = static_cast<float>(e2);
    y[6] = static_cast<float>(o2);
    y[1] = static_cast<float>(e1 + t);
    y[3] = static_cast<float>(e1 - t);
    y[5] = static_cast<float>(e3 + u);
    y[7] = static_cast<float>(u - e3);
  }
}

// One forward pass of size n >= 16: each block's first half is the spectrum of its even
// samples, the second half that of its odd samples. Twiddles C_k = cos(2 pi k / n) and
// S_k = sin(2 pi k / n) come from the quarter-cycle table at stride 256 / n.
template <int32_t n>
void forward_pass(const float* in, float* out, const float* cosine) {
  constexpr int32_t h = n / 2;
  constexpr int32_t q = n / 4;
  constexpr int32_t stride = RealFft::kSize / n;
  for (int32_t block = 0; block < RealFft::kSize; block += n) {
    const float* e = in + block;
    const float* o = e + h;
    float* y = out + block;
    const double e0 = e[0], o0 = o[0];
    const float eq = e[q], oq = o[q];
    y[0] = static_cast<float>(e0 + o0);
    y[h] = static_cast<float>(e0 - o0);
    y[q] = eq;
    y[h + q] = oq;
    for (int32_t k = 1; k < q; ++k) {
      const double ck = cosine[k * stride];
      const double sk = cosine[kQuarter - k * stride];
      const double ek = e[k], ei = e[q + k], ok = o[k], oi = o[q + k];
      const double t = ck * ok - sk * oi;
      const double u = ck * oi + sk * ok;
      y[k] = static_cast<float>(ek + t);
      y[h - k] = static_cast<float>(ek - t);
      y[h + k] = static_cast<float>(ei + u);
      y[n - k] = static_cast<float>(u - ei);
    }
  }
}

}  // namespace

RealFft::RealFft() : work{} {
  for (int32_t i = 0; i < kQuarter; ++i) {
    // Reversing the eight bits of 4 i reverses the six bits of i.
    const uint32_t v = static_cast<uint32_t>(4 * i);
    uint32_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit) reversed |= ((v >> bit) & 1u) << (7 - bit);
    bit_reverse[static_cast<std::size_t>(i)] = static_cast<int32_t>(reversed);
  }
  // The double cosine is close enough that every entry is the float nearest the true value.
  for (int32_t j = 0; j < kQuarter; ++j) {
    cosine[static_cast<std::size_t>(j)] =
        static_cast<float>(maths::cos(2.0 * std::numbers::pi * j / 256.0));
  }
}

void RealFft::forward(const float* x, float* X) {
  // Size 4 from bit-reversed input: block j is the spectrum of x[b + 64 m], m = 0..3.
  const int32_t* rev = bit_reverse.data();
  for (int32_t j = 0; j < kQuarter; ++j) {
    const int32_t b = rev[j];
    const double x0 = x[b];
    const double x1 = x[b + 64];
    const double x2 = x[b + 128];
    const double x3 = x[b + 192];
    const double a = x0 + x2;
    const double c = x1 + x3;
    float* y = X + 4 * j;
    y[0] = static_cast<float>(a + c);
    y[1] = static_cast<float>(x0 - x2);
    y[2] = static_cast<float>(a - c);
    y[3] = static_cast<float>(x1 - x3);
  }
  // The passes alternate so that the last one lands in X.
  float* w = work.data();
  const float* cos_table = cosine.data();
  forward_pass_8(X, w);
  forward_pass<16>(w, X, cos_table);
  forward_pass<32>(X, w, cos_table);
  forward_pass<64>(w, X, cos_table);
  forward_pass<128>(X, w, cos_table);
  forward_pass<256>(w, X, cos_table);
}

void RealFft::inverse(const float* X, float* y) { inverse_decimated(X, y, 0); }

void RealFft::inverse_decimated(const float* X, float* y, int32_t level) {
  inverse_passes::inverse_decimated<ScalarSlot>(X, y, work.data(), cosine.data(),
                                                bit_reverse.data(), level);
}

void RealFft::normalise(float* a) {
  for (int32_t i = 0; i < kSize; ++i) a[i] *= 0.00390625f;
}
