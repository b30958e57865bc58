// The engine on the page's side: loading the module, live playing, rendering offline and
// rendering songs in a worker.

const processorUrl = new URL('./zu-processor.js', import.meta.url);
const renderWorkerUrl = new URL('./zu-render-worker.js', import.meta.url);

// Compiles the engine once; the compiled module goes to every processor and worker,
// which instantiate it where no fetch is available.
export function loadEngineModule(url = new URL('./zu_tesslo.wasm', import.meta.url)) {
  return WebAssembly.compileStreaming(fetch(url));
}

// One processor node on a context. `values` are the raw values in force before any note;
// `events` are messages as the processor takes them, each with an optional tick.
export async function createEngineNode(context, module, { values = null, events = [], dcFilter = true } = {}) {
  await context.audioWorklet.addModule(processorUrl);
  const node = new AudioWorkletNode(context, 'zu-tesslo', {
    numberOfInputs: 0,
    numberOfOutputs: 1,
    outputChannelCount: [1],
    processorOptions: { module, values, events, dcFilter },
  });
  // The processor's own errors reach the page only as this event.
  node.addEventListener('processorerror', (event) => {
    console.error('zu tesslo: the audio processor failed', event.message ?? '');
  });
  return node;
}

// Renders `ticks` engine ticks through an OfflineAudioContext, mono; answers the samples.
export async function renderOffline(module, { sampleRate, ticks, values = null, events = [], dcFilter = true }) {
  const context = new OfflineAudioContext({ numberOfChannels: 1, length: ticks * 128, sampleRate });
  const node = await createEngineNode(context, module, { values, events, dcFilter });
  node.connect(context.destination);
  const buffer = await context.startRendering();
  return buffer.getChannelData(0);
}

// A text song rendered in a worker as `tesslo render --bits 32f` renders it, at the song's
// own rate. Answers {samples, sampleRate, warnings} or {problem}; onProgress(fraction).
export function renderSong(module, text, { patch = null, onProgress = () => {} } = {}) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(renderWorkerUrl, { type: 'module' });
    worker.onmessage = ({ data }) => {
      if (data.type === 'progress') {
        onProgress(data.fraction);
        return;
      }
      worker.terminate();
      resolve(data);
    };
    worker.onerror = (event) => {
      worker.terminate();
      reject(new Error(event.message || 'the render worker failed'));
    };
    worker.postMessage({ module, text, patch });
  });
}

// A live synthesiser on the default output, started from a user gesture, with an
// analyser on its output for the scope and the spectrum.
export class LiveSynth {
  static async start(module, values) {
    const context = new AudioContext({ latencyHint: 'interactive' });
    const node = await createEngineNode(context, module, { values });
    const analyser = new AnalyserNode(context, { fftSize: 4096, smoothingTimeConstant: 0.6 });
    node.connect(analyser);
    analyser.connect(context.destination);
    await context.resume();
    return new LiveSynth(context, node, analyser);
  }

  constructor(context, node, analyser) {
    this.context = context;
    this.node = node;
    this.analyser = analyser;
    // What the processor says: about songs, and the parameters a controller moved.
    this.onMessage = () => {};
    node.port.onmessage = ({ data }) => this.onMessage(data);
  }

  midi(bytes) { this.node.port.postMessage({ type: 'midi', bytes }); }
  noteOn(key, velocity = 100) { this.midi([0x90, key, velocity]); }
  noteOff(key) { this.midi([0x80, key, 0]); }
  setParameter(param, raw) { this.node.port.postMessage({ type: 'set', param, raw }); }
  setValues(values) { this.node.port.postMessage({ type: 'values', values: Int32Array.from(values) }); }
  setDcFilter(on) { this.node.port.postMessage({ type: 'dc', on }); }
  setBendRange(semitones) { this.node.port.postMessage({ type: 'bend-range', semitones }); }
  playSong(text, patch = null) {
    this.node.port.postMessage({ type: 'song', text: new TextEncoder().encode(text), patch });
  }
  stopSong() { this.node.port.postMessage({ type: 'stop-song' }); }
}
