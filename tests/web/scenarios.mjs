// Performances that the browser and the native builds both play: the values in force
// before the first tick (by name) and tick-stamped events, MIDI bytes or raw values.

const kSampleRate = 48000;

export const on = (tick, key, velocity = 100, channel = 0) => ({ tick, type: 'midi', bytes: [0x90 | channel, key, velocity] });
export const off = (tick, key, channel = 0) => ({ tick, type: 'midi', bytes: [0x80 | channel, key, 0] });
export const control = (tick, number, value) => ({ tick, type: 'midi', bytes: [0xb0, number, value] });
export const bend = (tick, value) => ({ tick, type: 'midi', bytes: [0xe0, value & 0x7f, value >> 7] });
const sets = (values, tick) => Object.entries(values).map(([name, raw]) => ({ tick, type: 'set', name, raw }));

// Every voice feature at work: both oscillators with shaped tables, the double
// oscillator detuned, a resonant low-pass filter swept by its envelope and the key, and
// every envelope with its own times.
export const kEveryFeature = {
  Osc1Mode: 1, Osc1Shape: 12000, Osc1Strength: 20000, Osc1Width: 20000, Osc1Shift: 3000,
  Osc1Attack: 20, Osc1Decay: 40, Osc1Sustain: 90, Osc1Release: 60, Osc1Mix: 20000,
  Osc2Mode: 0, Osc2Shape: 8000, Osc2Strength: 16000, Osc2Width: 26000, Osc2Shift: 6000,
  Osc2Pitch: 17000, Osc2Double: 20000, Osc2DblPitch: 16800, Osc2DblPitchLin: 17000,
  Osc2Attack: 10, Osc2Decay: 50, Osc2Sustain: 80, Osc2Release: 60, Osc2Mix: 20000,
  Filter1Cut: 18000, Filter1Emph: 26000, Filter1Envelope: 22000, Filter1KeyTrack: 20000,
  Filter1Mode: 0, FilterAttack: 20, FilterDecay: 50, FilterSustain: 70, FilterRelease: 40,
  Attack: 10, Decay: 40, Sustain: 100, Release: 60,
};

// One note on the default patch: the plainest path through the engine.
export function singleNote() {
  return { name: 'single-note', sampleRate: kSampleRate, ticks: 500, events: [on(0, 57), off(300, 57)] };
}

// Sixteen voices with every feature on, entering one tick apart, with table rebuilds and
// a filter move while they sound, then released.
export function everyFeature({ ticks = 700, heldUntil = 450 } = {}) {
  const events = [];
  for (let i = 0; i < 16; ++i) {
    const key = 36 + 3 * i;
    events.push(on(i, key, 60 + 4 * i));
    if (heldUntil < ticks) events.push(off(heldUntil + i, key));
  }
  // A shape change every 100 ticks rebuilds a table while the voices play.
  for (let tick = 100, n = 0; tick < ticks; tick += 100, ++n) {
    events.push(...sets({ Osc1Shape: 4000 + (n * 7000) % 28000, Filter1Cut: 12000 + (n * 3000) % 12000 }, tick));
    events.push(...sets({ Osc2Shape: 30000 - (n * 5000) % 26000 }, tick + 50));
  }
  return { name: 'every-feature', sampleRate: kSampleRate, ticks, values: kEveryFeature, events };
}

// Another rate, the other filter modes and oscillator shapes, pitch moves while notes
// sound, and the keyboard's ends.
export function modesAndPitches() {
  const values = {
    Osc1Mode: 0, Osc1Shape: 30000, Osc1Strength: 32767, Osc1Width: 5000, Osc1Shift: 32767,
    Osc2Mode: 1, Osc2Mix: 25000, Osc2Double: 32767, Osc2DblPitchLin: 0,
    Filter1Mode: 1, Filter1Cut: 22000, Filter1Emph: 32767, Filter1Envelope: 0, Filter1KeyTrack: 32767,
    Attack: 0, Release: 128,
  };
  const events = [on(0, 21, 127), on(5, 108, 40), on(9, 127, 1)];
  events.push(...sets({ Osc1Pitch: 32768, Osc2Pitch: 0, Osc2DblPitch: 30000 }, 60));
  events.push(...sets({ Filter1Mode: 2, Filter1Cut: 8000, Osc2Mode: 0 }, 150));
  events.push(off(200, 21), off(200, 108), off(200, 127));
  return { name: 'modes-and-pitches', sampleRate: 44100, ticks: 400, values, events, dcFilter: false };
}

// What a MIDI keyboard sends besides notes: pitch bend, the mapped controllers, the
// sustain pedal, volume and all notes off, on two channels.
export function midiGestures() {
  const events = [on(0, 60, 90), on(2, 64, 90, 1), bend(20, 16383), control(40, 74, 20), control(60, 1, 100),
                  control(80, 64, 127), off(90, 60), off(95, 64, 1), on(100, 67, 110), control(130, 7, 64),
                  control(160, 64, 0), bend(170, 0), control(200, 123, 0), on(230, 72, 127), off(300, 72)];
  return { name: 'midi-gestures', sampleRate: kSampleRate, ticks: 420, values: { Osc2Mix: 16000, Release: 70 }, events };
}
