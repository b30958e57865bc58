// Performances that the browser and the native reference both play, as tick-stamped events.

const kSampleRate = 48000;

// Every voice feature at work: both oscillators with shaped tables, the double
// oscillator detuned, a resonant low-pass filter swept by its envelope and the key, and
// every envelope with its own times.
const kEveryFeature = {
  Osc1Mode: 1, Osc1Shape: 12000, Osc1Strength: 20000, Osc1Width: 20000, Osc1Shift: 3000,
  Osc1Attack: 20, Osc1Decay: 40, Osc1Sustain: 90, Osc1Release: 60, Osc1Mix: 20000,
  Osc2Mode: 0, Osc2Shape: 8000, Osc2Strength: 16000, Osc2Width: 26000, Osc2Shift: 6000,
  Osc2Pitch: 17000, Osc2Double: 20000, Osc2DblPitch: 16800, Osc2DblPitchLin: 17000,
  Osc2Attack: 10, Osc2Decay: 50, Osc2Sustain: 80, Osc2Release: 60, Osc2Mix: 20000,
  Filter1Cut: 18000, Filter1Emph: 26000, Filter1Envelope: 22000, Filter1KeyTrack: 20000,
  Filter1Mode: 0, FilterAttack: 20, FilterDecay: 50, FilterSustain: 70, FilterRelease: 40,
  Attack: 10, Decay: 40, Sustain: 100, Release: 60,
};

function settings(values, tick = 0) {
  return Object.entries(values).map(([name, raw]) => ({ tick, type: 'set', name, raw }));
}

// One note on the default patch: the plainest path through the engine.
export function singleNote() {
  return {
    name: 'single-note',
    sampleRate: kSampleRate,
    ticks: 500,
    events: [
      { tick: 0, type: 'on', key: 57, velocity: 100 },
      { tick: 300, type: 'off', key: 57 },
    ],
  };
}

// Sixteen voices with every feature on, entering one tick apart, with table rebuilds and
// a filter move while they sound, then released.
export function everyFeature({ ticks = 700, heldUntil = 450 } = {}) {
  const events = settings(kEveryFeature);
  for (let i = 0; i < 16; ++i) {
    const key = 36 + 3 * i;
    events.push({ tick: i, type: 'on', key, velocity: 60 + 4 * i });
    if (heldUntil < ticks) events.push({ tick: heldUntil + i, type: 'off', key });
  }
  // A shape change every 100 ticks rebuilds a table while the voices play.
  for (let tick = 100, n = 0; tick < ticks; tick += 100, ++n) {
    events.push(...settings({ Osc1Shape: 4000 + (n * 7000) % 28000, Filter1Cut: 12000 + (n * 3000) % 12000 }, tick));
    events.push(...settings({ Osc2Shape: 30000 - (n * 5000) % 26000 }, tick + 50));
  }
  return { name: 'every-feature', sampleRate: kSampleRate, ticks, events };
}

// Another rate, the other filter modes and oscillator shapes, pitch moves while notes
// sound, and the keyboard's ends.
export function modesAndPitches() {
  const events = settings({
    Osc1Mode: 0, Osc1Shape: 30000, Osc1Strength: 32767, Osc1Width: 5000, Osc1Shift: 32767,
    Osc2Mode: 1, Osc2Mix: 25000, Osc2Double: 32767, Osc2DblPitchLin: 0,
    Filter1Mode: 1, Filter1Cut: 22000, Filter1Emph: 32767, Filter1Envelope: 0, Filter1KeyTrack: 32767,
    Attack: 0, Release: 128,
  });
  events.push({ tick: 0, type: 'on', key: 21, velocity: 127 });
  events.push({ tick: 5, type: 'on', key: 108, velocity: 40 });
  events.push({ tick: 9, type: 'on', key: 127, velocity: 1 });
  events.push(...settings({ Osc1Pitch: 32768, Osc2Pitch: 0, Osc2DblPitch: 30000 }, 60));
  events.push(...settings({ Filter1Mode: 2, Filter1Cut: 8000, Osc2Mode: 0 }, 150));
  events.push({ tick: 200, type: 'off', key: 21 }, { tick: 200, type: 'off', key: 108 },
              { tick: 200, type: 'off', key: 127 });
  return { name: 'modes-and-pitches', sampleRate: 44100, ticks: 400, events };
}

// Resolves parameter names to indices with the engine's own table.
export function withIndices(scenario, ranges) {
  const index = new Map(ranges.map((range) => [range.name, range.index]));
  const events = scenario.events.map((event) => {
    if (event.type !== 'set') return event;
    if (!index.has(event.name)) throw new Error(`no parameter named ${event.name}`);
    return { ...event, param: index.get(event.name) };
  });
  return { ...scenario, events };
}

// The same events as arguments of the native reference renderer.
export function referenceArguments(scenario) {
  return scenario.events.map((event) => {
    switch (event.type) {
      case 'set': return `set@${event.tick}:${event.param}:${event.raw}`;
      case 'on': return `on@${event.tick}:${event.key}:${event.velocity}`;
      case 'off': return `off@${event.tick}:${event.key}`;
      default: throw new Error(`unknown event type ${event.type}`);
    }
  });
}
