// The web page's benchmark: at 200,000 entries, the time the page takes to
// dump a binary (textdump), to check, pack and condense its script
// (textcheck, textpack, shrinkwell), and to check a script of 200,000 lines
// of which every tenth holds a character the game lacks (20,000 errors,
// shown a few at a time), from the file chosen to the last download
// offered (or, for the script with errors, to its report), beside the
// native programs' time on the same files. Each is the best of three runs;
// the page's should be within 3 times the native one. Then the translating
// section at 100,000 entries: opening the game file, from the click on
// "Open" to the list shown (at most 2 s), beside the native textdump of that
// file, and a keystroke's check in an entry, from the key's input to the
// entry's problems and text box shown (at most 16 ms, the slowest of 60
// keystrokes), beside the native textcheck of the whole script; then what
// a keystroke at a typist's pace costs the page in all, the work kept in
// the browser included (the median at most 16 ms; the busiest is shown
// beside it: in a trace, it is where the garbage collector makes a full
// pass over the entries), and the longest that the page is busy at once while the
// whole file is checked after a pause.
//
// usage: node bench/web.mjs PAGE NATIVE_BUILD WORK
// (WEB_TEST_NODE_MODULES names the folder that holds playwright-core)
import { spawnSync } from 'child_process';
import fs from 'fs';
import { createRequire } from 'module';
import path from 'path';

const [pagePath, native, work] = process.argv.slice(2);
const require = createRequire(path.join(process.env.WEB_TEST_NODE_MODULES, 'index.js'));
const { chromium } = require('playwright-core');
const kEntries = 200000;
const kRuns = 3;

fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
spawnSync(path.join(native, 'make_corpus'), [String(kEntries), work]);
for (const tool of ['textdump', 'textpack', 'textcheck', 'shrinkwell']) fs.copyFileSync(path.join(native, tool), path.join(work, tool));
const runNative = (tool, args) => {
  const ran = spawnSync('./' + tool, args, { cwd: work, input: '', maxBuffer: 1 << 28 });
  if (ran.status !== 0 && tool !== 'textcheck') throw new Error(`${tool} ${args.join(' ')}: exit status ${ran.status}`);
};
runNative('textpack', ['-q', 'script.txt']);
fs.renameSync(path.join(work, 'script.bin'), path.join(work, 'corpus.bin'));
// The script with errors: a character that neither language file lists
// (the corpus's glyphs are three-byte characters from U+3000 up, U+00E9 is none).
{
  const lines = ['\uFEFF'];
  for (let i = 0; i < kEntries; i++)
    lines.push(`${i.toString(16).toUpperCase().padStart(4, '0')}\tLine ${i} of the script${i % 10 === 9 ? ' caf\u00e9' : ''}\r\n`);
  fs.writeFileSync(path.join(work, 'errors.txt'), lines.join(''));
}

function best(measure) {
  let least = Infinity;
  for (let i = 0; i < kRuns; i++) {
    const start = performance.now();
    measure();
    least = Math.min(least, performance.now() - start);
  }
  return least;
}
const nativeDump = best(() => runNative('textdump', ['-q', 'corpus.bin']));
const nativePack = best(() => {
  runNative('textcheck', ['-q', 'script.txt']);
  runNative('textpack', ['-q', 'script.txt']);
  runNative('shrinkwell', ['script.bin']);
});
const nativeErrors = best(() => runNative('textcheck', ['errors.txt']));

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
const page = await browser.newPage();
await page.goto('file://' + pagePath);
await page.setInputFiles('#base-file', path.join(work, 'japanese.txt'));
await page.waitForFunction(() => /japanese.txt kept/.test(document.getElementById('languages-status').textContent));
await page.setInputFiles('#large-file', path.join(work, 'japaneselarge.txt'));
await page.waitForFunction(() => /japaneselarge.txt kept/.test(document.getElementById('languages-status').textContent));

// Measured in the page: from the input's change event, which the person's
// choice of a file sends, to the section's result being done, with every
// download link in place.
async function pageTime(input, file, section, offered = true) {
  let least = Infinity;
  for (let i = 0; i < kRuns; i++) {
    await page.evaluate(({ input, section }) => {
      const result = document.getElementById(section);
      result.dataset.state = '';
      window.benchTimes = {};
      document.addEventListener('change', (event) => {
        if (event.target.matches(input)) window.benchTimes.start = performance.now();
      }, { capture: true, once: true });
      new MutationObserver((changes, observer) => {
        if (result.dataset.state !== 'done') return;
        window.benchTimes.end = performance.now();
        observer.disconnect();
      }).observe(result, { attributes: true });
    }, { input, section });
    await page.setInputFiles(input, file);
    await page.waitForFunction((id) => document.getElementById(id).dataset.state === 'done', section, { timeout: 120000 });
    const times = await page.evaluate(() => window.benchTimes);
    least = Math.min(least, times.end - times.start);
    if (offered && (await page.locator(`#${section} a.download`).count()) === 0) throw new Error(`${section}: no file offered`);
    if (!offered && (await page.locator(`#${section} .diagnostic`).count()) === 0) throw new Error(`${section}: no diagnostic shown`);
  }
  return least;
}
const pageDump = await pageTime('#dump-file', path.join(work, 'corpus.bin'), 'dump-result');
const pagePack = await pageTime('#pack-file', path.join(work, 'script.txt'), 'pack-result');
const pageErrors = await pageTime('#pack-file', path.join(work, 'errors.txt'), 'pack-result', false);

// The translating section at 100,000 entries (the corpus's language files
// are those of every size).
const kTranslated = 100000;
const translating = path.join(work, 'translate');
fs.mkdirSync(translating);
spawnSync(path.join(native, 'make_corpus'), [String(kTranslated), translating]);
for (const tool of ['textpack', 'textdump', 'textcheck']) fs.copyFileSync(path.join(native, tool), path.join(translating, tool));
const runIn = (folder, tool, args) => spawnSync('./' + tool, args, { cwd: folder, input: '', maxBuffer: 1 << 28 });
runIn(translating, 'textpack', ['-q', 'script.txt']);
fs.renameSync(path.join(translating, 'script.bin'), path.join(translating, 'game.bin'));
const nativeOpen = best(() => runIn(translating, 'textdump', ['-q', 'game.bin']));
const nativeCheck = best(() => runIn(translating, 'textcheck', ['-q', '--max-columns=30', 'script.txt']));
await page.fill('#box-columns', '30');
await page.press('#box-columns', 'Tab');
await page.setInputFiles('#translate-file', path.join(translating, 'game.bin'));
let pageOpen = Infinity;
for (let i = 0; i < kRuns; i++) {
  const took = await page.evaluate(() => new Promise((resolve) => {
    const result = document.getElementById('translate-result');
    result.dataset.state = '';
    let start = 0;
    new MutationObserver((changes, observer) => {
      if (result.dataset.state !== 'done') return;
      observer.disconnect();
      resolve(performance.now() - start);
    }).observe(result, { attributes: true });
    start = performance.now();
    document.getElementById('translate-open').click();
  }));
  const shown = await page.textContent('#translate-shown');
  if (!shown.startsWith(`All ${kTranslated.toLocaleString('en')} entries.`)) throw new Error(`the list shows: ${shown}`);
  pageOpen = Math.min(pageOpen, took);
}
// The keystrokes: from the input's start (a listener on the document that
// the event reaches first) to its end (one that it reaches last), in the
// middle of the file, every state of the file known.
await page.waitForFunction(() => !/Checking|Laying/.test(document.getElementById('translate-shown').textContent), null, { timeout: 120000 });
await page.fill('#translate-goto', (kTranslated / 2).toString(16).toUpperCase());
await page.press('#translate-goto', 'Enter');
await page.keyboard.press('Enter');
await page.evaluate(() => {
  window.keystrokes = [];
  let start = 0;
  document.addEventListener('beforeinput', () => { start = performance.now(); }, { capture: true });
  document.addEventListener('beforeinput', () => window.keystrokes.push(performance.now() - start));
});
await page.keyboard.type('A translation typed into the middle of the file, key by key.');
const keystrokes = (await page.evaluate(() => window.keystrokes)).sort((a, b) => a - b);
if (keystrokes.length < 60) throw new Error(`${keystrokes.length} keystrokes measured`);
const slowestKey = keystrokes[keystrokes.length - 1];
const medianKey = keystrokes[Math.floor(keystrokes.length / 2)];
// What a keystroke costs the page's thread in all, keeping the work
// included: keys at a typist's pace, and a beat that the page's thread
// answers whenever it is free; a gap between two beats is time that the
// thread was busy, and the gaps from one key to the next are that key's.
// Then the longest gap while the whole file is checked after a pause.
await page.evaluate(() => {
  window.busy = { keys: [], since: 0, longest: 0 };
  let last = performance.now();
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const now = performance.now();
    if (now - last > 1) window.busy.since += now - last;
    window.busy.longest = Math.max(window.busy.longest, now - last);
    last = now;
    if (!window.busy.stop) channel.port2.postMessage(0);
  };
  channel.port2.postMessage(0);
  document.addEventListener('keydown', () => { window.busy.keys.push(window.busy.since); window.busy.since = 0; }, { capture: true });
});
await page.keyboard.type('Typed at the pace of a typist.', { delay: 150 });
await page.waitForTimeout(150);
await page.evaluate(() => { window.busy.keys.push(window.busy.since); window.busy.keys.shift(); window.busy.longest = 0; });
await page.waitForTimeout(4000);
const busy = await page.evaluate(() => { window.busy.stop = true; return window.busy; });
const keyCosts = busy.keys.sort((a, b) => a - b);
const medianKeyCost = keyCosts[Math.floor(keyCosts.length / 2)];
const costliestKey = keyCosts[keyCosts.length - 1];
await browser.close();

let slow = 0;
console.log(`web page at ${kEntries.toLocaleString('en')} entries, best of ${kRuns}:`);
for (const [what, inPage, natively] of [['dump', pageDump, nativeDump], ['check, pack and condense', pagePack, nativePack],
                                        ['check 20,000 errors', pageErrors, nativeErrors]]) {
  const ratio = inPage / natively;
  if (ratio > 3) slow++;
  console.log(`  ${what.padEnd(26)} page ${inPage.toFixed(0).padStart(5)} ms   native ${natively.toFixed(0).padStart(5)} ms   ${ratio.toFixed(2)} x${ratio > 3 ? '   (over 3 x)' : ''}`);
}
console.log(`translating at ${kTranslated.toLocaleString('en')} entries:`);
console.log(`  ${'open the game file'.padEnd(26)} page ${pageOpen.toFixed(0).padStart(5)} ms   native textdump ${nativeOpen.toFixed(0).padStart(5)} ms` +
            `${pageOpen > 2000 ? '   (over 2 s)' : ''}`);
console.log(`  ${'a keystroke\'s check'.padEnd(26)} page ${slowestKey.toFixed(1).padStart(5)} ms   native textcheck of the file ${nativeCheck.toFixed(0).padStart(5)} ms` +
            `   (the slowest of ${keystrokes.length} keystrokes; their median ${medianKey.toFixed(1)} ms)${slowestKey > 16 ? '   (over 16 ms)' : ''}`);
console.log(`  ${'a keystroke in all'.padEnd(26)} page ${medianKeyCost.toFixed(1).padStart(5)} ms   (the median of ${keyCosts.length} keystrokes at a typist's pace, ` +
            `the work kept included; the busiest ${costliestKey.toFixed(1)} ms)` +
            `${medianKeyCost > 16 ? '   (over 16 ms)' : ''}`);
console.log(`  ${'a pause in typing'.padEnd(26)} page ${busy.longest.toFixed(1).padStart(5)} ms   (the longest that the page's thread is busy at once ` +
            'while textcheck checks the whole file in the worker)');
if (pageOpen > 2000) slow++;
if (medianKeyCost > 16) slow++;
if (slowestKey > 16) slow++;
process.exit(slow === 0 ? 0 : 1);
