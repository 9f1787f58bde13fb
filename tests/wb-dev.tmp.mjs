// The web page's test: Debian's Chromium, headless, opens the page from its
// folder; the test gives it the language files and the inputs as a user
// would, takes every file the page offers for download, and compares it
// with what the native program writes for the same input and options. It
// also checks that the page makes no network request; that it tells a file
// of the wrong kind for what it is, in words, and offers nothing made of it;
// that it offers a game file only from a clean check, and says under which
// name it goes into the game; that it asks its own questions; that its
// verdicts (web/verdicts.js) agree with what the native programs do with the
// same bytes; that axe-core finds no serious accessibility fault on the
// desktop or a phone; and that the page goes on answering while it dumps a
// 1,000,000-entry binary and while it checks a script of 200,000 lines with
// 20,000 errors. In the translating section (5) it translates entries of a
// generated game file from the keyboard and holds each entry's problems
// against textcheck's for its line, and the files it saves against the
// native programs' (see there). A screenshot of each step goes to the work
// folder; the log names them.
//
// usage: node tests/web-test.mjs PAGE NATIVE_BUILD EXAMPLES WORK
// (WEB_TEST_NODE_MODULES names the folder that holds playwright-core)
import assert from 'assert/strict';
import { spawnSync } from 'child_process';
import crypto from 'crypto';
import fs from 'fs';
import { createRequire } from 'module';
import path from 'path';
import { fileURLToPath } from 'url';

const [pagePath, native, examples, work] = process.argv.slice(2);
const require = createRequire(path.join(process.env.WEB_TEST_NODE_MODULES, 'index.js'));
const { chromium } = require('playwright-core');
const Verdicts = createRequire(import.meta.url)(path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'web', 'verdicts.js'));

let failures = 0;
let step = 0;
const digest = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
const same = (a, b) => a !== undefined && b !== undefined && digest(a) === digest(b);

// Runs a native program in a folder of its own on copies of `inputs`
// ({name: path}); returns the files it left, by name.
function runNative(tool, args, inputs, env) {
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  fs.copyFileSync(path.join(native, tool), path.join(dir, tool));
  for (const [name, from] of Object.entries(inputs)) fs.copyFileSync(from, path.join(dir, name));
  const ran = spawnSync('./' + tool, args, { cwd: dir, input: '', timeout: 120000, maxBuffer: 1 << 28,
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
  await page.waitForFunction((id) => document.getElementById(id).dataset.state === 'done', section, { timeout: 300000 });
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
// few damaged ones and files of the wrong kind.

const sample = fs.readFileSync(path.join(examples, 'sample.bin'));
const damaged = path.join(work, 'damaged');
fs.mkdirSync(damaged);
const put = (name, bytes) => {
  fs.writeFileSync(path.join(damaged, name), bytes);
  return path.join(damaged, name);
};
put('short.bin', sample.subarray(0, 3));
put('empty.bin', Buffer.alloc(0));
put('truncated.bin', sample.subarray(0, Math.floor(sample.length / 2)));
const pastEnd = Buffer.from(sample);
pastEnd.writeUInt32BE(0x7FFFFFF0, 4);
put('pastend.bin', pastEnd);
// Slot 0 claims 67 million entries: the slots past the table are string
// bytes, some of them offsets from 2 GiB up.
const manySlots = Buffer.from(sample);
manySlots.writeUInt32BE(0x10000018, 0);
put('manyslots.bin', manySlots);
const highSlot = Buffer.from(sample);
highSlot.writeUInt32BE(0x80000010, 8);
put('highslot.bin', highSlot);
put('nobom.txt', '0000\tHello\r\n0001\tWorld\r\n');
put('problems.txt', '\uFEFF0000\tBad \\q escape\r\n0001\tUnknown \u9999 glyph\r\n');
put('longline.txt', '\uFEFF0000\t' + 'A long line of text. '.repeat(6) + 'Bad \\q escape\r\n');
put('unicode.txt', Buffer.from('\ufeff0000\tHello\r\n0001\tWorld\r\n', 'utf16le'));
put('empty.txt', Buffer.alloc(0));
put('notes.po', '# Notes\nmsgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\nmsgctxt "0000"\nmsgid "Hello"\nmsgstr "Salut"\n');
const picture = Buffer.concat([Buffer.from('89504e470d0a1a0a0000000d4948445200000010000000100806000000', 'hex'),
                               crypto.createHash('sha512').update('picture').digest()]);
put('picture.png', picture);
put('one.txt', '\uFEFF0000\tOnly one entry\r\n');
put('one.bin', runNative('textpack', ['-q', 'one.txt'], { ...languages, 'one.txt': path.join(damaged, 'one.txt') }).files['one.bin']);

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

async function giveLanguages(files) {
  await page.setInputFiles('#base-file', files['japanese.txt']);
  await page.waitForFunction(() => /japanese.txt kept/.test(document.getElementById('languages-status').textContent));
  await page.setInputFiles('#large-file', files['japaneselarge.txt']);
  await page.waitForFunction(() => /japaneselarge.txt kept/.test(document.getElementById('languages-status').textContent));
}

function templateDate(bytes) {
  const match = /POT-Creation-Date: (\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d)\+0000/.exec(bytes.toString());
  return match ? String(Date.UTC(+match[1], +match[2] - 1, +match[3], +match[4], +match[5]) / 1000) : '0';
}

function translate(template, name, text) {
  let n = 0;
  const blocks = template.toString().split('\n\n').map((block, i) =>
    i > 0 && n++ % 3 !== 2 ? block.replace(/msgstr ""$/, `msgstr "${text(n)}"`) : block);
  fs.writeFileSync(path.join(work, name), blocks.join('\n\n'));
  return path.join(work, name);
}

const translatedPo = translate(runNative('textpo', ['extract', '-o', 't.pot', 'sample_dump.txt'], { ...languages, 'sample_dump.txt': path.join(examples, 'sample_dump.txt') }).files['t.pot'], 'translated.po', (n) => `Translated entry ${n}`);
await giveLanguages(languages);

// Section 5, translating entry by entry: a generated game file opened, four
// entries translated from the keyboard alone (a line break, a set change, a
// character the game lacks, a line too long for the text box), each one's
// problems held against textcheck's for its line; the script, the game
// files and the PO file saved and held against the native programs' on the
// same script; the work given back after a reload.
const hex4 = (n) => n.toString(16).toUpperCase().padStart(4, '0');
const kBox = { columns: 24, lines: 2 };

// The texts of a numbered script's lines, by entry number.
function scriptTexts(bytes) {
  const texts = new Map();
  for (const line of bytes.toString('utf8').replace(/^\uFEFF/, '').split('\r\n')) {
    const tab = line.indexOf('\t');
    if (tab > 0) texts.set(parseInt(line.slice(0, tab), 16), line.slice(tab + 1));
  }
  return texts;
}

// textcheck's results for the line of entry `number` in the script
// `file` (whose line n holds entry n - 1), as the page shows them.
function lineDiagnostics(file, number) {
  const checked = runNative('textcheck', ['--format=json', '-L', 'japanese.txt', `--max-columns=${kBox.columns}`,
                                          `--max-lines=${kBox.lines}`, 'script.txt'], { ...languages, 'script.txt': file });
  return Verdicts.readCheckLog(checked.stdout).run.results
    .filter((result) => ((result.locations[0].physicalLocation.region || {}).startLine === number + 1))
    .map((result) => ({ level: result.level, message: result.message.text,
                        column: result.locations[0].physicalLocation.region.startColumn }));
}

// The problems that the page shows beside the open entry's field.
const shownProblems = () => page.locator('.entry.active .entry-problems li').evaluateAll((all) => all.map((li) => ({
  level: li.classList.contains('error') ? 'error' : 'warning', message: li.querySelector('.words').textContent,
  column: Number(li.dataset.column), where: li.querySelector('.where').textContent,
})));
const focused = () => page.evaluate(() => {
  const e = document.activeElement;
  return { entry: e.dataset.entry || (e.closest('.entry') || { dataset: {} }).dataset.entry, editor: e.classList.contains('entry-editor'),
           id: e.id, outline: getComputedStyle(e).outlineStyle };
});
const shownCount = async () => (await page.textContent('#translate-shown')).replace(/ (Checking|Laying).*/, '');
async function statesKnown() {
  await page.waitForFunction(() => !/Checking|Laying/.test(document.getElementById('translate-shown').textContent), null, { timeout: 60000 });
}
async function saveScriptByKey() {
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+s')]);
  const file = path.join(work, 'workbench-' + download.suggestedFilename());
  await download.saveAs(file);
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(file) };
}
async function goToEntry(number) {
  await page.fill('#translate-goto', hex4(number));
  await page.press('#translate-goto', 'Enter');
  await page.waitForFunction((entry) => document.activeElement.dataset.entry === entry, hex4(number));
}
// Replaces the open entry's translation by what the keys type (Shift+Enter for a line break).
async function retype(...keys) {
  await page.keyboard.press('Control+a');
  for (const key of keys) {
    if (key === '\n') await page.keyboard.press('Shift+Enter');
    else await page.keyboard.type(key);
  }
}

const translateDir = path.join(work, 'translate');
fs.mkdirSync(translateDir);
{
  const lines = ['\uFEFF'];
  for (let i = 0; i < 40; i++) {
    const text = i % 5 === 1 ? '\u3053\u3093\u306b\u3061\u306f\u3001\\l\u65c5\\s\u4eba\u3055\u3093\u3002'
      : i % 5 === 0 ? `Quest ${i}: the road goes on` : `Line ${i} of the file`;
    lines.push(`${hex4(i)}\t${text}\r\n`);
  }
  fs.writeFileSync(path.join(translateDir, 'generated.txt'), lines.join(''));
  const packed = runNative('textpack', ['-q', 'generated.txt'], { ...languages, 'generated.txt': path.join(translateDir, 'generated.txt') });
  fs.writeFileSync(path.join(translateDir, 'generated.bin'), packed.files['generated.bin']);
  // The script that textdump makes of it: the original's texts of the PO file.
  fs.writeFileSync(path.join(translateDir, 'dumped.txt'), runNative('textdump', ['generated.bin'],
    { ...languages, 'generated.bin': path.join(translateDir, 'generated.bin') }).files['generated.txt']);
}
const generatedBin = path.join(translateDir, 'generated.bin');
const opened = scriptTexts(fs.readFileSync(path.join(translateDir, 'dumped.txt')));

await page.fill('#box-columns', String(kBox.columns));
await page.press('#box-columns', 'Tab');
await page.fill('#box-lines', String(kBox.lines));
await page.press('#box-lines', 'Tab');
await page.setInputFiles('#translate-file', generatedBin);
await page.focus('#translate-open');
await page.keyboard.press('Enter');
await settle(page, 'translate-result');
check('the workbench opens a game text file as its entries', (await shownCount()) === 'All 40 entries.', await page.textContent('#translate-result'));
await accessible(page, 'with a file opened to translate');

// The keyboard alone: Tab to the list, the keys between entries, Enter to
// edit, Enter for the next entry, Escape to leave, the focus visible.
await page.focus('#translate-goto');
await page.keyboard.press('Tab');
await page.keyboard.press('Tab');
{
  const at = await focused();
  check('Tab leads from "Go to entry" to the list\'s open entry, with its focus shown', at.entry === '0000' && !at.editor && at.outline !== 'none', JSON.stringify(at));
}
await page.keyboard.press('ArrowDown');
await page.keyboard.press('ArrowDown');
check('the arrow keys move between entries', (await focused()).entry === '0002');
await page.keyboard.press('Enter');
check('Enter edits the entry', JSON.stringify(await focused()).includes('"entry":"0002","editor":true'));
await retype('Bonjour', '\n', 'le monde');
await page.keyboard.press('Enter');
check('Enter in a field goes on to the next entry\'s field', JSON.stringify(await focused()).includes('"entry":"0003","editor":true'));
// A set change from the field's tools, reached with Tab.
await page.keyboard.press('Control+a');
await page.keyboard.press('Delete');
await page.keyboard.press('Tab');
await page.keyboard.press('Tab');
check('Tab leads from the field to its tools', await page.evaluate(() => document.activeElement.classList.contains('insert-large')));
await page.keyboard.press('Enter');
await page.keyboard.type('\u65c5');
await page.keyboard.press('Tab');
await page.keyboard.press('Tab');
await page.keyboard.press('Tab');
await page.keyboard.press('Enter');
await page.keyboard.type('\u4eba');
await page.keyboard.press('Enter');
await retype('Un caf\u00e9');
await page.keyboard.press('Escape');
check('Escape leaves the field for its entry', JSON.stringify(await focused()).includes('"entry":"0004","editor":false'));
for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
await page.keyboard.press('Enter');
await retype('A line much too long for the text box');
await page.keyboard.press('Escape');
const typed = new Map([[2, 'Bonjour\\nle monde'], [3, '\\l\u65c5\\s\u4eba'], [4, 'Un caf\u00e9'], [7, 'A line much too long for the text box']]);
{
  const saved = await saveScriptByKey();
  const texts = scriptTexts(saved.bytes);
  fs.writeFileSync(path.join(translateDir, 'typed.txt'), saved.bytes);
  check('Ctrl+S saves the script, under the name textdump gives it, with what was typed', saved.name === 'generated.txt' &&
        [...typed].every(([n, text]) => texts.get(n) === text) && [...opened].every(([n, text]) => typed.has(n) || texts.get(n) === text),
        JSON.stringify([...typed.keys()].map((n) => texts.get(n))));
  // Each entry's problems, as textcheck tells them for its line, at its characters.
  for (const [number] of typed) {
    await goToEntry(number);
    const shown = await shownProblems();
    const expected = lineDiagnostics(path.join(translateDir, 'typed.txt'), number);
    const line = Array.from(hex4(number) + '\t' + texts.get(number));
    check(`entry ${hex4(number)}: the problems shown as it is typed are textcheck's for its line`,
          JSON.stringify(shown.map(({ where, ...d }) => d)) === JSON.stringify(expected), JSON.stringify([shown, expected]));
    check(`entry ${hex4(number)}: each problem is placed at textcheck's column`,
          shown.every((d) => d.column <= 5 || d.where.startsWith('at \u201c' + line[d.column - 1])), JSON.stringify(shown));
  }
  await goToEntry(2);
  check('a line break shows as a mark and a real break in the field', await page.evaluate(() => {
    const field = document.querySelector('.entry.active .entry-editor');
    const mark = field.querySelector('.token.break');
    const after = document.createRange();
    after.setStart(mark.nextSibling, 0);
    after.setEnd(mark.nextSibling, 1);
    return mark.textContent.startsWith('\u21b5') && after.getBoundingClientRect().top > mark.getBoundingClientRect().top + 5;
  }));
  await goToEntry(4);
  check('a character the game lacks is marked in the field',
        (await page.locator('.entry.active .entry-editor mark.problem.error').allTextContents()).join('') === '\u00e9');
  check('the text box shows the entry in its cells, what runs past it marked', await (async () => {
    await goToEntry(7);
    return page.locator('.entry.active .box-line').first().evaluate((line, columns) => {
      const cells = [...line.querySelectorAll('.cell')];
      return cells.length === 'A line much too long for the text box'.length && cells.slice(0, columns).every((c) => !c.classList.contains('past-columns')) &&
             cells.slice(columns).every((c) => c.classList.contains('past-columns'));
    }, kBox.columns);
  })());
  await shot(page, 'workbench-problems');
  await accessible(page, 'with an entry\'s problems shown');
}
// A game file only from a clean file: with the character the game lacks, none.
await page.click('#save-binary');
await settle(page, 'translate-saved');
check('with an error in the file, the workbench makes no game file but when asked anyway',
      /No file for the game: textcheck found 1 error/.test(await page.textContent('#translate-saved')) &&
      (await page.locator('#translate-saved a.download').count()) === 0 && (await page.locator('#translate-saved button.anyway').count()) === 1);
await goToEntry(4);
await page.keyboard.press('Enter');
await retype('Un cafe');
await page.keyboard.press('Escape');
typed.set(4, 'Un cafe');
{
  const script = (await saveScriptByKey()).bytes;
  fs.writeFileSync(path.join(translateDir, 'saved.txt'), script);
  const inputs = { ...languages, 'generated.txt': path.join(translateDir, 'saved.txt') };
  const packed = runNative('textpack', ['generated.txt'], inputs).files['generated.bin'];
  fs.writeFileSync(path.join(translateDir, 'saved.bin'), packed);
  const dumped = runNative('textdump', ['generated.bin'], { ...languages, 'generated.bin': path.join(translateDir, 'saved.bin') }).files['generated.txt'];
  check('the saved script is as textdump writes the game file packed from it', same(script, dumped));
  await page.click('#save-binary');
  await settle(page, 'translate-saved');
  const binary = (await downloads(page, '#translate-saved'))['generated.bin'];
  check('the saved game file is textpack\'s of the saved script', same(binary, packed));
  await page.click('#save-condensed');
  await settle(page, 'translate-saved');
  const slim = (await downloads(page, '#translate-saved'))['generated_slim.bin'];
  const condensed = runNative('shrinkwell', ['generated.bin'], { 'generated.bin': path.join(translateDir, 'saved.bin') }).files['generated_slim.bin'];
  check('the saved condensed file is shrinkwell\'s of that game file', same(slim, condensed));
  await page.click('#save-po');
  await settle(page, 'translate-saved');
  const po = (await downloads(page, '#translate-saved'))['generated.po'];
  const extracted = runNative('textpo', ['extract', '-o', 'generated.po', '--translation=generated_translated.txt', 'generated.txt'],
                              { ...languages, 'generated.txt': path.join(translateDir, 'dumped.txt'), 'generated_translated.txt': path.join(translateDir, 'saved.txt') },
                              { SOURCE_DATE_EPOCH: po ? templateDate(po) : '0' }).files['generated.po'];
  check('the saved PO file is textpo\'s of the original and the translation', same(po, extracted));
  await shot(page, 'workbench-saved');
  await accessible(page, 'with the files saved');
  // The filters, against what the programs say of the saved script.
  await statesKnown();
  const report = runNative('textcheck', ['--format=json', '-L', 'japanese.txt', `--max-columns=${kBox.columns}`, `--max-lines=${kBox.lines}`, 'generated.txt'], inputs);
  const withProblems = new Set(Verdicts.readCheckLog(report.stdout).run.results.map((r) => r.properties.entry)).size;
  for (const [filter, expected] of [['problems', `${withProblems} entries of 40.`], ['changed', '4 entries of 40.'], ['untranslated', '36 entries of 40.']]) {
    await page.selectOption('#translate-filter', filter);
    check(`the filter of entries ${filter}`, (await shownCount()) === expected, await shownCount());
  }
  await page.selectOption('#translate-filter', 'all');
  await page.keyboard.press('Control+f');
  check('Ctrl+F goes to the search', (await focused()).id === 'translate-search');
  await page.keyboard.type('Quest');
  await page.keyboard.press('Enter');
  check('a search shows the entries that hold the text, and Enter goes to them',
        (await shownCount()) === '8 entries of 40.' && (await focused()).entry === '0000', await shownCount());
  await page.fill('#translate-search', '');
  await page.press('#translate-search', 'Enter');
}
// Work not saved to a file: the browser asks before the page closes, and
// the page offers it back when it is opened again.
await goToEntry(5);
await page.keyboard.press('Enter');
await retype('Changed after saving');
await page.keyboard.press('Escape');
typed.set(5, 'Changed after saving');
{
  let asked = null;
  page.once('dialog', (dialog) => { asked = dialog.type(); dialog.accept(); });
  await page.reload();
  check('closing the page with work not saved to a file asks first', asked === 'beforeunload', String(asked));
  await page.waitForFunction(() => /generated.bin: 5 entries changed/.test(document.getElementById('kept-work').textContent));
  check('the page opened again offers the work back', /not saved to a file yet/.test(await page.textContent('#kept-work')));
  await accessible(page, 'offering the work back');
  await page.click('#kept-work button.resume');
  await settle(page, 'translate-result');
  const texts = scriptTexts((await saveScriptByKey()).bytes);
  check('the work given back is the same', [...opened].every(([n, text]) => texts.get(n) === (typed.has(n) ? typed.get(n) : text)),
        JSON.stringify([...typed.keys()].map((n) => texts.get(n))));
  let askedAgain = null;
  page.once('dialog', (dialog) => { askedAgain = dialog.type(); dialog.accept(); });
  await page.reload();
  check('closing the page with the work saved asks nothing', askedAgain === null);
  // Discarded, it is no longer offered.
  await page.waitForFunction(() => /generated.bin/.test(document.getElementById('kept-work').textContent));
  await page.click('#kept-work button.discard');
  await page.click('#kept-work .question button.yes');
  await page.waitForFunction(() => !/generated.bin/.test(document.getElementById('kept-work').textContent));
  check('discarded work is no longer offered', true);
}
// A translated PO file opens with the script it was made from: textpo's
// translations beside that script's texts.
await page.setInputFiles('#translate-file', translatedPo);
await page.setInputFiles('#translate-po-script', path.join(examples, 'sample_dump.txt'));
await page.click('#translate-open');
await settle(page, 'translate-result');
{
  const applied = scriptTexts(runNative('textpo', ['apply', '-o', 'translated.txt', 'translated.po', 'sample_dump.txt'],
                                        { ...languages, 'translated.po': translatedPo, 'sample_dump.txt': path.join(examples, 'sample_dump.txt') }).files['translated.txt']);
  const source = scriptTexts(fs.readFileSync(path.join(examples, 'sample_dump.txt')));
  await page.focus('#entry-list .entry.active');
  await page.keyboard.press('ArrowDown');
  const row = await page.locator('#entry-list .entry[data-entry="0000"]').evaluate((row) => ({
    original: row.querySelector('.preview.original').textContent, translation: row.querySelector('.preview.translation').textContent }));
  check('a translated PO file opens with its script: the translations beside the script\'s texts',
        row.translation === applied.get(0) && row.original === source.get(0) && applied.get(0) !== source.get(0), JSON.stringify(row));
}
await page.setInputFiles('#translate-po-script', []);
for (const [file, told] of [[path.join(damaged, 'picture.png'), /picture.png holds no text/], [path.join(damaged, 'notes.po'), /notes.po is a PO file: give the script/]]) {
  await page.setInputFiles('#translate-file', file);
  await page.click('#translate-open');
  await settle(page, 'translate-result');
  check(`${path.basename(file)} is not opened to translate, and the page says why`, told.test(await page.textContent('#translate-result')),
        await page.textContent('#translate-result'));
}


await page.setViewportSize({ width: 390, height: 844 });
// The workbench on a phone: the original above the translation, in the
// list and in the open entry, and nothing wider than the screen.
await page.setInputFiles('#translate-file', generatedBin);
await page.click('#translate-open');
await settle(page, 'translate-result');
await goToEntry(4);
await page.keyboard.press('Enter');
await retype('Un caf\u00e9 de trop, bien trop long');
await page.keyboard.press('Escape');
{
  const layout = await page.evaluate(() => {
    const active = document.querySelector('.entry.active');
    const original = active.querySelector('.original-side').getBoundingClientRect();
    const translation = active.querySelector('.translation-side').getBoundingClientRect();
    const row = document.querySelector('#entry-list .entry:not(.active)');
    const shownOriginal = row.querySelector('.preview.original').getBoundingClientRect();
    const shownTranslation = row.querySelector('.preview.translation').getBoundingClientRect();
    return { open: original.bottom <= translation.top, listed: shownOriginal.bottom <= shownTranslation.top,
             wide: document.documentElement.scrollWidth };
  });
  check('on a phone, the original stands above the translation, in the list and in the open entry, and nothing is wider than the screen',
        layout.open && layout.listed && layout.wide <= 390, JSON.stringify(layout));
}
await shot(page, 'workbench-phone');
await accessible(page, 'on a phone, with an entry being translated');
await browser.close();
console.log(failures === 0 ? 'web-test: all passed' : `web-test: ${failures} failed`);
