// What the browser tests share: Debian's Chromium, the page's server, the native renders.
import { execFile } from 'node:child_process';
import { accessSync, constants, mkdirSync, readFileSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { Engine } from '../../web/zu-engine.js';
import { startServer } from '../../tools/web-server.mjs';

const root = resolve(fileURLToPath(import.meta.url), '../../..');

// Settings, each with a default inside the build tree.
export const site = resolve(process.env.ZU_WEB_SITE ?? join(root, 'build/wasm/web'));
export const outputDir = resolve(process.env.ZU_WEB_TEST_OUT ?? join(root, 'build/web-tests'));
export const referenceProgram = resolve(
  process.env.ZU_WEB_REFERENCE ?? join(root, 'build/native/src/web/zu_web_reference'));
export const tessloProgram = resolve(process.env.ZU_TESSLO ?? join(root, 'build/native/src/cli/tesslo'));
export const patchesDir = join(root, 'patches');

function executable(path) {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

function needProgram(path, setting) {
  if (!executable(path)) throw new Error(`${path} is missing: build the native preset (or set ${setting})`);
}

// ZU_CHROMIUM names the browser; otherwise the first chromium on PATH.
export function findChromium() {
  if (process.env.ZU_CHROMIUM) return process.env.ZU_CHROMIUM;
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const path = join(folder, name);
      if (executable(path)) return path;
    }
  }
  throw new Error('no chromium on PATH: install Debian\'s chromium or set ZU_CHROMIUM');
}

export async function launchBrowser() {
  const args = [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
    // Lets a test start an AudioContext without a click; the page's own button still
    // waits for one.
    '--autoplay-policy=no-user-gesture-required',
  ];
  // Chromium will not start its sandbox as root; everyone else keeps it. Playwright
  // passes --no-sandbox unless told to keep the sandbox, and gives each launch a new
  // empty profile folder of its own.
  const asRoot = process.getuid?.() === 0;
  return chromium.launch({
    executablePath: findChromium(), headless: true, chromiumSandbox: !asRoot, args,
  });
}

export async function serveSite() {
  const server = await startServer(site);
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

export function ensureOutputDir() {
  mkdirSync(outputDir, { recursive: true });
  return outputDir;
}

// The built module in Node, for the parameters' names and the engine's conversions.
let nodeEngine = null;
export function engine() {
  nodeEngine ??= new Engine(new WebAssembly.Module(readFileSync(join(site, 'zu_tesslo.wasm'))));
  return nodeEngine;
}

export function parameterIndex(name) {
  const found = engine().parameters().find((p) => p.name === name);
  if (!found) throw new Error(`no parameter named ${name}`);
  return found.index;
}

// A performance as the worklet takes it: every global's raw value in force before the
// first tick (defaults under scenario.values, by name), and tick-stamped events with
// parameters by index.
export function resolveScenario(scenario) {
  const values = Array.from(engine().defaults());
  for (const [name, raw] of Object.entries(scenario.values ?? {})) values[parameterIndex(name)] = raw;
  const events = scenario.events.map((event) => {
    if (event.type !== 'set') return event;
    return { tick: event.tick, type: 'set', param: parameterIndex(event.name), raw: event.raw };
  });
  return { ...scenario, values, events };
}

// The same performance as arguments of the native reference renderer.
export function referenceArguments(scenario) {
  const items = scenario.values.map((raw, param) => `patch@${param}:${raw}`);
  if (scenario.dcFilter === false) items.push('nodc');
  for (const event of scenario.events) {
    switch (event.type) {
      case 'set': items.push(`set@${event.tick}:${event.param}:${event.raw}`); break;
      case 'midi': items.push(`midi@${event.tick}:${event.bytes.join(':')}`); break;
      default: throw new Error(`unknown event type ${event.type}`);
    }
  }
  return items;
}

async function inTemporaryFolder(use) {
  const folder = await mkdtemp(join(tmpdir(), 'zu-web-test-'));
  try {
    return await use(folder);
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

// The performance rendered natively through the same C functions.
export async function renderNative(scenario) {
  needProgram(referenceProgram, 'ZU_WEB_REFERENCE');
  return inTemporaryFolder(async (folder) => {
    const file = join(folder, `${scenario.name}.f32`);
    await promisify(execFile)(referenceProgram, [
      String(scenario.sampleRate), String(scenario.ticks), file, ...referenceArguments(scenario),
    ], { maxBuffer: 1 << 24 });
    const bytes = await readFile(file);
    return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
  });
}

// `tesslo render` of a song with --bits 32f and further arguments; answers the samples.
export async function renderTesslo(songText, args = []) {
  needProgram(tessloProgram, 'ZU_TESSLO');
  return inTemporaryFolder(async (folder) => {
    const song = join(folder, 'song.txt');
    const out = join(folder, 'out.wav');
    const { writeFile } = await import('node:fs/promises');
    await writeFile(song, songText);
    await promisify(execFile)(tessloProgram, ['render', song, '-o', out, '--bits', '32f', '-q', ...args]);
    return readWav(await readFile(out)).samples;
  });
}

// The performance rendered in the page through an OfflineAudioContext and the worklet,
// which gets the compiled module, or with `bytes` the module's bytes.
export async function renderInPage(page, scenario, { bytes = false } = {}) {
  const samples = await page.evaluate(async ([performance_, asBytes]) => {
    const { loadEngineModule, renderOffline } = await import('./zu-audio.js');
    const module = asBytes
      ? await (await fetch('zu_tesslo.wasm')).arrayBuffer()
      : await loadEngineModule();
    return Array.from(await renderOffline(module, performance_));
  }, [scenario, bytes]);
  return Float32Array.from(samples);
}

// Sample-by-sample comparison: the largest difference, where it is, and how many differ.
export function compareSamples(actual, expected) {
  let maxDifference = 0;
  let at = -1;
  let differing = 0;
  let peak = 0;
  const length = Math.min(actual.length, expected.length);
  for (let i = 0; i < length; ++i) {
    const difference = Math.abs(actual[i] - expected[i]);
    if (difference > 0 || Number.isNaN(difference)) ++differing;
    if (difference > maxDifference || Number.isNaN(difference)) {
      maxDifference = difference;
      at = i;
    }
    peak = Math.max(peak, Math.abs(expected[i]));
  }
  return { length: actual.length, expectedLength: expected.length, maxDifference, at, differing, peak };
}

// Mono 32-bit float WAV bytes, for a person to listen to what the browser rendered: the
// page's own writer.
export { floatWav } from '../../web/wav.js';

// The samples of a mono WAV file of 32-bit floats, whatever chunks surround them.
export function readWav(bytes) {
  const buffer = Buffer.from(bytes);
  if (buffer.toString('latin1', 0, 4) !== 'RIFF' || buffer.toString('latin1', 8, 12) !== 'WAVE') {
    throw new Error('not a WAV file');
  }
  let format = null;
  for (let at = 12; at + 8 <= buffer.length;) {
    const id = buffer.toString('latin1', at, at + 4);
    const size = buffer.readUInt32LE(at + 4);
    const body = at + 8;
    if (id === 'fmt ') {
      format = { tag: buffer.readUInt16LE(body), channels: buffer.readUInt16LE(body + 2),
                 sampleRate: buffer.readUInt32LE(body + 4), bits: buffer.readUInt16LE(body + 14) };
      // WAVE_FORMAT_EXTENSIBLE names its format in the sub-format's first two bytes.
      if (format.tag === 0xfffe) format.tag = buffer.readUInt16LE(body + 24);
    }
    if (id === 'data') {
      if (!format || format.tag !== 3 || format.bits !== 32 || format.channels !== 1) {
        throw new Error(`expected mono 32-bit float samples, found ${JSON.stringify(format)}`);
      }
      const samples = new Float32Array(size / 4);
      for (let i = 0; i < samples.length; ++i) samples[i] = buffer.readFloatLE(body + 4 * i);
      return { sampleRate: format.sampleRate, samples };
    }
    at = body + size + (size & 1);
  }
  throw new Error('no data chunk');
}
