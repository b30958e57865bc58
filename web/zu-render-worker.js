// A worker that renders a text song through the engine, as tesslo does, for a download.
import { Engine, SongStream } from './zu-engine.js';

self.onmessage = ({ data: { module, text, patch } }) => {
  const engine = new Engine(module);
  const opened = SongStream.open(engine, text, { patch });
  if (opened.problem) {
    self.postMessage({ type: 'done', problem: opened.problem });
    return;
  }
  const { song } = opened;
  // The song's length is known; its release tail is not, so room grows as it comes.
  let samples = new Float32Array(Math.max(song.songSamples, 1) + song.sampleRate);
  let length = 0;
  let reported = 0;
  while (!song.finished) {
    const n = song.read(song.bufferSamples);
    const view = song.samples();
    if (length + n > samples.length) {
      const larger = new Float32Array(2 * samples.length + n);
      larger.set(samples.subarray(0, length));
      samples = larger;
    }
    samples.set(view.subarray(0, n), length);
    length += n;
    if (length - reported >= song.sampleRate) {
      reported = length;
      self.postMessage({ type: 'progress', fraction: Math.min(1, length / Math.max(song.songSamples, 1)) });
    }
  }
  const result = samples.slice(0, length);
  self.postMessage({ type: 'done', samples: result, sampleRate: song.sampleRate, warnings: song.warnings },
                   [result.buffer]);
  song.destroy();
};
