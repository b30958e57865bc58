// Speed of the engine in headless Chromium beside the native build, and the page's time
// to become interactive: `node tests/web/measure.mjs [SECONDS [FACTOR [MS]]]`. Fails when
// the worklet renders below FACTOR times real time (default 20) or the page takes more
// than MS milliseconds (default 1000) to become ready; medians of five rounds.
import { execFile } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

import {
  ensureOutputDir, launchBrowser, referenceArguments, referenceProgram, resolveScenario, serveSite,
} from './harness.mjs';
import { everyFeature } from './scenarios.mjs';

const seconds = Number(process.argv[2] ?? 60);
const requiredFactor = Number(process.argv[3] ?? 20);
const allowedReadyMs = Number(process.argv[4] ?? 1000);
const rounds = 5;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Sixteen voices held from start to end with every feature on.
const ticks = Math.ceil((seconds * 48000) / 128);
const scenario = resolveScenario(everyFeature({ ticks, heldUntil: ticks }));
const audioSeconds = (scenario.ticks * 128) / scenario.sampleRate;

async function nativeSeconds() {
  const folder = await mkdtemp(join(tmpdir(), 'zu-web-measure-'));
  try {
    const start = process.hrtime.bigint();
    await promisify(execFile)(referenceProgram, [
      String(scenario.sampleRate), String(scenario.ticks), join(folder, 'out.f32'),
      ...referenceArguments(scenario),
    ]);
    return Number(process.hrtime.bigint() - start) / 1e9;
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

const site = await serveSite();
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(site.url);
  await page.waitForSelector('body[data-state="ready"]');

  const figures = { native: [], engineInPage: [], worklet: [], ready: [], started: [] };
  for (let round = 0; round < rounds; ++round) {
    figures.native.push(await nativeSeconds());
    // The module in the page's own thread, tick by tick, without Web Audio.
    figures.engineInPage.push(await page.evaluate(async (performance_) => {
      const { loadEngineModule } = await import('./zu-audio.js');
      const { Engine, LiveSession } = await import('./zu-engine.js');
      const session = new LiveSession(new Engine(await loadEngineModule()), performance_.sampleRate);
      session.setValues(performance_.values);
      session.settle();
      const events = [...performance_.events];
      const start = performance.now();
      for (let tick = 0, next = 0; tick < performance_.ticks; ++tick) {
        for (; next < events.length && events[next].tick <= tick; ++next) {
          const e = events[next];
          if (e.type === 'set') session.setParameter(e.param, e.raw);
          if (e.type === 'midi') session.midi(...e.bytes);
        }
        session.renderTick();
      }
      const elapsed = (performance.now() - start) / 1000;
      session.destroy();
      return elapsed;
    }, { ...scenario, events: [...scenario.events].sort((a, b) => a.tick - b.tick) }));
    // The AudioWorklet through an OfflineAudioContext, as fast as it renders.
    figures.worklet.push(await page.evaluate(async (performance_) => {
      const { createEngineNode, loadEngineModule } = await import('./zu-audio.js');
      const context = new OfflineAudioContext({
        numberOfChannels: 1, length: performance_.ticks * 128, sampleRate: performance_.sampleRate,
      });
      const node = await createEngineNode(context, await loadEngineModule(),
                                          { values: performance_.values, events: performance_.events });
      node.connect(context.destination);
      const start = performance.now();
      await context.startRendering();
      return (performance.now() - start) / 1000;
    }, scenario));

    // From navigation to the page's ready mark, then from the click to playing.
    const fresh = await browser.newPage();
    await fresh.goto(site.url);
    await fresh.waitForSelector('body[data-state="ready"]');
    figures.ready.push(await fresh.evaluate(() => performance.getEntriesByName('zu-ready')[0].startTime));
    const clicked = await fresh.evaluate(() => performance.now());
    await fresh.click('#start');
    await fresh.waitForSelector('body[data-state="playing"]');
    figures.started.push(await fresh.evaluate((at) => performance.now() - at, clicked));
    await fresh.close();
  }

  const realtime = (wall) => audioSeconds / median(wall);
  const report = {
    audioSeconds,
    voices: 16,
    rounds,
    medianSeconds: {
      native: median(figures.native), engineInPage: median(figures.engineInPage),
      worklet: median(figures.worklet),
    },
    timesRealTime: {
      native: realtime(figures.native), engineInPage: realtime(figures.engineInPage),
      worklet: realtime(figures.worklet),
    },
    workletAgainstNative: median(figures.worklet) / median(figures.native),
    readyMs: median(figures.ready),
    clickToPlayingMs: median(figures.started),
    all: figures,
  };
  writeFileSync(join(ensureOutputDir(), 'measure.json'), `${JSON.stringify(report, null, 2)}\n`);
  console.log(JSON.stringify({ ...report, all: undefined }, null, 2));
  const factor = report.timesRealTime.worklet;
  console.log(`16 voices, every feature on: the worklet renders ${factor.toFixed(1)} x real time ` +
              `(required ${requiredFactor} x), the native build ${report.timesRealTime.native.toFixed(1)} x; ` +
              `the page is ready after ${report.readyMs.toFixed(0)} ms (allowed ${allowedReadyMs} ms)`);
  if (factor < requiredFactor || report.readyMs > allowedReadyMs) process.exitCode = 1;
} finally {
  await browser.close();
  site.server.close();
}
