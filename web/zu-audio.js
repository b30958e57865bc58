// The engine on the page's side: loading the module, live playing, rendering offline.

const processorUrl = new URL('./zu-processor.js', import.meta.url);

// Compiles the engine once; the compiled module goes to every processor, which
// instantiates it where no fetch is available.
export function loadEngineModule(url = new URL('./zu_tesslo.wasm', import.meta.url)) {
  return WebAssembly.compileStreaming(fetch(url));
}

// One processor node on a context; events as the processor takes them
// ({type: 'on', key, velocity}, {type: 'off', key}, {type: 'set', param, raw}, each with
// an optional tick).
export async function createEngineNode(context, module, events = []) {
  await context.audioWorklet.addModule(processorUrl);
  const node = new AudioWorkletNode(context, 'zu-tesslo', {
    numberOfInputs: 0,
    numberOfOutputs: 1,
    outputChannelCount: [1],
    processorOptions: { module, events },
  });
  // The processor's own errors reach the page only as this event.
  node.addEventListener('processorerror', (event) => {
    console.error('zu tesslo: the audio processor failed', event.message ?? '');
  });
  return node;
}

// Renders `ticks` engine ticks through an OfflineAudioContext, mono; answers the samples.
export async function renderOffline(module, { sampleRate, ticks, events }) {
  const context = new OfflineAudioContext({ numberOfChannels: 1, length: ticks * 128, sampleRate });
  const node = await createEngineNode(context, module, events);
  node.connect(context.destination);
  const buffer = await context.startRendering();
  return buffer.getChannelData(0);
}

// A live synthesiser on the default output, started from a user gesture.
export class LiveSynth {
  static async start(module) {
    const context = new AudioContext({ latencyHint: 'interactive' });
    const node = await createEngineNode(context, module);
    node.connect(context.destination);
    await context.resume();
    return new LiveSynth(context, node);
  }

  constructor(context, node) {
    this.context = context;
    this.node = node;
  }

  noteOn(key, velocity = 100) { this.node.port.postMessage({ type: 'on', key, velocity }); }
  noteOff(key) { this.node.port.postMessage({ type: 'off', key }); }
  setParameter(param, raw) { this.node.port.postMessage({ type: 'set', param, raw }); }
}
