// The page and its engine in headless Chromium: loading, playing, offline renders against
// the native builds, controls, patches and songs against tesslo.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  compareSamples, engine, ensureOutputDir, floatWav, launchBrowser, parameterIndex, patchesDir, readWav,
  renderInPage, renderNative, renderTesslo, resolveScenario, serveSite,
} from './harness.mjs';
import { SongStream, WavePreview } from '../../web/zu-engine.js';
import { everyFeature, midiGestures, modesAndPitches, off, on, singleNote } from './scenarios.mjs';
import { dominantFrequency, energyAbove } from './signal.mjs';

// The engine's maths is its own (src/maths), in plain double arithmetic that every build
// rounds alike, and nothing is contracted into fused operations: the module and the
// native builds give the same bits, so any difference is a fault.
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

// A fresh page at the site, ready, with every console error, uncaught exception and
// failed request collected in page.errors.
async function openPage({ width = 1400, height = 1000, init = null } = {}) {
  const page = await browser.newPage({ viewport: { width, height }, acceptDownloads: true });
  if (init !== null) await page.addInitScript(init);
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => errors.push(`exception: ${error.message}`));
  page.on('requestfailed', (request) => errors.push(`request failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) errors.push(`HTTP ${response.status()}: ${response.url()}`);
  });
  page.errors = errors;
  await page.goto(site.url);
  await page.waitForSelector('body[data-state="ready"]', { timeout: 10000 });
  return page;
}

async function closePage(page) {
  assert.deepEqual(page.errors, []);
  await page.close();
}

// Types a value, raw or in units, into a parameter's text field as a person does.
async function typeValue(page, name, text) {
  const field = page.locator(`.control input[type="text"][data-parameter="${name}"]`);
  await field.fill(text);
  await field.press('Enter');
}

const fieldText = (page, name) => page.inputValue(`.control input[type="text"][data-parameter="${name}"]`);

// A note rendered offline with the page's patch as it stands.
async function renderPageNote(page, { key = 57, ticks = 400, sampleRate = 48000 } = {}) {
  const samples = await page.evaluate(async (performance_) =>
    Array.from(await window.zuTesslo.renderOffline(performance_)),
  { sampleRate, ticks, events: [on(0, key), off(ticks - 100, key)] });
  return Float32Array.from(samples);
}

// The loudness of the live output, from the page's analyser, over a few frames.
function liveLevel(page) {
  return page.evaluate(async () => {
    const { analyser } = window.zuTesslo.page.synth;
    const samples = new Float32Array(analyser.fftSize);
    let peak = 0;
    for (let frame = 0; frame < 10; ++frame) {
      await new Promise((done) => setTimeout(done, 30));
      analyser.getFloatTimeDomainData(samples);
      for (const s of samples) peak = Math.max(peak, Math.abs(s));
    }
    return peak;
  });
}

// A song that plays one note on the machine's 128-sample ticks at 48 kHz (375 beats per
// minute of 60 ticks), as the page's live session plays it: key 57, A-3, velocity 100,
// which the machine takes as 101.
function oneNoteSong(ticks, releaseAt) {
  const rows = [];
  for (let t = 0; t < ticks; ++t) {
    const cell = t === 0 ? 'A-3 v101' : t === releaseAt ? 'off' : '';
    rows.push([cell, ...Array(15).fill('')].join(' | '));
  }
  return `tempo 375\nticks-per-beat 60\ntracks 16\nrate 48000\npattern a\n${rows.join('\n')}\nend\nsequence a\n`;
}

describe('the page', () => {
  test('LoadsWithoutErrorsAndShowsEveryParameterInItsGroupInUnits', async () => {
    const page = await openPage();
    await page.screenshot({ path: join(out, 'page-ready.png'), fullPage: true });
    const shown = await page.evaluate(() => [...document.querySelectorAll('[data-parameter]')].map((element) => ({
      name: element.dataset.parameter,
      group: element.closest('.panel').dataset.group,
      text: element.type === 'text' ? element.value : null,
    })));
    for (const parameter of engine().parameters()) {
      const controls = shown.filter((s) => s.name === parameter.name);
      assert.ok(controls.length > 0, `${parameter.name} has a control`);
      // An envelope's controls sit in the panel of what it shapes.
      assert.ok(parameter.group.startsWith(controls[0].group), `${parameter.name} is in ${controls[0].group}`);
    }
    // The bank's first patch is loaded, its values written as the engine writes them.
    const values = await page.evaluate(() => Array.from(window.zuTesslo.values()));
    for (const parameter of engine().parameters().filter((p) => p.choices.length === 0)) {
      assert.equal(await fieldText(page, parameter.name), engine().written(parameter.index, values[parameter.index]));
    }
    const bank = await page.$$eval('#bank optgroup option', (options) => options.map((o) => o.textContent));
    assert.equal(bank.length, 40);
    assert.equal(await page.$eval('#bank', (select) => select.selectedOptions[0].textContent), bank[0]);
    await closePage(page);
  });

  test('KeysPlayAndTheScopeAndSpectrumShowTheSound', async () => {
    const page = await openPage();
    await page.click('#start');
    await page.waitForSelector('body[data-state="playing"]');
    assert.equal(await liveLevel(page), 0, 'silence before a key');
    // The computer keyboard: Z and C are C-3 and E-3 at the first octave.
    await page.keyboard.down('z');
    await page.keyboard.down('c');
    await page.waitForSelector('#keyboard .key.down');
    assert.ok(await liveLevel(page) > 0.01, 'the keys sound');
    await page.screenshot({ path: join(out, 'page-playing.png'), fullPage: true });
    await page.keyboard.up('z');
    await page.keyboard.up('c');
    // The on-screen keyboard, by pointer.
    const key = page.locator('#keyboard .key[data-key="69"]');
    await key.hover();
    await page.mouse.down();
    assert.equal(await key.evaluate((element) => element.classList.contains('down')), true);
    await page.mouse.up();
    assert.equal(await key.evaluate((element) => element.classList.contains('down')), false);
    await closePage(page);
  });

  test('WebMidiInputPlaysThroughTheEngineAndShowsOnTheKeys', async () => {
    // Headless Chromium has no MIDI ports: a fake input stands in for a keyboard.
    const page = await openPage({
      init: () => {
        navigator.requestMIDIAccess = async () => {
          window.testMidiInput = { name: 'Test keyboard', onmidimessage: null };
          return { inputs: new Map([['1', window.testMidiInput]]), onstatechange: null };
        };
      },
    });
    await page.waitForFunction(() => document.getElementById('midi-status').textContent === 'MIDI in: Test keyboard');
    await page.click('#start');
    await page.waitForSelector('body[data-state="playing"]');
    const send = (bytes) => page.evaluate((data) => window.testMidiInput.onmidimessage({ data: Uint8Array.from(data) }), bytes);
    await send([0x91, 60, 100]);
    await page.waitForSelector('#keyboard .key[data-key="60"].down');
    assert.ok(await liveLevel(page) > 0.01, 'the MIDI note sounds');
    await send([0x81, 60, 0]);
    await page.waitForSelector('#keyboard .key[data-key="60"]:not(.down)');
    // System messages are not the engine's.
    await send([0xf8]);
    await closePage(page);
  });

  test('AControllerMovesItsParameterAndTheControlShowsIt', async () => {
    // MIDI bytes take the LV2 instrument's way through the engine: CC 74 moves the cutoff.
    const page = await openPage();
    await page.click('#start');
    await page.waitForSelector('body[data-state="playing"]');
    await page.evaluate(() => window.zuTesslo.page.midi([0xb0, 74, 0]));
    await page.waitForFunction((cut) => window.zuTesslo.values()[cut] === 0, parameterIndex('Filter1Cut'));
    assert.equal(await fieldText(page, 'Filter1Cut'), '30 Hz');
    await closePage(page);
  });

  test('TheWavePictureFollowsTheShapeControls', async () => {
    const page = await openPage();
    await page.click('#patch-init');
    const wave = page.locator('#wave-1');
    const before_ = await wave.screenshot({ path: join(out, 'wave-plain.png') });
    await typeValue(page, 'Osc1Strength', '0.5');
    await typeValue(page, 'Osc1Shape', '0.7');
    await page.waitForTimeout(100);
    const shaped = await wave.screenshot({ path: join(out, 'wave-shaped.png') });
    assert.notDeepEqual(shaped, before_);
    // The page holds the values typed, and draws the table the engine builds from them.
    const values = await page.evaluate(() => Array.from(window.zuTesslo.values()));
    assert.equal(values[parameterIndex('Osc1Strength')], engine().read(parameterIndex('Osc1Strength'), '0.5').raw);
    const drawn = await page.evaluate(() => Array.from(window.zuTesslo.page.preview.table(1, window.zuTesslo.values())));
    const preview = new WavePreview(engine());
    assert.deepEqual(drawn, Array.from(preview.table(1, values)));
    assert.notDeepEqual(drawn, Array.from(preview.table(1, engine().defaults())));
    preview.destroy();
    await closePage(page);
  });
});

describe('the engine wrapper', () => {
  // With no memory left for the one-word answer block, a call says so instead of having the
  // engine write its answer to address 0; the text's own block is still to be had.
  test('AFailedAnswerBlockThrowsAndTheEngineWritesNothing', () => {
    const real = engine();
    const failing = Object.create(real);
    const called = [];
    failing.exports = {
      ...real.exports,
      zu_web_alloc: (size) => (size === 4 ? 0 : real.exports.zu_web_alloc(size)),
      zu_web_parameter_read: (...args) => { called.push(args); return 0; },
      zu_web_song_open: (...args) => { called.push(args); return 0; },
    };
    const noMemory = /the engine has no memory to spare/;
    assert.throws(() => failing.read(parameterIndex('Osc1Pitch'), '0'), noMemory);
    assert.throws(() => SongStream.open(failing, 'ticks 1\n'), noMemory);
    assert.deepEqual(called, []);
  });
});

describe('an offline render', () => {
  for (const make of [singleNote, everyFeature, modesAndPitches, midiGestures]) {
    const scenario = resolveScenario(make());
    test(`EqualsTheNativeRenderBitForBit: ${scenario.name}`, async () => {
      const page = await openPage();
      const [browserRender, nativeRender] = await Promise.all([renderInPage(page, scenario), renderNative(scenario)]);
      const result = compareSamples(browserRender, nativeRender);
      writeFileSync(join(out, `${scenario.name}.json`), `${JSON.stringify(result, null, 2)}\n`);
      writeFileSync(join(out, `${scenario.name}.browser.wav`), floatWav(browserRender, scenario.sampleRate));
      assert.equal(result.length, scenario.ticks * 128);
      assert.equal(result.expectedLength, result.length);
      // Two silent renders would agree without proving anything.
      assert.ok(result.peak > 0.01, `the native render peaks at ${result.peak}`);
      assert.ok(result.maxDifference <= kMaxDifference, `sample ${result.at} differs by ${result.maxDifference}`);
      await closePage(page);
    });
  }

  test('FromTheModulesBytesEqualsTheNativeRender', async () => {
    // Where a browser cannot hand a compiled module to the worklet, the bytes go instead.
    const scenario = resolveScenario(singleNote());
    const page = await openPage();
    const result = compareSamples(await renderInPage(page, scenario, { bytes: true }), await renderNative(scenario));
    assert.equal(result.length, result.expectedLength);
    assert.ok(result.peak > 0.01 && result.maxDifference === 0, JSON.stringify(result));
    await closePage(page);
  });

  test('ANoteEqualsTesslosRenderThroughTheMachineLibrary', async () => {
    // The same note as a song on the machine's own ticks, through libzu_tesslo.so.
    const page = await openPage();
    await page.click('#patch-init');
    const browserRender = await renderPageNote(page, { key: 57, ticks: 400 });
    const tesslo = await renderTesslo(oneNoteSong(400, 300), ['--tail', '0']);
    const result = compareSamples(browserRender, tesslo);
    assert.equal(result.expectedLength, result.length);
    assert.ok(result.peak > 0.01, `tesslo's render peaks at ${result.peak}`);
    assert.equal(result.maxDifference, 0, `sample ${result.at} differs`);
    await closePage(page);
  });
});

describe('a control', () => {
  test('Filter1CutLowerGivesLessHighFrequencyEnergy', async () => {
    const page = await openPage();
    await page.click('#patch-init');
    const energies = {};
    for (const cutoff of ['8000 Hz', '500 Hz']) {
      await typeValue(page, 'Filter1Cut', cutoff);
      const samples = await renderPageNote(page);
      energies[cutoff] = energyAbove(samples.subarray(4096, 4096 + 16384), 48000, 2000);
    }
    assert.equal(await fieldText(page, 'Filter1Cut'), '500 Hz');
    // A two-pole low-pass an octave and more below 2 kHz takes at least 20 dB off.
    assert.ok(energies['500 Hz'] < energies['8000 Hz'] / 100, JSON.stringify(energies));
    await closePage(page);
  });

  test('Osc1PitchTwelveSemitonesUpDoublesTheFrequency', async () => {
    const page = await openPage();
    await page.click('#patch-init');
    // A near-sine, so that the fundamental is what sounds.
    await typeValue(page, 'Osc1Width', '0.0');
    const frequencies = {};
    for (const pitch of ['0 st', '+12st']) {
      await typeValue(page, 'Osc1Pitch', pitch);
      frequencies[pitch] = dominantFrequency((await renderPageNote(page)).subarray(8192, 8192 + 32768), 48000);
    }
    assert.equal(await fieldText(page, 'Osc1Pitch'), '+12 st');
    assert.ok(Math.abs(frequencies['0 st'] - 220) < 0.5, JSON.stringify(frequencies));
    assert.ok(Math.abs(frequencies['+12st'] / frequencies['0 st'] - 2) < 1e-3, JSON.stringify(frequencies));
    await closePage(page);
  });

  test('ATextOutOfRangeIsRefusedWithTheRange', async () => {
    const page = await openPage();
    const cut = parameterIndex('Filter1Cut');
    const before_ = await page.evaluate((index) => window.zuTesslo.values()[index], cut);
    await typeValue(page, 'Filter1Cut', '20000 Hz');
    const field = page.locator('.control input[type="text"][data-parameter="Filter1Cut"]');
    assert.equal(await field.evaluate((element) => element.classList.contains('refused')), true);
    assert.match(await field.getAttribute('title'), /Filter1Cut takes 30 ?Hz\.\.17000 ?Hz/);
    assert.equal(await page.evaluate((index) => window.zuTesslo.values()[index], cut), before_);
    await closePage(page);
  });
});

describe('a patch', () => {
  test('SavedFromThePageRendersIdenticallyThroughTesslo', async () => {
    const page = await openPage();
    await page.click('#patch-init');
    await page.fill('#patch-name', 'Web Test Sound');
    await page.fill('#patch-category', 'Lead');
    await page.click('.choices button[data-parameter="Osc1Mode"][data-raw="1"]');
    await typeValue(page, 'Filter1Cut', '2400 Hz');
    await typeValue(page, 'Filter1Emph', '0.6');
    await typeValue(page, 'Osc2Mix', '-8 dB');
    await typeValue(page, 'Osc2Pitch', '+7 st');
    await page.locator('.control input[type="range"][data-parameter="Osc1Shape"]').fill('9000');
    const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#patch-save')]);
    assert.equal(saved.suggestedFilename(), 'web-test-sound.json');
    const patchPath = join(out, 'web-test-sound.json');
    await saved.saveAs(patchPath);
    const patch = JSON.parse(readFileSync(patchPath, 'utf8'));
    assert.equal(patch.name, 'Web Test Sound');
    assert.equal(patch.parameters.Filter1Cut, '2400 Hz');

    // The page's song editor renders the song with the patch; so does tesslo.
    const [rendered] = await Promise.all([
      page.waitForEvent('download'),
      page.click('#song-render').then(() => page.waitForSelector('#song-download:not([hidden])'))
        .then(() => page.click('#song-download')),
    ]);
    const wavPath = join(out, 'song-with-web-test-sound.wav');
    await rendered.saveAs(wavPath);
    await page.screenshot({ path: join(out, 'song-rendered.png'), fullPage: true });
    const fromPage = readWav(readFileSync(wavPath)).samples;
    const songText = await page.inputValue('#song-text');
    const fromTesslo = await renderTesslo(songText, ['--patch', patchPath]);
    const result = compareSamples(fromPage, fromTesslo);
    assert.equal(result.length, result.expectedLength);
    assert.ok(result.peak > 0.01, `tesslo's render peaks at ${result.peak}`);
    assert.equal(result.maxDifference, 0, `sample ${result.at} differs`);
    // Without the patch the song's own values play, and the sound differs.
    const plain = await renderTesslo(songText);
    assert.notEqual(compareSamples(fromPage, plain).maxDifference, 0);
    await closePage(page);
  });

  test('FromTheFactoryBankLoadsItsValuesAndPlays', async () => {
    const page = await openPage();
    await page.selectOption('#bank', { label: 'Warm Saw Bass' });
    assert.equal(await page.inputValue('#patch-name'), 'Warm Saw Bass');
    const file = JSON.parse(readFileSync(join(patchesDir, 'warm-saw-bass.json'), 'utf8'));
    const cut = file.parameters.Filter1Cut;
    assert.equal(await fieldText(page, 'Filter1Cut'), typeof cut === 'string' ? cut : engine().written(parameterIndex('Filter1Cut'), cut));
    // Offline, the note is tesslo's with the same file.
    const browserRender = await renderPageNote(page, { ticks: 400 });
    const tesslo = await renderTesslo(oneNoteSong(400, 300), ['--tail', '0', '--patch', join(patchesDir, 'warm-saw-bass.json')]);
    const result = compareSamples(browserRender, tesslo);
    assert.ok(result.peak > 0.01 && result.maxDifference === 0, JSON.stringify(result));
    // Live, it sounds.
    await page.click('#start');
    await page.waitForSelector('body[data-state="playing"]');
    await page.keyboard.down('q');
    assert.ok(await liveLevel(page) > 0.01);
    await page.screenshot({ path: join(out, 'factory-patch.png'), fullPage: true });
    await page.keyboard.up('q');
    await closePage(page);
  });

  test('AFileThatDoesNotReadSaysWhereAndKeepsTheSound', async () => {
    const page = await openPage();
    const before_ = await page.evaluate(() => Array.from(window.zuTesslo.values()));
    await page.setInputFiles('#patch-file', {
      name: 'broken.json', mimeType: 'application/json',
      buffer: Buffer.from('{\n  "parameters": {\n    "Filter1Cut": "20000 Hz"\n  }\n}\n'),
    });
    await page.waitForSelector('#patch-problem:not([hidden])');
    assert.match(await page.textContent('#patch-problem'), /^broken\.json:3:5: Filter1Cut takes/);
    assert.deepEqual(await page.evaluate(() => Array.from(window.zuTesslo.values())), before_);
    await closePage(page);
  });
});

describe('the song editor', () => {
  test('PlaysTheSongLiveAndStops', async () => {
    const page = await openPage();
    await page.click('#song-play');
    await page.waitForSelector('body[data-state="playing"]');
    await page.waitForFunction(() => document.getElementById('song-status').textContent.startsWith('Playing the song'));
    assert.ok(await liveLevel(page) > 0.01, 'the song sounds');
    await page.click('#song-stop');
    assert.equal(await page.textContent('#song-status'), 'Stopped.');
    await closePage(page);
  });

  test('ShowsEveryMistakeWithItsPlace', async () => {
    const page = await openPage();
    await page.fill('#song-text', 'tempo 120\nticks-per-beat 4\ntracks 1\npattern a\nC-4 v200\nH-4\nend\nsequence a\n');
    await page.click('#song-render');
    await page.waitForSelector('#song-problems:not([hidden])');
    const problems = (await page.textContent('#song-problems')).split('\n');
    assert.equal(problems[0], "song:5:5: expected a velocity v0..v128, found 'v200'");
    assert.match(problems[1], /^song:6:1: /);
    await page.screenshot({ path: join(out, 'song-problems.png'), fullPage: true });
    await closePage(page);
  });
});
