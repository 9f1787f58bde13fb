// The web page's test: Debian's Chromium, headless, opens the page from its
// folder; the test gives it the language files and the inputs as a user
// would, takes every file the page offers for download, and compares it
// with what the native program writes for the same input and options. It
// also checks that the page makes no network request, that it explains a
// wrong file and asks its own questions, that axe-core finds no serious
// accessibility fault on the desktop or a phone, and that a 1,000,000-entry
// binary dumps while the page goes on answering. A screenshot of each step goes to the work folder; the log
// names them.
//
// usage: node tests/web-test.mjs PAGE NATIVE_BUILD EXAMPLES WORK
// (WEB_TEST_NODE_MODULES names the folder that holds playwright-core)
import assert from 'assert/strict';
import { spawnSync } from 'child_process';
import crypto from 'crypto';
import fs from 'fs';
import { createRequire } from 'module';
import path from 'path';

const [pagePath, native, examples, work] = process.argv.slice(2);
const require = createRequire(path.join(process.env.WEB_TEST_NODE_MODULES, 'index.js'));
const { chromium } = require('playwright-core');

let failures = 0;
let step = 0;
const digest = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// Runs a native program in a folder of its own on copies of `inputs`
// ({name: path}); returns the files it left, by name.
function runNative(tool, args, inputs, env) {
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  fs.copyFileSync(path.join(native, tool), path.join(dir, tool));
  for (const [name, from] of Object.entries(inputs)) fs.copyFileSync(from, path.join(dir, name));
  const ran = spawnSync('./' + tool, args, { cwd: dir, input: '', timeout: 60000, maxBuffer: 1 << 28,
                                             env: { ...process.env, ...(env || {}) } });
  const files = {};
  for (const name of fs.readdirSync(dir)) {
    if (name === tool || name in inputs) continue;
    files[name] = fs.readFileSync(path.join(dir, name));
  }
  return { files, stdout: ran.stdout.toString(), stderr: ran.stderr.toString(), code: ran.status };
}

function check(what, ok, detail) {
  if (ok) {
    console.log(`ok   ${what}`);
  } else {
    failures++;
    console.log(`FAIL ${what}${detail ? ': ' + detail : ''}`);
  }
}

async function shot(page, name) {
  const file = path.join(work, `${String(++step).padStart(2, '0')}-${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  console.log(`     screenshot ${file}`);
}

// The files that the links in `section` offer, by their names.
async function downloads(page, section) {
  const files = {};
  const links = page.locator(`${section} a.download`);
  for (let i = 0; i < (await links.count()); i++) {
    const [download] = await Promise.all([page.waitForEvent('download'), links.nth(i).click()]);
    const file = path.join(work, 'download-' + download.suggestedFilename());
    await download.saveAs(file);
    files[download.suggestedFilename()] = fs.readFileSync(file);
  }
  return files;
}

// Waits until the section's work is done.
async function settle(page, section) {
  await page.waitForFunction((id) => document.getElementById(id).dataset.state === 'done', section, { timeout: 120000 });
}

// axe-core over the page as it stands: no serious or critical violation.
const axeSource = fs.readFileSync(path.join(process.env.WEB_TEST_NODE_MODULES, 'axe-core', 'axe.min.js'), 'utf8');
async function accessible(page, what) {
  const found = await page.evaluate(async (source) => {
    if (!window.axe) (0, eval)(source);
    const results = await window.axe.run(document, { resultTypes: ['violations'] });
    return results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id} (${v.nodes.length})`);
  }, axeSource);
  check(`axe-core: no serious or critical violation ${what}`, found.length === 0, found.join(', '));
}

async function setOptions(page, options) {
  for (const [id, on] of Object.entries(options)) await page.setChecked('#' + id, on);
}

const languages = { 'japanese.txt': path.join(examples, 'japanese.txt'), 'japaneselarge.txt': path.join(examples, 'japaneselarge.txt') };

// The benchmark's corpus of `entries` in work/FOLDER: its language files, its
// script, and the binary that the native textpack makes of it, FOLDER.bin.
function makeCorpus(entries, folder) {
  const dir = path.join(work, folder);
  fs.mkdirSync(dir);
  spawnSync(path.join(native, 'make_corpus'), [String(entries), dir]);
  const languageFiles = { 'japanese.txt': path.join(dir, 'japanese.txt'), 'japaneselarge.txt': path.join(dir, 'japaneselarge.txt') };
  const packed = runNative('textpack', ['-q', 'script.txt'], { ...languageFiles, 'script.txt': path.join(dir, 'script.txt') });
  fs.writeFileSync(path.join(dir, folder + '.bin'), packed.files['script.bin']);
  return { dir, languageFiles };
}

// The inputs: the sample, the benchmark's corpus at 20,000 entries, and a
// few damaged ones.
const { dir: corpus, languageFiles: corpusLanguages } = makeCorpus(20000, 'corpus');
const sample = fs.readFileSync(path.join(examples, 'sample.bin'));
const damaged = path.join(work, 'damaged');
fs.mkdirSync(damaged);
fs.writeFileSync(path.join(damaged, 'short.bin'), sample.subarray(0, 3));
fs.writeFileSync(path.join(damaged, 'empty.bin'), Buffer.alloc(0));
fs.writeFileSync(path.join(damaged, 'truncated.bin'), sample.subarray(0, Math.floor(sample.length / 2)));
const pastEnd = Buffer.from(sample);
pastEnd.writeUInt32BE(0x7FFFFFF0, 4);
fs.writeFileSync(path.join(damaged, 'pastend.bin'), pastEnd);
fs.writeFileSync(path.join(damaged, 'nobom.txt'), '0000\tHello\r\n0001\tWorld\r\n');
fs.writeFileSync(path.join(damaged, 'problems.txt'), '\uFEFF0000\tBad \\q escape\r\n0001\tUnknown \u9999 glyph\r\n');
fs.writeFileSync(path.join(damaged, 'longline.txt'), '\uFEFF0000\t' + 'A long line of text. '.repeat(6) + 'Bad \\q escape\r\n');

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1100, height: 900 } });
const page = await context.newPage();
const requests = [];
page.on('request', (request) => requests.push(request.url()));
page.on('pageerror', (error) => check('no error in the page', false, error.message));
// Listening for file choosers before the page opens: the browser intercepts
// them only once told to, and told at the key press itself it may be late.
const choosers = [];
page.on('filechooser', (chooser) => choosers.push(chooser));
await page.goto('file://' + pagePath);
await shot(page, 'opened');
await accessible(page, 'on opening');

// Plain words first: each option is told in words, its letter after them,
// and the programs' console is folded away.
{
  const labels = await page.locator('label.check').evaluateAll((all) => all.map((label) => {
    const code = label.querySelector('code');
    return { text: label.textContent.trim(), code: code ? code.textContent : null };
  }));
  check('each option is told in words, its letter after them',
        labels.length > 0 && labels.every((l) => l.code === null || (l.text.endsWith(`(${l.code})`) && l.text.length > 10)),
        JSON.stringify(labels));
  check('the console is folded under a details control',
        await page.evaluate(() => { const d = document.getElementById('console-details'); return d.tagName === 'DETAILS' && !d.open && d.contains(document.getElementById('console')); }));
}

// The keyboard reaches the drop zones: Tab to the first, Enter opens the
// file chooser.
await page.focus('#forget');
await page.keyboard.press('Tab');
check('Tab leads from the language files to the binary drop zone',
      await page.evaluate(() => document.activeElement.id === 'dump-drop'));
await page.keyboard.press('Enter');
for (let waited = 0; choosers.length === 0 && waited < 5000; waited += 50) await page.waitForTimeout(50);
check('Enter on a drop zone opens the file chooser', choosers.length === 1);

// A language file without a byte order mark is refused, with the reason.
await page.setInputFiles('#base-file', path.join(damaged, 'nobom.txt'));
await page.waitForFunction(() => /byte order mark/.test(document.getElementById('languages-status').textContent));
check('a language file without a byte order mark is refused', true);
await shot(page, 'language-refused');

async function giveLanguages(files) {
  await page.setInputFiles('#base-file', files['japanese.txt']);
  await page.setInputFiles('#large-file', files['japaneselarge.txt']);
  await page.waitForFunction(() => /kept/.test(document.getElementById('languages-status').textContent));
}

// One text binary through textdump, in the page and natively.
async function dumpCase(what, file, options, languageFiles) {
  await setOptions(page, { 'dump-n': options.includes('-N'), 'dump-f': options.includes('-F') });
  await page.setInputFiles('#dump-file', file);
  await settle(page, 'dump-result');
  const got = await downloads(page, '#dump-result');
  const name = path.basename(file);
  const expected = runNative('textdump', [...options, name], { ...languageFiles, [name]: file });
  const stem = name.replace(/\.[^.]*$/, '');
  check(`textdump ${options.join(' ')} ${what}: the script`,
        got[stem + '.txt'] && expected.files[stem + '.txt'] && digest(got[stem + '.txt']) === digest(expected.files[stem + '.txt']));
  const shown = await page.locator('#dump-result .message.bad').allTextContents();
  const errorLines = expected.stderr.split('\n').filter((line) => line.trim());
  check(`textdump ${options.join(' ')} ${what}: the error lines`, JSON.stringify(shown) === JSON.stringify(errorLines),
        JSON.stringify(shown) + ' / ' + JSON.stringify(errorLines));
}

// One script through textcheck, textpack and shrinkwell, in the page and natively.
// With `answered`, the page asks whether to pack a script without a byte
// order mark, and the answer is yes: it packs as textpack -Q does.
async function packCase(what, file, options, languageFiles, answered) {
  await setOptions(page, { 'pack-n': options.includes('-N'), 'pack-q': options.includes('-Q') });
  await page.setInputFiles('#pack-file', file);
  if (answered) {
    await page.waitForSelector('#pack-result .question');
    await page.click('#pack-result .question .yes');
    options = [...options, '-Q'];
  }
  await settle(page, 'pack-result');
  const got = await downloads(page, '#pack-result');
  const name = path.basename(file);
  const stem = name.replace(/\.[^.]*$/, '');
  const inputs = { ...languageFiles, [name]: file };
  const packed = runNative('textpack', [...options, name], inputs);
  const report = runNative('textcheck', [...(options.includes('-N') ? ['-n'] : []), name], inputs);
  check(`textpack ${options.join(' ')} ${what}: the binary`,
        got[stem + '.bin'] && packed.files[stem + '.bin'] && digest(got[stem + '.bin']) === digest(packed.files[stem + '.bin']));
  if (packed.files[stem + '.bin']) {
    fs.writeFileSync(path.join(work, stem + '.bin'), packed.files[stem + '.bin']);
    const slim = runNative('shrinkwell', [stem + '.bin'], { [stem + '.bin']: path.join(work, stem + '.bin') });
    const expected = slim.files[stem + '_slim.bin'];
    check(`shrinkwell ${what}: the condensed binary`,
          (!expected && !got[stem + '_slim.bin']) || (expected && got[stem + '_slim.bin'] && digest(expected) === digest(got[stem + '_slim.bin'])));
    // Which file goes back into the game; none, where textcheck finds errors.
    const which = await page.locator('#pack-result .which-file').allTextContents();
    const told = report.code === 0 ? `The file to put back into the game: ${stem}${expected ? '_slim' : ''}.bin`
                                   : 'textcheck found errors in the script';
    check(`${what}: the page says which file goes back into the game`, which.length === 1 && which[0].startsWith(told),
          which[0]);
  }
  const summary = report.stdout.split('\n').find((line) => line.startsWith(name + ': ') && / entries, /.test(line));
  const shown = await page.locator('#pack-result .message').allTextContents();
  check(`textcheck ${what}: the summary`, summary !== undefined && shown.includes(summary), summary);
  const diagnostics = report.stdout.split('\n').filter((line) => /^[^:]+:\d+:\d+: /.test(line)).length;
  check(`textcheck ${what}: each diagnostic shown with its line`,
        (await page.locator('#pack-result .diagnostic').count()) === diagnostics);
  // The mark stands under the column's character.
  for (const diagnostic of await page.locator('#pack-result .diagnostic pre').all()) {
    const aligned = await diagnostic.evaluate((pre) => {
      const mark = document.createRange();
      mark.setStart(pre.lastChild, 0);
      mark.setEnd(pre.lastChild, 1);
      const before = pre.querySelector('.before-column').textContent;
      const line = document.createRange();
      line.setStart(pre.firstChild, before.length);
      line.setEnd(pre.firstChild, before.length + 1);
      return Math.abs(mark.getBoundingClientRect().left - line.getBoundingClientRect().left) < 1;
    });
    check(`textcheck ${what}: the mark under its column`, aligned);
  }
}

await giveLanguages(languages);
await shot(page, 'languages');
await dumpCase('the sample', path.join(examples, 'sample.bin'), [], languages);
await shot(page, 'sample-dumped');
await dumpCase('the sample', path.join(examples, 'sample.bin'), ['-N'], languages);
await dumpCase('the sample', path.join(examples, 'sample.bin'), ['-F'], languages);
for (const name of ['truncated.bin', 'pastend.bin'])
  await dumpCase(name, path.join(damaged, name), [], languages);
// A file too short for an offset table holds no entries: told, not dumped.
for (const name of ['short.bin', 'empty.bin']) {
  await page.setInputFiles('#dump-file', path.join(damaged, name));
  await settle(page, 'dump-result');
  check(`${name} is told to hold no entries`,
        (await page.locator('#dump-result a.download').count()) === 0 &&
        /holds no entries/.test(await page.locator('#dump-result').textContent()));
}
await shot(page, 'damaged-dumped');

// A script given as a binary is explained, not dumped.
await page.setInputFiles('#dump-file', path.join(examples, 'sample_dump.txt'));
await settle(page, 'dump-result');
await page.waitForFunction(() => /looks like a script/.test(document.getElementById('dump-result').textContent));
check('a script given as a binary is explained', true);
await shot(page, 'script-as-binary');

await packCase('the sample', path.join(examples, 'sample_dump.txt'), [], languages);
await shot(page, 'sample-packed');
await packCase('the quest', path.join(examples, 'quest.txt'), [], languages);

// A packed file over its budget: textcheck's error line is shown.
await page.fill('#budget', '100');
await page.setInputFiles('#pack-file', path.join(examples, 'sample_dump.txt'));
await settle(page, 'pack-result');
const budgetLine = runNative('textcheck', ['--budget=100', 'sample_dump.txt'],
                             { ...languages, 'sample_dump.txt': path.join(examples, 'sample_dump.txt') })
  .stdout.split('\n').find((line) => / over the budget /.test(line));
check('a packed file over the budget is reported',
      budgetLine !== undefined && (await page.locator('#pack-result .message.bad').allTextContents()).includes(budgetLine), budgetLine);
await shot(page, 'budget');
await page.fill('#budget', '');

// With the game's original binary: the report names it as it was given.
await page.setInputFiles('#original-file', path.join(examples, 'sample.bin'));
await page.setInputFiles('#pack-file', path.join(examples, 'sample_dump.txt'));
await settle(page, 'pack-result');
{
  const against = (await page.locator('#pack-result .message').allTextContents()).find((t) => / against /.test(t));
  check('the original is named as it was given', against !== undefined && against.includes(' against sample.bin ('), against);
}
await page.setInputFiles('#original-file', []);

// A binary given as a script is explained, not packed; so is a budget that
// is not a whole number.
await page.setInputFiles('#pack-file', path.join(examples, 'sample.bin'));
await settle(page, 'pack-result');
check('a binary given as a script is explained',
      (await page.locator('#pack-result a.download').count()) === 0 &&
      /looks like a game text file/.test(await page.locator('#pack-result').textContent()));
await page.fill('#budget', '1.5');
await page.setInputFiles('#pack-file', path.join(examples, 'sample_dump.txt'));
await settle(page, 'pack-result');
check('a budget that is not a whole number is explained',
      (await page.locator('#pack-result a.download').count()) === 0 &&
      /must be a whole number of bytes/.test(await page.locator('#pack-result').textContent()));
await page.fill('#budget', '');

// Wrapped first: the page offers the script that the native textwrap
// writes, and the binary that textpack makes of it.
await page.fill('#wrap-columns', '24');
await page.setInputFiles('#pack-file', path.join(examples, 'quest.txt'));
await settle(page, 'pack-result');
{
  const got = await downloads(page, '#pack-result');
  const wrapped = runNative('textwrap', ['-w', '24', '-o', 'wrapped.txt', 'quest.txt'], { 'quest.txt': path.join(examples, 'quest.txt') });
  check('textwrap -w 24: the wrapped script', got['quest_wrapped.txt'] && wrapped.files['wrapped.txt'] &&
        digest(got['quest_wrapped.txt']) === digest(wrapped.files['wrapped.txt']));
  fs.writeFileSync(path.join(work, 'quest-wrapped.txt'), wrapped.files['wrapped.txt']);
  const packed = runNative('textpack', ['-q', 'quest.txt'], { ...languages, 'quest.txt': path.join(work, 'quest-wrapped.txt') });
  check('textwrap -w 24: the binary of the wrapped script', got['quest.bin'] && packed.files['quest.bin'] &&
        digest(got['quest.bin']) === digest(packed.files['quest.bin']));
}
await shot(page, 'wrapped');
await page.fill('#wrap-columns', '');

// A file dropped on the page, as from a file manager.
await page.evaluate(async (base64) => {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const transfer = new DataTransfer();
  transfer.items.add(new File([bytes], 'dropped.bin'));
  document.getElementById('dump-drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
}, sample.toString('base64'));
await settle(page, 'dump-result');
const dropped = await downloads(page, '#dump-result');
const droppedExpected = runNative('textdump', ['sample.bin'], { ...languages, 'sample.bin': path.join(examples, 'sample.bin') });
check('a dropped binary gives the same script', dropped['dropped.txt'] && digest(dropped['dropped.txt']) === digest(droppedExpected.files['sample.txt']));
await packCase('a script with problems', path.join(damaged, 'problems.txt'), [], languages);
await shot(page, 'problems');
await packCase('a script without a byte order mark, with Q', path.join(damaged, 'nobom.txt'), ['-Q'], languages);
// Without Q the page asks textpack's question itself: yes packs as Q does,
// no packs nothing, offers nothing and says why.
await packCase('a script without a byte order mark, answered yes', path.join(damaged, 'nobom.txt'), [], languages, true);
await page.setInputFiles('#pack-file', path.join(damaged, 'nobom.txt'));
await page.waitForSelector('#pack-result .question');
check('the question has the keyboard\'s focus', await page.evaluate(() => document.activeElement.classList.contains('yes')));
await shot(page, 'question');
await accessible(page, 'while the page asks a question');
await page.click('#pack-result .question .no');
await settle(page, 'pack-result');
check('a script without a byte order mark, answered no: no file is offered',
      (await page.locator('#pack-result a.download').count()) === 0);
check('a script without a byte order mark, answered no: the page says why',
      (await page.locator('#pack-result .message.bad').allTextContents()).some((t) => /Not packed/.test(t) && /UTF-8 with BOM/.test(t)));
// A script saved as UTF-16 (Notepad's "Unicode"): textcheck's one error
// says what the file is; no question is asked and no file offered.
fs.writeFileSync(path.join(damaged, 'unicode.txt'), Buffer.from('\ufeff0000\tHello\r\n0001\tWorld\r\n', 'utf16le'));
await setOptions(page, { 'pack-n': false, 'pack-q': false });
await page.setInputFiles('#pack-file', path.join(damaged, 'unicode.txt'));
await settle(page, 'pack-result');
check('a UTF-16 script: no question and no file',
      (await page.locator('#pack-result .question').count()) === 0 &&
      (await page.locator('#pack-result a.download').count()) === 0);
check('a UTF-16 script: the page says what the file is and how to save it',
      /saved as UTF-16.*"UTF-8 with BOM"/.test(await page.locator('#pack-result').textContent()));
check('no question of the programs reaches the console',
      !/Type 'Y'|\?\s*$/m.test(await page.locator('#console').textContent()));

// PO files: a template of a script, and of a binary through its script; the
// date in the page's template is given to the native textpo, so that the
// bytes can match.
function templateDate(bytes) {
  const match = /POT-Creation-Date: (\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d)\+0000/.exec(bytes.toString());
  return match ? String(Date.UTC(+match[1], +match[2] - 1, +match[3], +match[4], +match[5]) / 1000) : '0';
}

async function templateCase(what, file, script) {
  await page.setInputFiles('#po-template-file', file);
  await settle(page, 'po-template-result');
  const got = await downloads(page, '#po-template-result');
  const stem = path.basename(file).replace(/\.[^.]*$/, '');
  const template = got[stem + '.pot'];
  const expected = runNative('textpo', ['extract', '-o', stem + '.pot', stem + '.txt'],
                             { ...languages, [stem + '.txt']: script },
                             { SOURCE_DATE_EPOCH: template ? templateDate(template) : '0' });
  check(`textpo extract ${what}: the template`, template && expected.files[stem + '.pot'] &&
        digest(template) === digest(expected.files[stem + '.pot']));
  return expected.files[stem + '.pot'];
}

const sampleTemplate = await templateCase('of a script', path.join(examples, 'sample_dump.txt'), path.join(examples, 'sample_dump.txt'));
{
  const dumped = runNative('textdump', ['sample.bin'], { ...languages, 'sample.bin': path.join(examples, 'sample.bin') });
  fs.writeFileSync(path.join(work, 'sample-dumped.txt'), dumped.files['sample.txt']);
  await templateCase('of a binary', path.join(examples, 'sample.bin'), path.join(work, 'sample-dumped.txt'));
}
await page.setInputFiles('#po-template-file', path.join(damaged, 'truncated.bin'));
await settle(page, 'po-template-result');
check('a damaged binary gives no template, and the page says why',
      (await page.locator('#po-template-result a.download').count()) === 0 &&
      /no template/.test(await page.locator('#po-template-result').textContent()));

// A translated catalogue: two messages of every three translated.
const translatedPo = path.join(work, 'translated.po');
{
  let n = 0;
  const blocks = sampleTemplate.toString().split('\n\n').map((block, i) =>
    i > 0 && n++ % 3 !== 2 ? block.replace(/msgstr ""$/, `msgstr "Translated entry ${n}: caf\u00e9"`) : block);
  fs.writeFileSync(translatedPo, blocks.join('\n\n'));
}

async function applyCase(what, po, options) {
  await setOptions(page, { 'po-n': false, 'po-empty': options.includes('--untranslated=empty') });
  await page.setInputFiles('#po-file', po);
  await page.setInputFiles('#po-script-file', path.join(examples, 'sample_dump.txt'));
  await page.click('#po-apply');
  await settle(page, 'po-apply-result');
  const got = await downloads(page, '#po-apply-result');
  const applied = runNative('textpo', ['apply', ...options, '-o', 'translated.txt', 'translated.po', 'sample_dump.txt'],
                            { ...languages, 'translated.po': po, 'sample_dump.txt': path.join(examples, 'sample_dump.txt') });
  const script = applied.files['translated.txt'];
  check(`textpo apply ${options.join(' ')} ${what}: the translated script`,
        script && got['sample_dump_translated.txt'] && digest(script) === digest(got['sample_dump_translated.txt']));
  if (!script) return;
  fs.writeFileSync(path.join(work, 'applied.txt'), script);
  const packed = runNative('textpack', ['sample_dump.txt'], { ...languages, 'sample_dump.txt': path.join(work, 'applied.txt') });
  check(`textpo apply ${options.join(' ')} ${what}: the binary`, got['sample_dump.bin'] && packed.files['sample_dump.bin'] &&
        digest(got['sample_dump.bin']) === digest(packed.files['sample_dump.bin']));
}

await applyCase('a translated catalogue', translatedPo, []);
await shot(page, 'po-applied');
await applyCase('a translated catalogue', translatedPo, ['--untranslated=empty']);
await page.setInputFiles('#po-file', path.join(damaged, 'problems.txt'));
await page.click('#po-apply');
await settle(page, 'po-apply-result');
check('a file that is not a PO catalogue gives no translated script, and the page says why',
      (await page.locator('#po-apply-result a.download').count()) === 0 &&
      /could not apply the translations/.test(await page.locator('#po-apply-result').textContent()));
await accessible(page, 'with every section\'s results shown');

await giveLanguages(corpusLanguages);
await dumpCase('the corpus of 20,000 entries', path.join(corpus, 'corpus.bin'), [], corpusLanguages);
await packCase('the corpus of 20,000 entries', path.join(corpus, 'script.txt'), [], corpusLanguages);
await shot(page, 'corpus');

// A binary of 1,000,000 entries: the page answers a click while it dumps.
const { dir: large, languageFiles: largeLanguages } = makeCorpus(1000000, 'large');
await giveLanguages(largeLanguages);
await setOptions(page, { 'dump-n': false, 'dump-f': false });
await page.evaluate(() => {
  window.longestPause = 0;
  let last = performance.now();
  window.heartbeat = setInterval(() => {
    const now = performance.now();
    window.longestPause = Math.max(window.longestPause, now - last);
    last = now;
  }, 20);
});
await page.setInputFiles('#dump-file', path.join(large, 'large.bin'));
await page.waitForFunction(() => !document.getElementById('progress').hidden);
const before = await page.isChecked('#dump-n');
const clicked = Date.now();
await page.click('#dump-n', { timeout: 2000 });
const answered = Date.now() - clicked;
check('the page answers a click while it dumps 1,000,000 entries', (await page.isChecked('#dump-n')) !== before && answered < 1000,
      `${answered} ms`);
await page.click('#dump-n');
await settle(page, 'dump-result');
const longestPause = await page.evaluate(() => { clearInterval(window.heartbeat); return window.longestPause; });
check('the page never stops for more than 100 ms while it dumps 1,000,000 entries', longestPause < 100, `${Math.round(longestPause)} ms`);
const largeGot = await downloads(page, '#dump-result');
const largeExpected = runNative('textdump', ['large.bin'], { ...largeLanguages, 'large.bin': path.join(large, 'large.bin') });
check('textdump of 1,000,000 entries: the script',
      largeGot['large.txt'] && digest(largeGot['large.txt']) === digest(largeExpected.files['large.txt']));
await shot(page, 'large-dumped');

// The phone's width: each check box beside its words, a quoted line that
// scrolls by keyboard with its mark in view, and no serious fault.
await page.setViewportSize({ width: 390, height: 844 });
await giveLanguages(languages);
await setOptions(page, { 'pack-n': false, 'pack-q': false });
await page.setInputFiles('#pack-file', path.join(damaged, 'longline.txt'));
await settle(page, 'pack-result');
await shot(page, 'phone');
{
  const beside = await page.locator('label.check').evaluateAll((all) => all.map((label) => {
    const box = label.querySelector('input').getBoundingClientRect();
    const words = label.querySelector('span').getClientRects()[0];
    return box.right <= words.left && box.bottom > words.top && box.top < words.bottom;
  }));
  check('on a phone, each check box keeps its words beside it', beside.length > 0 && beside.every(Boolean), JSON.stringify(beside));
  const line = page.locator('#pack-result .diagnostic pre').first();
  const inView = await line.evaluate((pre) => {
    const mark = pre.querySelector('.mark').getBoundingClientRect(), box = pre.getBoundingClientRect();
    return pre.scrollWidth > pre.clientWidth && mark.left >= box.left && mark.right <= box.right;
  });
  check('on a phone, a long quoted line starts scrolled to its mark', inView);
  await line.focus();
  const scrolled = await line.evaluate((pre) => pre.scrollLeft);
  for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowLeft');
  await page.waitForTimeout(500);  // the scroll may be animated
  const after = await line.evaluate((pre) => pre.scrollLeft);
  check('on a phone, a quoted line scrolls by keyboard', after < scrolled, `${scrolled} -> ${after}`);
}
await accessible(page, 'on a phone');
check('the console shows no control character',
      !/[\x00-\x08\x0B-\x1F\x7F]/.test(await page.locator('#console').textContent()));

const network = requests.filter((url) => !url.startsWith('file:') && !url.startsWith('blob:'));
check('the page makes no network request', network.length === 0, JSON.stringify(network));
await browser.close();
console.log(failures === 0 ? 'web-test: all passed' : `web-test: ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
