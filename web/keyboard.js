// Playing the instrument: the on-screen keyboard, the computer keyboard and Web MIDI, all
// as MIDI messages to one sink.

const kBlack = new Set([1, 3, 6, 8, 10]);
const kNames = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
// Two octaves on the computer keyboard by key position, whatever its layout: the lower
// from Z, the upper from Q, sharps on the row above each.
const kLowerRow = ['KeyZ', 'KeyS', 'KeyX', 'KeyD', 'KeyC', 'KeyV', 'KeyG', 'KeyB', 'KeyH', 'KeyN', 'KeyJ', 'KeyM', 'Comma'];
const kUpperRow = ['KeyQ', 'Digit2', 'KeyW', 'Digit3', 'KeyE', 'KeyR', 'Digit5', 'KeyT', 'Digit6', 'KeyY',
                   'Digit7', 'KeyU', 'KeyI'];
const kSustain = 64;

// Where focus types text, keys are letters and not notes.
function typing(event) {
  const target = event.target;
  return target instanceof HTMLElement &&
         (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName)) &&
         !(target instanceof HTMLInputElement && ['range', 'checkbox', 'button'].includes(target.type));
}

export function noteName(key) { return `${kNames[key % 12]}${Math.floor(key / 12) - 1}`; }

export class Keyboard {
  // send(bytes) plays a MIDI message; the keyboard shows the notes that pass through it.
  constructor(container, { send, octaveOutput, velocityInput, firstOctave = 3, octaves = 3 }) {
    this.container = container;
    this.send = send;
    this.octaveOutput = octaveOutput;
    this.velocityInput = velocityInput;
    this.octaves = octaves;
    this.base = 12 * (firstOctave + 1);  // MIDI key of the lowest C shown
    this.sounding = new Map();  // key -> how many sources hold it
    this.pointerKeys = new Map();  // pointer id -> key
    this.computerKeys = new Map();  // key code -> key
    this.build();
    this.listen();
  }

  velocity() { return Number(this.velocityInput.value); }

  build() {
    this.container.replaceChildren();
    this.keys = new Map();
    const whites = 7 * this.octaves + 1;
    let white = 0;
    for (let key = this.base; key <= this.base + 12 * this.octaves; ++key) {
      const element = document.createElement('div');
      const black = kBlack.has(key % 12);
      element.className = `key ${black ? 'black' : 'white'}`;
      element.dataset.key = key;
      element.title = noteName(key);
      if (black) {
        Object.assign(element.style, { left: `calc(${(white / whites) * 100}% - ${50 / whites * 0.6}%)`,
                                       width: `${(100 / whites) * 0.6}%` });
      } else {
        Object.assign(element.style, { left: `${(white / whites) * 100}%`, width: `${100 / whites}%` });
        ++white;
      }
      const label = document.createElement('span');
      label.textContent = this.computerLabel(key) ?? (key % 12 === 0 ? noteName(key) : '');
      element.append(label);
      this.container.append(element);
      this.keys.set(key, element);
    }
    this.octaveOutput.value = noteName(this.base);
    for (const key of this.sounding.keys()) this.keys.get(key)?.classList.add('down');
  }

  computerLabel(key) {
    const offset = key - this.base;
    const code = offset < 12 ? kLowerRow[offset] : kUpperRow[offset - 12];
    if (code === undefined || offset < 0) return null;
    return code.replace(/^(Key|Digit)/, '').replace('Comma', ',');
  }

  shiftOctave(by) {
    const next = this.base + 12 * by;
    if (next < 0 || next + 12 * this.octaves > 127) return;
    this.base = next;
    this.build();
  }

  // Every note of a MIDI message, wherever it comes from, shows on the keys.
  show(bytes) {
    const kind = bytes[0] & 0xf0;
    const key = bytes[1];
    if (kind === 0x90 && bytes[2] > 0) {
      this.sounding.set(key, (this.sounding.get(key) ?? 0) + 1);
      this.keys.get(key)?.classList.add('down');
    } else if (kind === 0x80 || kind === 0x90) {
      const left = (this.sounding.get(key) ?? 1) - 1;
      if (left > 0) {
        this.sounding.set(key, left);
      } else {
        this.sounding.delete(key);
        this.keys.get(key)?.classList.remove('down');
      }
    }
  }

  play(bytes) {
    this.send(bytes);
    this.show(bytes);
  }

  press(key) { this.play([0x90, key, this.velocity()]); }
  release(key) { this.play([0x80, key, 0]); }

  keyAt(x, y) {
    const element = document.elementFromPoint(x, y)?.closest?.('.key');
    return element && this.container.contains(element) ? Number(element.dataset.key) : null;
  }

  listen() {
    const { container } = this;
    container.addEventListener('pointerdown', (event) => {
      const key = this.keyAt(event.clientX, event.clientY);
      if (key === null) return;
      container.setPointerCapture(event.pointerId);
      this.pointerKeys.set(event.pointerId, key);
      this.press(key);
    });
    // A held pointer glides over the keys.
    container.addEventListener('pointermove', (event) => {
      if (!this.pointerKeys.has(event.pointerId)) return;
      const key = this.keyAt(event.clientX, event.clientY);
      const held = this.pointerKeys.get(event.pointerId);
      if (key === null || key === held) return;
      this.release(held);
      this.pointerKeys.set(event.pointerId, key);
      this.press(key);
    });
    const lift = (event) => {
      if (!this.pointerKeys.has(event.pointerId)) return;
      this.release(this.pointerKeys.get(event.pointerId));
      this.pointerKeys.delete(event.pointerId);
    };
    container.addEventListener('pointerup', lift);
    container.addEventListener('pointercancel', lift);

    document.addEventListener('keydown', (event) => {
      if (typing(event) || event.ctrlKey || event.metaKey || event.altKey || event.repeat) return;
      if (event.code === 'Space') {
        event.preventDefault();
        this.send([0xb0, kSustain, 127]);
        return;
      }
      if (event.code === 'Minus' || event.code === 'Equal') {
        this.shiftOctave(event.code === 'Minus' ? -1 : 1);
        return;
      }
      let offset = kLowerRow.indexOf(event.code);
      if (offset < 0 && kUpperRow.includes(event.code)) offset = 12 + kUpperRow.indexOf(event.code);
      if (offset < 0 || this.computerKeys.has(event.code)) return;
      const key = this.base + offset;
      if (key > 127) return;
      this.computerKeys.set(event.code, key);
      this.press(key);
    });
    document.addEventListener('keyup', (event) => {
      if (event.code === 'Space') {
        this.send([0xb0, kSustain, 0]);
        return;
      }
      if (!this.computerKeys.has(event.code)) return;
      this.release(this.computerKeys.get(event.code));
      this.computerKeys.delete(event.code);
    });
    // Keys held while the window loses focus would never see their keyup.
    window.addEventListener('blur', () => {
      for (const key of this.computerKeys.values()) this.release(key);
      this.computerKeys.clear();
    });
  }
}

// MIDI input from every port the browser offers, where it has Web MIDI; channel messages
// only, as the engine takes them. onStatus gets a text for the page, again as ports come
// and go.
export async function connectMidi({ onMessage, onStatus }) {
  if (typeof navigator.requestMIDIAccess !== 'function') {
    onStatus('MIDI: this browser has no Web MIDI');
    return;
  }
  let access;
  try {
    access = await navigator.requestMIDIAccess();
  } catch (error) {
    onStatus(`MIDI: not allowed (${error.message || error.name})`);
    return;
  }
  const attach = () => {
    const names = [];
    for (const input of access.inputs.values()) {
      input.onmidimessage = ({ data }) => {
        // Each event is one whole message: running status never reaches here.
        if (data.length >= 2 && data[0] >= 0x80 && data[0] < 0xf0) onMessage([data[0], data[1], data[2] ?? 0]);
      };
      names.push(input.name);
    }
    onStatus(names.length ? `MIDI in: ${names.join(', ')}` : 'MIDI: no input connected');
  };
  attach();
  access.onstatechange = attach;
}
