// The test page: starts the engine on a gesture and plays it from keys and one control.
import { parameterRanges, instantiateEngine } from './zu-engine.js';
import { LiveSynth, loadEngineModule } from './zu-audio.js';

const kFirstKey = 60;  // MIDI C-4
const kComputerKeys = 'awsedftgyhujk';
const kBlackKeys = new Set([1, 3, 6, 8, 10]);

const status = document.getElementById('status');
const startButton = document.getElementById('start');
const cutoff = document.getElementById('cutoff');
const cutoffValue = document.getElementById('cutoff-value');
const keyboard = document.getElementById('keyboard');

let synth = null;
const held = new Set();

function press(key) {
  if (!synth || held.has(key)) return;
  held.add(key);
  synth.noteOn(key, 100);
  keyboard.children[key - kFirstKey]?.classList.add('down');
}

function release(key) {
  if (!held.delete(key)) return;
  synth.noteOff(key);
  keyboard.children[key - kFirstKey]?.classList.remove('down');
}

function buildKeyboard() {
  for (let i = 0; i < kComputerKeys.length; ++i) {
    const key = kFirstKey + i;
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = kComputerKeys[i].toUpperCase();
    if (kBlackKeys.has(i % 12)) button.classList.add('black');
    button.addEventListener('pointerdown', () => press(key));
    button.addEventListener('pointerup', () => release(key));
    button.addEventListener('pointerleave', () => release(key));
    keyboard.append(button);
  }
  document.addEventListener('keydown', (event) => {
    const i = kComputerKeys.indexOf(event.key.toLowerCase());
    if (i >= 0 && !event.repeat) press(kFirstKey + i);
  });
  document.addEventListener('keyup', (event) => {
    const i = kComputerKeys.indexOf(event.key.toLowerCase());
    if (i >= 0) release(kFirstKey + i);
  });
}

async function main() {
  const module = await loadEngineModule();
  // The main thread's own instance answers questions about the parameters.
  const ranges = parameterRanges(instantiateEngine(module));
  const cut = ranges.find((range) => range.name === 'Filter1Cut');
  cutoff.min = cut.min;
  cutoff.max = cut.max;
  cutoff.value = cut.defaultValue;
  cutoffValue.textContent = cutoff.value;
  cutoff.addEventListener('input', () => {
    cutoffValue.textContent = cutoff.value;
    synth?.setParameter(cut.index, Number(cutoff.value));
  });
  buildKeyboard();

  startButton.addEventListener('click', async () => {
    startButton.disabled = true;
    try {
      synth = await LiveSynth.start(module);
    } catch (error) {
      status.textContent = `The audio did not start: ${error.message}`;
      startButton.disabled = false;
      console.error(error);
      return;
    }
    cutoff.disabled = false;
    status.textContent = `Playing at ${synth.context.sampleRate} Hz.`;
    document.body.dataset.state = 'playing';
  });
  startButton.disabled = false;
  status.textContent = 'Ready: start the audio, then play.';
  document.body.dataset.state = 'ready';
  performance.mark('zu-ready');
}

main().catch((error) => {
  status.textContent = `The engine did not load: ${error.message}`;
  document.body.dataset.state = 'failed';
  console.error(error);
});
