// Pictures: an oscillator's wave table with its harmonics, the output's oscilloscope and
// its spectrum.

// A canvas at its displayed size in device pixels, with the context scaled to CSS pixels.
function fitCanvas(canvas) {
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
  if (canvas.width !== width || canvas.height !== height) Object.assign(canvas, { width, height });
  const context = canvas.getContext('2d');
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  return { context, width: canvas.clientWidth, height: canvas.clientHeight };
}

const kWave = '#5ec8d8';
const kAccent = '#f2a541';
const kGrid = '#2a2f39';
const kLabel = '#7d8594';

// The amplitude of harmonics 1..count of one cycle, relative to the strongest.
function harmonics(cycle, count) {
  const n = cycle.length;
  const out = new Float64Array(count);
  for (let k = 1; k <= count; ++k) {
    let re = 0;
    let im = 0;
    for (let i = 0; i < n; ++i) {
      const phase = (2 * Math.PI * k * i) / n;
      re += cycle[i] * Math.cos(phase);
      im -= cycle[i] * Math.sin(phase);
    }
    out[k - 1] = Math.hypot(re, im);
  }
  const top = Math.max(...out, 1e-12);
  return out.map((a) => a / top);
}

// A trace with the area between it and its baseline shaded in the trace's colour.
function drawTrace(g, path, { width, baseline, colour, shade, lineWidth }) {
  const fill = new Path2D(path);
  fill.lineTo(width, baseline);
  fill.lineTo(0, baseline);
  fill.closePath();
  g.fillStyle = shade;
  g.fill(fill);
  g.strokeStyle = colour;
  g.lineWidth = lineWidth;
  g.stroke(path);
}

// One cycle of a table on top, its first 64 harmonics in decibels beneath.
export function drawWave(canvas, cycle) {
  const { context: g, width, height } = fitCanvas(canvas);
  g.clearRect(0, 0, width, height);
  const waveHeight = height * 0.66;
  const middle = waveHeight / 2;
  g.strokeStyle = kGrid;
  g.lineWidth = 1;
  g.beginPath();
  g.moveTo(0, middle);
  g.lineTo(width, middle);
  g.stroke();
  if (cycle.length === 0) return;
  const peak = Math.max(1e-6, ...cycle.map(Math.abs));
  const scale = (middle - 4) / peak;
  const path = new Path2D();
  for (let i = 0; i <= cycle.length; ++i) {
    const x = (i / cycle.length) * width;
    const y = middle - cycle[i % cycle.length] * scale;
    if (i === 0) path.moveTo(x, y); else path.lineTo(x, y);
  }
  drawTrace(g, path, { width, baseline: middle, colour: kWave, shade: '#5ec8d826', lineWidth: 1.6 });

  const bars = harmonics(cycle, 64);
  const barTop = waveHeight + 4;
  const barHeight = height - barTop - 2;
  const step = width / bars.length;
  g.fillStyle = kAccent;
  bars.forEach((a, k) => {
    const db = 20 * Math.log10(Math.max(a, 1e-6));
    const h = Math.max(0, (1 + db / 60) * barHeight);
    g.fillRect(k * step + 0.5, barTop + barHeight - h, Math.max(1, step - 1.5), h);
  });
}

// A triggered trace of the output: it starts at a rising zero crossing, so that a
// steady tone stands still.
export function drawScope(canvas, samples) {
  const { context: g, width, height } = fitCanvas(canvas);
  g.clearRect(0, 0, width, height);
  const middle = height / 2;
  g.strokeStyle = kGrid;
  g.lineWidth = 1;
  for (const y of [middle, middle / 2, middle * 1.5]) {
    g.beginPath();
    g.moveTo(0, y);
    g.lineTo(width, y);
    g.stroke();
  }
  // About 20 ms at 48 kHz, and room after it to find a trigger.
  const span = Math.min(1024, Math.floor(samples.length / 2));
  let start = 0;
  for (let i = 1; i < span; ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      start = i;
      break;
    }
  }
  let peak = 0;
  for (const s of samples) peak = Math.max(peak, Math.abs(s));
  // Scaled to fill the height, up to 40 dB of gain, so that quiet sounds show their shape.
  const scale = (middle - 6) / Math.max(peak, 0.01);
  g.strokeStyle = kWave;
  g.lineWidth = 1.5;
  g.beginPath();
  for (let i = 0; i < span; ++i) {
    const x = (i / (span - 1)) * width;
    const y = middle - samples[start + i] * scale;
    if (i === 0) g.moveTo(x, y); else g.lineTo(x, y);
  }
  g.stroke();
  g.fillStyle = kLabel;
  g.font = '11px "DejaVu Sans", sans-serif';
  g.fillText(peak > 0 ? `peak ${(20 * Math.log10(peak)).toFixed(1)} dBFS, scaled to fit` : 'silence', 8, 14);
}

// Decibels of each analyser bin on a logarithmic frequency axis.
export function drawSpectrum(canvas, decibels, sampleRate) {
  const { context: g, width, height } = fitCanvas(canvas);
  g.clearRect(0, 0, width, height);
  const low = Math.log10(20);
  const high = Math.log10(20000);
  const xOf = (f) => ((Math.log10(f) - low) / (high - low)) * width;
  const kFloor = -110;
  const yOf = (db) => (Math.min(0, Math.max(kFloor, db)) / kFloor) * (height - 14) + 2;
  g.font = '11px "DejaVu Sans", sans-serif';
  g.lineWidth = 1;
  for (const f of [50, 100, 200, 500, 1000, 2000, 5000, 10000]) {
    g.strokeStyle = kGrid;
    g.beginPath();
    g.moveTo(xOf(f), 0);
    g.lineTo(xOf(f), height - 12);
    g.stroke();
    g.fillStyle = kLabel;
    g.fillText(f >= 1000 ? `${f / 1000}k` : `${f}`, xOf(f) + 2, height - 2);
  }
  for (const db of [-20, -40, -60, -80, -100]) {
    g.strokeStyle = kGrid;
    g.beginPath();
    g.moveTo(0, yOf(db));
    g.lineTo(width, yOf(db));
    g.stroke();
    g.fillStyle = kLabel;
    g.fillText(`${db}`, 4, yOf(db) - 2);
  }
  const binHz = sampleRate / (2 * decibels.length);
  const path = new Path2D();
  let started = false;
  for (let bin = 1; bin < decibels.length; ++bin) {
    const f = bin * binHz;
    if (f < 20 || f > 20000) continue;
    const x = xOf(f);
    const y = yOf(decibels[bin]);
    if (!started) {
      path.moveTo(x, y);
      started = true;
    } else {
      path.lineTo(x, y);
    }
  }
  drawTrace(g, path, { width, baseline: height - 12, colour: kAccent, shade: '#f2a54122', lineWidth: 1.3 });
}
