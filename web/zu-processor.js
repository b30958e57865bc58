// The AudioWorkletProcessor that plays the engine: one engine tick per 128 output frames,
// and a text song beside it when one is asked for.
import { Engine, LiveSession, SongStream } from './zu-engine.js';

// Messages ({type: ...}):
//   midi {bytes: [status, data1, data2]}   set {param, raw}   values {values}
//   dc {on}   bend-range {semitones}
//   song {text (UTF-8 bytes), patch (raw values or null)}   stop-song
// Each may carry the tick before which it applies, counted from the processor's start;
// without one it applies before the next tick. A render quantum of 128 frames is one
// tick, so a tick renders at the start of each process call and nothing waits.
// The processor answers {type: 'song-started', samples, sampleRate, warnings},
// {type: 'song-problem', problem}, {type: 'song-position', samples} about four times a
// second, and {type: 'song-ended'}; after a controller that moves parameters,
// {type: 'moved', changes: [[param, raw], ...]}.
class ZuTessloProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { module, values = null, events = [], dcFilter = true } = options.processorOptions;
    // A compiled module where the browser can hand one over, otherwise its bytes.
    const compiled = module instanceof WebAssembly.Module ? module : new WebAssembly.Module(module);
    this.engine = new Engine(compiled);
    this.session = new LiveSession(this.engine, sampleRate);
    this.session.setDcFilter(dcFilter);
    // As the LV2 instrument's activation: the first values in force before any note.
    if (values !== null) this.session.setValues(values);
    this.session.settle();
    this.song = null;
    this.songReported = 0;
    this.ticks = 0;
    this.tick = null;
    this.position = this.session.tickSamples;  // the next sample of the rendered tick
    this.queue = [];
    this.schedule(events);
    this.port.onmessage = (message) => this.schedule(message.data);
  }

  schedule(events) {
    for (const event of Array.isArray(events) ? events : [events]) this.queue.push(event);
    this.queue.sort((a, b) => (a.tick ?? -1) - (b.tick ?? -1));
  }

  apply(event) {
    const { session } = this;
    switch (event.type) {
      case 'midi': {
        // A controller may move a parameter: the page shows the values it moved.
        const controller = (event.bytes[0] & 0xf0) === 0xb0;
        const before = controller ? session.values() : null;
        session.midi(event.bytes[0], event.bytes[1] ?? 0, event.bytes[2] ?? 0);
        if (controller) {
          const changes = [];
          session.values().forEach((raw, param) => { if (raw !== before[param]) changes.push([param, raw]); });
          if (changes.length > 0) this.port.postMessage({ type: 'moved', changes });
        }
        break;
      }
      case 'set': session.setParameter(event.param, event.raw); break;
      case 'values': session.setValues(event.values); break;
      case 'dc': session.setDcFilter(event.on); break;
      case 'bend-range': session.setBendRange(event.semitones); break;
      case 'song': this.startSong(event); break;
      case 'stop-song': this.stopSong(); break;
      default: break;
    }
  }

  applyDue() {
    let due = 0;
    while (due < this.queue.length && (this.queue[due].tick ?? -1) <= this.ticks) this.apply(this.queue[due++]);
    if (due > 0) this.queue.splice(0, due);
  }

  startSong({ text, patch = null }) {
    this.stopSong();
    // Opening reads the song and settles its machine, as tesslo does before the music:
    // a few milliseconds, once, on this thread.
    const opened = SongStream.open(this.engine, text, { sampleRate, patch });
    if (opened.problem) {
      this.port.postMessage({ type: 'song-problem', problem: opened.problem });
      return;
    }
    this.song = opened.song;
    this.songReported = 0;
    this.port.postMessage({
      type: 'song-started', samples: this.song.songSamples, sampleRate, warnings: this.song.warnings,
    });
  }

  stopSong() {
    this.song?.destroy();
    this.song = null;
  }

  // Adds the song's next samples to out.
  mixSong(out, from, count) {
    const length = this.song.read(count);
    const samples = this.song.samples();
    for (let i = 0; i < length; ++i) out[from + i] += samples[i];
    if (this.song.finished) {
      this.stopSong();
      this.port.postMessage({ type: 'song-ended' });
    } else if (this.song.played - this.songReported >= sampleRate / 4) {
      this.songReported = this.song.played;
      this.port.postMessage({ type: 'song-position', samples: this.song.played });
    }
  }

  process(inputs, outputs) {
    const channels = outputs[0];
    const frames = channels[0].length;
    const out = channels[0];
    for (let done = 0; done < frames;) {
      if (this.position === this.session.tickSamples) {
        this.applyDue();
        this.tick = this.session.renderTick();
        ++this.ticks;
        this.position = 0;
      }
      const n = Math.min(frames - done, this.tick.length - this.position);
      // A whole tick per quantum is the usual case: no view to make, no garbage.
      out.set(n === this.tick.length ? this.tick : this.tick.subarray(this.position, this.position + n), done);
      if (this.song !== null) this.mixSong(out, done, n);
      this.position += n;
      done += n;
    }
    for (let c = 1; c < channels.length; ++c) channels[c].set(out);
    return true;
  }
}

registerProcessor('zu-tesslo', ZuTessloProcessor);
