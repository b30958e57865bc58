// Measurements of rendered sound for the tests: spectra by FFT, energy above a frequency
// and the frequency of the strongest partial.

// The magnitudes of the positive-frequency bins of samples under a Hann window, zero
// padded to a power of two.
export function spectrum(samples) {
  let n = 1;
  while (n < samples.length) n *= 2;
  const re = new Float64Array(n);
  const im = new Float64Array(n);
  for (let i = 0; i < samples.length; ++i) {
    re[i] = samples[i] * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (samples.length - 1)));
  }
  // Iterative radix-2 FFT in place.
  for (let i = 1, j = 0; i < n; ++i) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let size = 2; size <= n; size *= 2) {
    const step = (-2 * Math.PI) / size;
    for (let start = 0; start < n; start += size) {
      for (let k = 0; k < size / 2; ++k) {
        const wr = Math.cos(step * k);
        const wi = Math.sin(step * k);
        const a = start + k;
        const b = a + size / 2;
        const tr = re[b] * wr - im[b] * wi;
        const ti = re[b] * wi + im[b] * wr;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
    }
  }
  const magnitudes = new Float64Array(n / 2);
  for (let k = 0; k < n / 2; ++k) magnitudes[k] = Math.hypot(re[k], im[k]);
  return { magnitudes, binHz: (rate) => rate / n };
}

// The energy of the spectrum above `hz`.
export function energyAbove(samples, rate, hz) {
  const { magnitudes, binHz } = spectrum(samples);
  let energy = 0;
  for (let k = Math.ceil(hz / binHz(rate)); k < magnitudes.length; ++k) energy += magnitudes[k] ** 2;
  return energy;
}

// The frequency of the strongest bin, refined by a parabola through it and its
// neighbours' log magnitudes (within a hundredth of a bin for a Hann window).
export function dominantFrequency(samples, rate) {
  const { magnitudes, binHz } = spectrum(samples);
  let best = 1;
  for (let k = 2; k < magnitudes.length - 1; ++k) if (magnitudes[k] > magnitudes[best]) best = k;
  const [a, b, c] = [best - 1, best, best + 1].map((k) => Math.log(magnitudes[k]));
  const offset = (0.5 * (a - c)) / (a - 2 * b + c);
  return (best + offset) * binHz(rate);
}
