// The engine's WebAssembly module as small objects: the parameters, patches, wave tables,
// the live session and songs. Runs on the page, in a worker and in the AudioWorklet.

// UTF-8 both ways. An AudioWorkletGlobalScope may have no TextEncoder or TextDecoder, so
// this does it by hand there.
function encodeUtf8(text) {
  if (typeof TextEncoder === 'function') return new TextEncoder().encode(text);
  const bytes = [];
  for (const character of text) {
    const c = character.codePointAt(0);
    if (c < 0x80) bytes.push(c);
    else if (c < 0x800) bytes.push(0xc0 | (c >> 6), 0x80 | (c & 63));
    else if (c < 0x10000) bytes.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    else bytes.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
  }
  return Uint8Array.from(bytes);
}

function decodeUtf8(bytes) {
  if (typeof TextDecoder === 'function') return new TextDecoder().decode(bytes);
  let text = '';
  for (let i = 0; i < bytes.length;) {
    const b = bytes[i];
    const length = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    let c = length === 1 ? b : b & (0xff >> (length + 1));
    for (let k = 1; k < length; ++k) c = (c << 6) | (bytes[i + k] & 63);
    text += String.fromCodePoint(c);
    i += length;
  }
  return text;
}

// The module needs a few system calls from its C library: text output and exit, and a
// note when its memory grows. There is no file system; text goes to the console.
function systemImports(memoryOf) {
  let pending = '';
  return {
    wasi_snapshot_preview1: {
      fd_write(fd, iovs, count, written) {
        const view = new DataView(memoryOf().buffer);
        let total = 0;
        for (let i = 0; i < count; ++i) {
          const base = view.getUint32(iovs + 8 * i, true);
          const length = view.getUint32(iovs + 8 * i + 4, true);
          pending += decodeUtf8(new Uint8Array(memoryOf().buffer, base, length));
          total += length;
        }
        view.setUint32(written, total, true);
        const lines = pending.split('\n');
        pending = lines.pop();
        for (const line of lines) (fd === 2 ? console.warn : console.log)(`zu tesslo: ${line}`);
        return 0;
      },
      fd_close: () => 0,
      fd_seek: () => 70,  // ESPIPE: the standard streams cannot seek
      proc_exit(code) {
        throw new Error(`zu tesslo engine stopped (exit ${code})`);
      },
    },
    // Views are made afresh from memory.buffer wherever they are used.
    env: { emscripten_notify_memory_growth() {} },
  };
}

// Units as the engine numbers them (enum Unit).
export const Unit = Object.freeze({
  none: 0, choice: 1, harmonic: 2, semitones: 3, milliseconds: 4, hertz: 5, gain: 6, factor: 7,
});

// One instance of the compiled module, made synchronously (the AudioWorklet cannot wait).
export class Engine {
  constructor(module) {
    let memory = null;
    const instance = new WebAssembly.Instance(module, systemImports(() => memory));
    memory = instance.exports.memory;
    instance.exports._initialize();
    this.exports = instance.exports;
    this.memory = memory;
    this.count = this.exports.zu_web_parameter_count();
  }

  // Views on the module's memory: made for each use, since a growth detaches them.
  floats(address, length) { return new Float32Array(this.memory.buffer, address, length); }
  ints(address, length) { return new Int32Array(this.memory.buffer, address, length); }
  shorts(address, length) { return new Int16Array(this.memory.buffer, address, length); }

  cString(address) {
    const bytes = new Uint8Array(this.memory.buffer, address);
    return decodeUtf8(bytes.subarray(0, bytes.indexOf(0)));
  }

  // The text of a ZuWebText, which is freed; null for none.
  takeText(text) {
    if (text === 0) return null;
    const e = this.exports;
    const bytes = new Uint8Array(this.memory.buffer, e.zu_web_text_data(text), e.zu_web_text_size(text));
    const value = decodeUtf8(bytes.slice());
    e.zu_web_text_free(text);
    return value;
  }

  // size bytes of the module's memory, for the caller to free. An allocation that fails
  // throws, rather than hand out address 0 for the engine to write its answer to.
  allocate(size) {
    const address = this.exports.zu_web_alloc(size);
    if (address === 0) throw new Error('zu tesslo: the engine has no memory to spare');
    return address;
  }

  // Calls use(address, length) with bytes (or a text as UTF-8, NUL-ended) in the module's
  // memory, freed afterwards.
  withBytes(data, use) {
    const bytes = typeof data === 'string' ? encodeUtf8(`${data}\0`) : data;
    const address = this.allocate(Math.max(bytes.length, 1));
    try {
      new Uint8Array(this.memory.buffer, address, bytes.length).set(bytes);
      return use(address, typeof data === 'string' ? bytes.length - 1 : bytes.length);
    } finally {
      this.exports.zu_web_free(address);
    }
  }

  // Calls use(address) with every global's raw value in the module's memory.
  withValues(values, use) {
    const address = this.allocate(4 * this.count);
    try {
      this.ints(address, this.count).set(values);
      return use(address);
    } finally {
      this.exports.zu_web_free(address);
    }
  }

  // Every global parameter as its descriptor gives it.
  parameters() {
    const e = this.exports;
    const list = [];
    for (let i = 0; i < this.count; ++i) {
      const min = e.zu_web_parameter_min(i);
      const max = e.zu_web_parameter_max(i);
      const unit = e.zu_web_parameter_unit(i);
      const choices = [];
      if (unit === Unit.choice) {
        for (let raw = min; raw <= max; ++raw) choices.push(this.cString(e.zu_web_parameter_choice(i, raw)));
      }
      list.push({
        index: i,
        name: this.cString(e.zu_web_parameter_name(i)),
        group: this.cString(e.zu_web_parameter_group(i)),
        min,
        max,
        defaultValue: e.zu_web_parameter_default(i),
        unit,
        symbol: this.cString(e.zu_web_parameter_unit_symbol(i)),
        logarithmic: e.zu_web_parameter_logarithmic(i) !== 0,
        choices,
        range: this.takeText(e.zu_web_parameter_range(i)),
      });
    }
    return list;
  }

  defaults() {
    return Int32Array.from({ length: this.count }, (_, i) => this.exports.zu_web_parameter_default(i));
  }

  // The machine's display text of a raw value, and the shortest text in units that reads
  // back as exactly it.
  display(param, raw) { return this.cString(this.exports.zu_web_parameter_display(param, raw)); }
  written(param, raw) { return this.takeText(this.exports.zu_web_parameter_written(param, raw)); }
  notation(param, raw) { return this.exports.zu_web_parameter_notation(param, raw); }
  rawOfNotation(param, written) { return this.exports.zu_web_parameter_raw_of_notation(param, written); }

  // A value as songs and tesslo take it, raw or in units: {raw} or {problem}.
  read(param, text) {
    const out = this.allocate(4);
    try {
      const problem = this.withBytes(text, (address, length) =>
        this.takeText(this.exports.zu_web_parameter_read(param, address, length, out)));
      return problem === null ? { raw: this.ints(out, 1)[0] } : { problem };
    } finally {
      this.exports.zu_web_free(out);
    }
  }

  // A patch file as tesslo reads it: {values, name, category, description} or {error}.
  readPatch(text) {
    return this.withValues(this.defaults(), (address) => {
      const answer = this.withBytes(text, (bytes, length) =>
        this.takeText(this.exports.zu_web_patch_read(bytes, length, address)));
      if (answer === null) return { error: 'the engine has no memory to spare' };
      const meta = JSON.parse(answer);
      if (meta.error) return meta;
      return { ...meta, values: Int32Array.from(this.ints(address, this.count)) };
    });
  }

  writePatch(values, { name = '', category = '', description = '' } = {}) {
    return this.withValues(values, (address) =>
      this.withBytes(name, (n) => this.withBytes(category, (c) => this.withBytes(description, (d) =>
        this.takeText(this.exports.zu_web_patch_write(address, n, c, d))))));
  }
}

// Wave tables as the machine builds them from the shape controls.
export class WavePreview {
  constructor(engine) {
    this.engine = engine;
    this.handle = engine.exports.zu_web_preview_create();
    if (this.handle === 0) throw new Error('zu tesslo: no memory for a wave preview');
  }

  // One cycle of oscillator slot 1 or 2's table at `level` (0: every harmonic up to the
  // 128th, 256 samples), as floats of full scale 1.
  table(slot, values, level = 0) {
    const { engine } = this;
    return engine.withValues(values, (address) => {
      const samples = engine.exports.zu_web_preview_build(this.handle, slot, address, level);
      if (samples === 0) return new Float32Array(0);
      return Float32Array.from(engine.shorts(samples, 256 >> level), (s) => s / 32768);
    });
  }

  destroy() {
    if (this.handle !== 0) this.engine.exports.zu_web_preview_destroy(this.handle);
    this.handle = 0;
  }
}

// The live instrument: MIDI bytes in, one tick of 128 samples per render.
export class LiveSession {
  // Throws when the module cannot make a session.
  constructor(engine, sampleRate) {
    this.engine = engine;
    this.handle = engine.exports.zu_web_create(Math.round(sampleRate));
    if (this.handle === 0) throw new Error('zu tesslo: no memory for a session');
    this.tickSamples = engine.exports.zu_web_tick_samples();
    this.view = null;
  }

  setParameter(param, raw) { this.engine.exports.zu_web_set_parameter(this.handle, param, raw); }
  setValues(values) { values.forEach((raw, param) => this.setParameter(param, raw)); }
  // The raw values in force, which mapped controllers move too.
  values() {
    return Int32Array.from({ length: this.engine.count },
                           (_, i) => this.engine.exports.zu_web_session_parameter(this.handle, i));
  }
  midi(status, data1 = 0, data2 = 0) { this.engine.exports.zu_web_midi(this.handle, status, data1, data2); }
  settle() { this.engine.exports.zu_web_settle(this.handle); }
  setDcFilter(on) { this.engine.exports.zu_web_set_dc_filter(this.handle, on ? 1 : 0); }
  setBendRange(semitones) { this.engine.exports.zu_web_set_bend_range(this.handle, semitones); }

  // Renders the next tick and answers its samples: a view that the next render rewrites.
  renderTick() {
    const e = this.engine.exports;
    e.zu_web_render_tick(this.handle);
    if (this.view === null || this.view.buffer !== this.engine.memory.buffer) {
      this.view = this.engine.floats(e.zu_web_tick_buffer(this.handle), this.tickSamples);
    }
    return this.view;
  }

  destroy() {
    if (this.handle !== 0) this.engine.exports.zu_web_destroy(this.handle);
    this.handle = 0;
  }
}

// A text song played as tesslo plays it.
export class SongStream {
  // Opens the song at sampleRate (0: the song's own), with the patch's raw values (or
  // null) over its `set` lines. Answers {song} or {problem} with every problem found.
  static open(engine, text, { sampleRate = 0, patch = null } = {}) {
    const problemAddress = engine.allocate(4);
    try {
      const open = (patchAddress) => engine.withBytes(text, (address, length) =>
        engine.exports.zu_web_song_open(address, length, sampleRate, patchAddress, problemAddress));
      const handle = patch === null ? open(0) : engine.withValues(patch, open);
      if (handle === 0) {
        const problem = engine.takeText(engine.ints(problemAddress, 1)[0]);
        return { problem: problem ?? 'song: the engine has no memory to spare' };
      }
      return { song: new SongStream(engine, handle) };
    } finally {
      engine.exports.zu_web_free(problemAddress);
    }
  }

  constructor(engine, handle) {
    this.engine = engine;
    this.handle = handle;
    const e = engine.exports;
    this.sampleRate = e.zu_web_song_sample_rate(handle);
    this.songSamples = e.zu_web_song_samples(handle);
    this.warnings = (engine.takeText(e.zu_web_song_warnings(handle)) ?? '').split('\n').filter(Boolean);
    this.bufferSamples = e.zu_web_song_buffer_samples();
    this.played = 0;  // samples of the song and its tail so far
    this.finished = false;
    this.view = null;
  }

  // Renders the next `count` samples (at most bufferSamples) into this.samples() and
  // answers how many of them are the song's; the rest are zeros.
  read(count) {
    const length = this.engine.exports.zu_web_song_read(this.handle, count);
    this.played += length;
    if (length < count) this.finished = true;
    return length;
  }

  // The song's buffer: a view that each read rewrites, made again only after the
  // module's memory has grown, so that playing makes no garbage.
  samples() {
    if (this.view === null || this.view.buffer !== this.engine.memory.buffer) {
      this.view = this.engine.floats(this.engine.exports.zu_web_song_buffer(this.handle), this.bufferSamples);
    }
    return this.view;
  }

  destroy() {
    if (this.handle !== 0) this.engine.exports.zu_web_song_destroy(this.handle);
    this.handle = 0;
  }
}
