// The engine's WebAssembly module as a small object: one session, one tick at a time.

// The module needs four system calls from its C library: text output and exit. There is
// no file system here; text goes to the console, exit becomes an error.
function systemImports(memoryOf) {
  let pending = '';
  const decoder = typeof TextDecoder === 'function' ? new TextDecoder() : null;
  return {
    fd_write(fd, iovs, count, written) {
      const view = new DataView(memoryOf().buffer);
      let total = 0;
      for (let i = 0; i < count; ++i) {
        const base = view.getUint32(iovs + 8 * i, true);
        const length = view.getUint32(iovs + 8 * i + 4, true);
        const bytes = new Uint8Array(memoryOf().buffer, base, length);
        // An AudioWorkletGlobalScope may have no TextDecoder: the module writes ASCII only.
        pending += decoder ? decoder.decode(bytes) : String.fromCharCode(...bytes);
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
  };
}

// A synchronous instance of a compiled module; the AudioWorklet cannot wait for one.
export function instantiateEngine(module) {
  let memory = null;
  const instance = new WebAssembly.Instance(module, {
    wasi_snapshot_preview1: systemImports(() => memory),
  });
  memory = instance.exports.memory;
  instance.exports._initialize();
  return instance.exports;
}

export class EngineSession {
  // Throws when the module cannot make a session (it has no memory to spare).
  constructor(exports, sampleRate) {
    this.exports = exports;
    this.handle = exports.zu_web_create(Math.round(sampleRate));
    if (this.handle === 0) throw new Error('zu tesslo: no memory for a session');
    this.tickSamples = exports.zu_web_tick_samples();
    // The module's memory never grows, so this view stays attached.
    this.tick = new Float32Array(exports.memory.buffer, exports.zu_web_tick_buffer(this.handle),
                                 this.tickSamples);
  }

  setParameter(param, raw) { this.exports.zu_web_set_parameter(this.handle, param, raw); }
  noteOn(key, velocity) { this.exports.zu_web_note_on(this.handle, key, velocity); }
  noteOff(key) { this.exports.zu_web_note_off(this.handle, key); }

  // Renders the next tick into this.tick; answers whether it sounded.
  renderTick() { return this.exports.zu_web_render_tick(this.handle) !== 0; }

  destroy() {
    if (this.handle !== 0) this.exports.zu_web_destroy(this.handle);
    this.handle = 0;
  }
}

function cString(memory, address) {
  const bytes = new Uint8Array(memory.buffer, address);
  return String.fromCharCode(...bytes.subarray(0, bytes.indexOf(0)));
}

// Every global parameter's index, name, range and default, for a page's controls.
export function parameterRanges(exports) {
  const ranges = [];
  for (let i = 0; i < exports.zu_web_parameter_count(); ++i) {
    ranges.push({
      index: i,
      name: cString(exports.memory, exports.zu_web_parameter_name(i)),
      min: exports.zu_web_parameter_min(i),
      max: exports.zu_web_parameter_max(i),
      defaultValue: exports.zu_web_parameter_default(i),
    });
  }
  return ranges;
}
