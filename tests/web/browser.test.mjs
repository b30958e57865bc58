// The page and its engine in headless Chromium: loading, live playing, offline renders.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  compareSamples, ensureOutputDir, floatWav, launchBrowser, renderInPage, renderNative, resolveScenario,
  serveSite,
} from './harness.mjs';
import { everyFeature, modesAndPitches, singleNote } from './scenarios.mjs';

// Both builds run the same engine code and differ only in the C library's maths (exp,
// pow, sin, cos, tan: glibc natively, musl in the module). For every input the
// scenarios reach the two give the same results, so the renders agree to the bit; a
// difference is a fault in the build, the worklet's ticks or the comparison.
const kMaxDifference = 0;

let browser;
let site;
const out = ensureOutputDir();

before(async () => {
  site = await serveSite();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  site?.server.close();
});

// Every console error, uncaught exception and failed request of a page.
function watchForErrors(page) {
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => errors.push(`exception: ${error.message}`));
  page.on('requestfailed', (request) => errors.push(`request failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) errors.push(`HTTP ${response.status()}: ${response.url()}`);
  });
  return errors;
}

describe('the page', () => {
  test('LoadsStartsAndPlaysWithoutConsoleErrors', async () => {
    const page = await browser.newPage();
    const errors = watchForErrors(page);
    await page.goto(site.url);
    await page.waitForSelector('body[data-state="ready"]', { timeout: 10000 });
    await page.screenshot({ path: join(out, 'page-ready.png') });

    await page.click('#start');
    await page.waitForSelector('body[data-state="playing"]', { timeout: 10000 });
    await page.keyboard.down('a');
    await page.waitForSelector('#keyboard button.down');
    await page.screenshot({ path: join(out, 'page-playing.png') });
    await page.keyboard.up('a');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('LiveNodeSoundsOnlyAfterItsNoteArrives', async () => {
    const page = await browser.newPage();
    const errors = watchForErrors(page);
    await page.goto(site.url);
    await page.waitForSelector('body[data-state="ready"]');
    const levels = await page.evaluate(async () => {
      const { createEngineNode, loadEngineModule } = await import('./zu-audio.js');
      const context = new AudioContext();
      const node = await createEngineNode(context, await loadEngineModule());
      const analyser = new AnalyserNode(context, { fftSize: 2048 });
      node.connect(analyser).connect(context.destination);
      await context.resume();
      const samples = new Float32Array(analyser.fftSize);
      const level = () => {
        analyser.getFloatTimeDomainData(samples);
        return Math.max(...samples.map(Math.abs));
      };
      const wait = (seconds) => new Promise((done) => {
        const until = context.currentTime + seconds;
        const poll = () => (context.currentTime >= until ? done() : setTimeout(poll, 10));
        poll();
      });
      await wait(0.2);
      const before = level();
      node.port.postMessage({ type: 'on', key: 57, velocity: 100 });
      await wait(0.2);
      const during = level();
      await context.close();
      return { before, during };
    });
    assert.equal(levels.before, 0);
    assert.ok(levels.during > 0.01, `the note's level is ${levels.during}`);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('an offline render', () => {
  for (const make of [singleNote, everyFeature, modesAndPitches]) {
    const scenario = resolveScenario(make());
    test(`EqualsTheNativeRender: ${scenario.name}`, async () => {
      const page = await browser.newPage();
      const errors = watchForErrors(page);
      await page.goto(site.url);
      await page.waitForSelector('body[data-state="ready"]');
      const [browserRender, nativeRender] = await Promise.all([
        renderInPage(page, scenario), renderNative(scenario),
      ]);
      const result = compareSamples(browserRender, nativeRender);
      writeFileSync(join(out, `${scenario.name}.json`), `${JSON.stringify(result, null, 2)}\n`);
      writeFileSync(join(out, `${scenario.name}.browser.wav`), floatWav(browserRender, scenario.sampleRate));
      console.log(`${scenario.name}: ${JSON.stringify(result)}`);

      assert.equal(result.length, scenario.ticks * 128);
      assert.equal(result.expectedLength, result.length);
      // Two silent renders would agree without proving anything.
      assert.ok(result.peak > 0.01, `the native render peaks at ${result.peak}`);
      assert.ok(result.maxDifference <= kMaxDifference,
                `sample ${result.at} differs by ${result.maxDifference}`);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test('FromTheModulesBytesEqualsTheNativeRender', async () => {
    // Where a browser cannot hand a compiled module to the worklet, the bytes go instead.
    const scenario = resolveScenario(singleNote());
    const page = await browser.newPage();
    const errors = watchForErrors(page);
    await page.goto(site.url);
    await page.waitForSelector('body[data-state="ready"]');
    const result = compareSamples(await renderInPage(page, scenario, { bytes: true }),
                                  await renderNative(scenario));
    assert.equal(result.length, result.expectedLength);
    assert.ok(result.peak > 0.01 && result.maxDifference === 0, JSON.stringify(result));
    assert.deepEqual(errors, []);
    await page.close();
  });
});
