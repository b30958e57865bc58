// The AudioWorkletProcessor that plays the engine: one engine tick per 128 output frames.
import { EngineSession, instantiateEngine } from './zu-engine.js';

// Events carry the tick before which they apply, counted from the processor's start;
// events without one apply before the next tick. A render quantum of 128 frames is one
// tick, so a tick renders at the start of each process call and nothing waits.
class ZuTessloProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { module, events = [] } = options.processorOptions;
    // A compiled module where the browser can hand one over, otherwise its bytes.
    const compiled = module instanceof WebAssembly.Module ? module : new WebAssembly.Module(module);
    this.session = new EngineSession(instantiateEngine(compiled), sampleRate);
    this.ticks = 0;
    this.position = this.session.tickSamples;  // the next sample of the rendered tick
    this.queue = [];
    this.schedule(events);
    this.port.onmessage = (message) => this.schedule(message.data);
  }

  schedule(events) {
    for (const event of Array.isArray(events) ? events : [events]) this.queue.push(event);
    this.queue.sort((a, b) => (a.tick ?? -1) - (b.tick ?? -1));
  }

  applyDue() {
    let due = 0;
    while (due < this.queue.length && (this.queue[due].tick ?? -1) <= this.ticks) {
      const event = this.queue[due++];
      switch (event.type) {
        case 'set': this.session.setParameter(event.param, event.raw); break;
        case 'on': this.session.noteOn(event.key, event.velocity); break;
        case 'off': this.session.noteOff(event.key); break;
        default: break;
      }
    }
    if (due > 0) this.queue.splice(0, due);
  }

  process(inputs, outputs) {
    const channels = outputs[0];
    const frames = channels[0].length;
    const tick = this.session.tick;
    for (let done = 0; done < frames;) {
      if (this.position === tick.length) {
        this.applyDue();
        this.session.renderTick();
        ++this.ticks;
        this.position = 0;
      }
      const n = Math.min(frames - done, tick.length - this.position);
      // A whole tick per quantum is the usual case: no view to make, no garbage.
      const part = n === tick.length ? tick : tick.subarray(this.position, this.position + n);
      for (const channel of channels) channel.set(part, done);
      this.position += n;
      done += n;
    }
    return true;
  }
}

registerProcessor('zu-tesslo', ZuTessloProcessor);
