// The sound-design page: the patch, its controls and pictures, the keyboard and the song.
import { buildPanels } from './controls.js';
import { Keyboard, connectMidi } from './keyboard.js';
import { drawScope, drawSpectrum, drawWave } from './views.js';
import { floatWav } from './wav.js';
import { LiveSynth, loadEngineModule, renderOffline, renderSong } from './zu-audio.js';
import { Engine, SongStream, WavePreview } from './zu-engine.js';

const $ = (id) => document.getElementById(id);

// A song to start from: two bars in A minor with the filter opening, values in units.
const kFirstSong = `# Two bars in A minor: a chord, a bass line and a filter that opens.
tempo 110
ticks-per-beat 4
tracks 4
rate 44100

pattern verse
A-3 v100 | C-4 v90 | E-4 v90 d32 | A-2 v110 | Filter1Cut=800Hz
         |         |             |          |
         |         |             | off      | Filter1Cut=1200Hz
         |         |             |          |
         |         |             | A-2 d64  | Filter1Cut=1800Hz
         |         |             |          |
         |         |             | off      | Filter1Cut=2600Hz
         |         |             |          |
F-3      | A-3     | C-4 d32     | F-2      | Filter1Cut=4000Hz
         |         |             |          |
         |         |             | off      |
         |         |             |          |
         |         |             | G-2      |
         |         |             |          |
off      | off     | off         | off      |
         |         |             |          |
end

pattern ending
A-3      | C-4     | E-4         | A-1      | Filter1Cut=1500Hz
---      | ---     | ---         | ---      |
off      | off     | off         | off      |
end

sequence verse x2 ending
`;

// A patch name as the bank names its files: "Warm Saw Bass" is warm-saw-bass.json.
function fileNameOf(name) {
  const key = name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
  return `${key || 'patch'}.json`;
}

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

class Page {
  constructor(module, engine, bank) {
    this.module = module;
    this.engine = engine;
    this.parameters = engine.parameters();
    this.byName = new Map(this.parameters.map((p) => [p.name, p]));
    this.values = engine.defaults();
    this.bank = bank;
    this.synth = null;
    this.preview = new WavePreview(engine);
    this.waveDirty = true;

    const { controls, panels } = buildPanels($('panels'), engine, this.parameters,
                                              (param, raw) => this.change(param, raw));
    this.controls = controls;
    // The amplitude envelope shares the last column with the playing settings.
    const column = document.createElement('div');
    column.className = 'column';
    const amplitude = panels.get('Amplitude envelope');
    amplitude.replaceWith(column);
    column.append(amplitude, $('playing-panel'));
    this.waves = [1, 2].map((slot) => {
      const panel = panels.get(`Oscillator ${slot}`);
      const canvas = document.createElement('canvas');
      canvas.className = 'wave';
      canvas.id = `wave-${slot}`;
      const caption = document.createElement('p');
      caption.className = 'wave-caption';
      panel.querySelector('h2').after(canvas, caption);
      return { slot, panel, canvas, caption };
    });
    this.keyboard = new Keyboard($('keyboard'), {
      send: (bytes) => this.midi(bytes),
      octaveOutput: $('octave'),
      velocityInput: $('velocity'),
    });
    this.wirePatchBar();
    this.wirePlayBar();
    this.wireSong();
    this.showValues();
    window.addEventListener('resize', () => { this.waveDirty = true; });
    requestAnimationFrame(() => this.frame());
  }

  // ---- The patch ----
  change(param, raw) {
    // The sound is the person's own from now on, no longer the bank's patch.
    $('bank').value = '';
    this.values[param] = raw;
    this.synth?.setParameter(param, raw);
    if (this.parameters[param].group.startsWith('Oscillator')) this.waveDirty = true;
  }

  setValues(values) {
    this.values = Int32Array.from(values);
    this.synth?.setValues(this.values);
    this.showValues();
  }

  showValues() {
    this.values.forEach((raw, param) => this.controls[param].show(raw));
    this.waveDirty = true;
  }

  meta() {
    return { name: $('patch-name').value, category: $('patch-category').value, description: $('patch-description').value };
  }

  setMeta({ name = '', category = '', description = '' }) {
    $('patch-name').value = name;
    $('patch-category').value = category;
    $('patch-description').value = description;
  }

  problem(text) {
    const element = $('patch-problem');
    element.hidden = !text;
    element.textContent = text ?? '';
  }

  loadBankPatch(index) {
    const patch = this.bank[index];
    if (!patch) return;
    $('bank').value = String(index);
    this.setMeta(patch);
    this.setValues(patch.values);
    this.problem(null);
  }

  wirePatchBar() {
    const select = $('bank');
    select.replaceChildren(new Option('(your own sound)', ''));
    const categories = [...new Set(this.bank.map((p) => p.category))].sort();
    for (const category of categories) {
      const group = document.createElement('optgroup');
      group.label = category;
      this.bank.forEach((patch, i) => {
        if (patch.category !== category) return;
        group.append(new Option(patch.name, String(i)));
      });
      select.append(group);
    }
    $('categories').replaceChildren(...categories.map((c) => new Option(c)));
    select.addEventListener('change', () => {
      if (select.value !== '') this.loadBankPatch(Number(select.value));
    });
    const step = (by) => {
      const order = [...select.options].filter((o) => o.value !== '').map((o) => Number(o.value));
      const at = select.value === '' ? (by > 0 ? -1 : 0) : order.indexOf(Number(select.value));
      this.loadBankPatch(order[(at + by + order.length) % order.length]);
    };
    $('bank-previous').addEventListener('click', () => step(-1));
    $('bank-next').addEventListener('click', () => step(1));
    $('patch-init').addEventListener('click', () => {
      this.setMeta({ name: 'Init', category: '', description: '' });
      this.setValues(this.engine.defaults());
      select.value = '';
    });
    $('patch-save').addEventListener('click', () => {
      const meta = this.meta();
      download(this.engine.writePatch(this.values, meta), fileNameOf(meta.name), 'application/json');
    });
    $('patch-open').addEventListener('click', () => $('patch-file').click());
    $('patch-file').addEventListener('change', async () => {
      const file = $('patch-file').files[0];
      if (!file) return;
      const patch = this.engine.readPatch(await file.text());
      $('patch-file').value = '';
      if (patch.error) {
        this.problem(patch.error.replace(/^patch:/, `${file.name}:`));
        return;
      }
      this.setMeta({ ...patch, name: patch.name || file.name.replace(/\.json$/, '') });
      this.setValues(patch.values);
      select.value = '';
      this.problem(null);
    });
  }

  // ---- Sound ----
  async startAudio() {
    if (this.synth) return this.synth;
    if (!this.starting) {
      this.starting = LiveSynth.start(this.module, this.values).then((synth) => {
        this.synth = synth;
        synth.setDcFilter($('dc-filter').checked);
        synth.setBendRange(Number($('bend-range').value));
        synth.onMessage = (message) => this.fromProcessor(message);
        $('start').textContent = 'Audio on';
        $('start').disabled = true;
        $('status').textContent = `Playing at ${synth.context.sampleRate} Hz.`;
        document.body.dataset.state = 'playing';
        return synth;
      }).catch((error) => {
        this.starting = null;
        $('status').textContent = `The audio did not start: ${error.message}`;
        console.error(error);
        throw error;
      });
    }
    return this.starting;
  }

  // A message to the engine. A key of the page played before the audio runs starts it,
  // since a person's gesture allows that; a MIDI port's message is no gesture.
  midi(bytes, { gesture = true } = {}) {
    if (this.synth) {
      this.synth.midi(bytes);
    } else if (gesture) {
      this.startAudio().then((synth) => synth.midi(bytes), () => {});
    } else {
      $('status').textContent = 'MIDI arrives: start the audio to hear it.';
    }
  }

  fromProcessor(message) {
    switch (message.type) {
      case 'moved':
        // A controller moved parameters inside the engine.
        for (const [param, raw] of message.changes) {
          this.values[param] = raw;
          this.controls[param].show(raw);
          if (this.parameters[param].group.startsWith('Oscillator')) this.waveDirty = true;
        }
        $('bank').value = '';
        break;
      case 'song-started':
        this.songPlaying(true, `Playing the song: ${(message.samples / message.sampleRate).toFixed(1)} s` +
                               `${message.warnings.length ? ` (${message.warnings.join('; ')})` : ''}`);
        this.songLength = message.samples;
        break;
      case 'song-position':
        $('song-progress').value = Math.min(1, message.samples / Math.max(1, this.songLength));
        break;
      case 'song-ended':
        this.songPlaying(false, 'The song has ended.');
        $('song-progress').value = 1;
        break;
      case 'song-problem':
        this.songProblems(message.problem);
        this.songPlaying(false, '');
        break;
      default:
        break;
    }
  }

  wirePlayBar() {
    $('start').addEventListener('click', () => this.startAudio().catch(() => {}));
    $('octave-down').addEventListener('click', () => this.keyboard.shiftOctave(-1));
    $('octave-up').addEventListener('click', () => this.keyboard.shiftOctave(1));
    $('velocity').addEventListener('input', () => { $('velocity-value').value = $('velocity').value; });
    $('bend-range').addEventListener('input', () => {
      $('bend-range-value').value = `${$('bend-range').value} st`;
      this.synth?.setBendRange(Number($('bend-range').value));
    });
    $('dc-filter').addEventListener('change', () => this.synth?.setDcFilter($('dc-filter').checked));
    connectMidi({
      onMessage: (bytes) => {
        this.midi(bytes, { gesture: false });
        this.keyboard.show(bytes);
      },
      onStatus: (status) => { $('midi-status').textContent = status; },
    });
  }

  // ---- The song ----
  songProblems(text) {
    const element = $('song-problems');
    element.hidden = !text;
    element.textContent = text ?? '';
  }

  songPlaying(playing, status) {
    $('song-play').disabled = playing;
    $('song-stop').disabled = !playing;
    $('song-status').textContent = status;
  }

  // Reads the song on the page first, so that mistakes show at once with their places.
  checkSong() {
    const opened = SongStream.open(this.engine, $('song-text').value, { patch: this.songPatch() });
    if (opened.problem) {
      this.songProblems(opened.problem);
      return false;
    }
    opened.song.destroy();
    this.songProblems(null);
    return true;
  }

  songPatch() { return $('song-with-patch').checked ? Int32Array.from(this.values) : null; }

  wireSong() {
    const text = $('song-text');
    text.value = kFirstSong;
    $('song-play').addEventListener('click', async () => {
      if (!this.checkSong()) return;
      const synth = await this.startAudio();
      $('song-progress').value = 0;
      synth.playSong(text.value, this.songPatch());
    });
    $('song-stop').addEventListener('click', () => {
      this.synth?.stopSong();
      this.songPlaying(false, 'Stopped.');
    });
    $('song-render').addEventListener('click', async () => {
      if (!this.checkSong()) return;
      $('song-render').disabled = true;
      $('song-status').textContent = 'Rendering…';
      $('song-progress').value = 0;
      try {
        const result = await renderSong(this.module, text.value, {
          patch: this.songPatch(),
          onProgress: (fraction) => { $('song-progress').value = fraction; },
        });
        if (result.problem) {
          this.songProblems(result.problem);
          return;
        }
        $('song-progress').value = 1;
        const link = $('song-download');
        if (link.href) URL.revokeObjectURL(link.href);
        link.href = URL.createObjectURL(new Blob([floatWav(result.samples, result.sampleRate)], { type: 'audio/wav' }));
        link.download = 'song.wav';
        const seconds = (result.samples.length / result.sampleRate).toFixed(2);
        link.textContent = `Download song.wav (${seconds} s at ${result.sampleRate} Hz, 32-bit float)`;
        link.hidden = false;
        $('song-status').textContent = `Rendered ${seconds} s.`;
      } finally {
        $('song-render').disabled = false;
      }
    });
    // A problem's place selects its line.
    $('song-problems').addEventListener('click', (event) => {
      const line = window.getSelection()?.anchorNode?.textContent ?? event.target.textContent;
      const match = /:(\d+):(\d+):/.exec(line);
      if (!match) return;
      const lines = text.value.split('\n');
      const row = Number(match[1]) - 1;
      const start = lines.slice(0, row).reduce((n, l) => n + l.length + 1, 0);
      text.focus();
      text.setSelectionRange(start, start + (lines[row]?.length ?? 0));
    });
  }

  // ---- Pictures ----
  drawWaves() {
    const osc2Mix = this.byName.get('Osc2Mix').index;
    const osc1Mix = this.byName.get('Osc1Mix').index;
    for (const wave of this.waves) {
      drawWave(wave.canvas, this.preview.table(wave.slot, this.values));
      const mix = this.values[wave.slot === 1 ? osc1Mix : osc2Mix];
      const silent = mix === 0;
      wave.panel.classList.toggle('silent', silent);
      const mode = this.values[this.byName.get(`Osc${wave.slot}Mode`).index];
      const modeName = this.parameters[this.byName.get(`Osc${wave.slot}Mode`).index].choices[mode];
      wave.caption.textContent = silent
        ? `${modeName}: silent, its mix at −inf dB`
        : `${modeName}: the engine's table, harmonics 1–64 beneath`;
    }
    this.waveDirty = false;
  }

  frame() {
    if (this.waveDirty) this.drawWaves();
    if (this.synth) {
      const { analyser } = this.synth;
      if (!this.scopeBuffer) {
        this.scopeBuffer = new Float32Array(analyser.fftSize);
        this.spectrumBuffer = new Float32Array(analyser.frequencyBinCount);
      }
      analyser.getFloatTimeDomainData(this.scopeBuffer);
      analyser.getFloatFrequencyData(this.spectrumBuffer);
      drawScope($('scope'), this.scopeBuffer);
      drawSpectrum($('spectrum'), this.spectrumBuffer, this.synth.context.sampleRate);
    }
    requestAnimationFrame(() => this.frame());
  }
}

// The factory bank, each patch read by tesslo's reader inside the engine.
async function loadBank(engine) {
  const files = await (await fetch(new URL('./bank.json', import.meta.url))).json();
  const bank = [];
  for (const { file, text } of files) {
    const patch = engine.readPatch(text);
    if (patch.error) {
      console.error(`zu tesslo: the bank's ${file} does not read: ${patch.error}`);
      continue;
    }
    bank.push({ ...patch, file });
  }
  return bank;
}

async function main() {
  const module = await loadEngineModule();
  const engine = new Engine(module);
  const bank = await loadBank(engine);
  const page = new Page(module, engine, bank);
  // The first patch of the bank, for a sound that says what the machine can do.
  if (bank.length > 0) page.loadBankPatch(0);
  drawScope($('scope'), new Float32Array(2048));
  drawSpectrum($('spectrum'), new Float32Array(1024).fill(-200), 48000);
  $('start').disabled = false;
  $('status').textContent = 'Ready: play the keys, or start the audio.';
  document.body.dataset.state = 'ready';
  performance.mark('zu-ready');
  // For people and tests that look inside: the engine, the values, offline renders.
  window.zuTesslo = {
    module,
    engine,
    page,
    values: () => Int32Array.from(page.values),
    renderOffline: (performance_) => renderOffline(module, { values: page.values, ...performance_ }),
  };
}

main().catch((error) => {
  $('status').textContent = `The engine did not load: ${error.message}`;
  document.body.dataset.state = 'failed';
  console.error(error);
});
