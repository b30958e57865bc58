// What the browser tests share: Debian's Chromium, the page's server, the native reference.
import { execFile } from 'node:child_process';
import { accessSync, constants, mkdirSync, readFileSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { instantiateEngine, parameterRanges } from '../../web/zu-engine.js';
import { startServer } from '../../tools/web-server.mjs';
import { referenceArguments, withIndices } from './scenarios.mjs';

const root = resolve(fileURLToPath(import.meta.url), '../../..');

// Settings, each with a default inside the build tree.
export const site = resolve(process.env.ZU_WEB_SITE ?? join(root, 'build/wasm/web'));
export const outputDir = resolve(process.env.ZU_WEB_TEST_OUT ?? join(root, 'build/web-tests'));
export const referenceProgram = resolve(
  process.env.ZU_WEB_REFERENCE ?? join(root, 'build/native/src/web/zu_web_reference'));

function executable(path) {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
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

// The engine's parameter table, read from the built module in Node.
export function engineRanges() {
  const module = new WebAssembly.Module(readFileSync(join(site, 'zu_tesslo.wasm')));
  return parameterRanges(instantiateEngine(module));
}

export function resolveScenario(scenario) {
  return withIndices(scenario, engineRanges());
}

// The scenario rendered natively through the same C functions.
export async function renderNative(scenario) {
  if (!executable(referenceProgram)) {
    throw new Error(`${referenceProgram} is missing: build the native preset (or set ZU_WEB_REFERENCE)`);
  }
  const folder = await mkdtemp(join(tmpdir(), 'zu-web-ref-'));
  try {
    const file = join(folder, `${scenario.name}.f32`);
    await promisify(execFile)(referenceProgram, [
      String(scenario.sampleRate), String(scenario.ticks), file, ...referenceArguments(scenario),
    ]);
    const bytes = await readFile(file);
    return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

// The scenario rendered in the page through an OfflineAudioContext and the worklet,
// which gets the compiled module, or with `bytes` the module's bytes.
export async function renderInPage(page, scenario, { bytes = false } = {}) {
  const samples = await page.evaluate(async ([performance, asBytes]) => {
    const { loadEngineModule, renderOffline } = await import('./zu-audio.js');
    const module = asBytes
      ? await (await fetch('zu_tesslo.wasm')).arrayBuffer()
      : await loadEngineModule();
    return Array.from(await renderOffline(module, performance));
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

// Mono 32-bit float WAV bytes, for a person to listen to what the browser rendered.
export function floatWav(samples, sampleRate) {
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + samples.byteLength, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(3, 20);  // IEEE float
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(sampleRate, 24);
  header.writeUInt32LE(sampleRate * 4, 28);
  header.writeUInt16LE(4, 32);
  header.writeUInt16LE(32, 34);
  header.write('data', 36);
  header.writeUInt32LE(samples.byteLength, 40);
  return Buffer.concat([header, Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength)]);
}
