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
const { dir: corpus, languageFiles: corpusLanguages } = makeCorpus(20000, 'corpus');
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
  check('the F option says that a game file packed from its script loses the game\'s characters',
        labels.some((l) => l.code === 'F' && /packed from that script loses them/.test(l.text)));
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

// What the page's verdicts make of textcheck's log, held against what the
// native programs do with the same bytes: the kind decides whether textpack
// packs and textdump converts, the mark whether textpack asks, and a clean
// check is textcheck's status 0.
{
  const files = {
    'the sample script': path.join(examples, 'sample_dump.txt'), 'a script without a byte order mark': path.join(damaged, 'nobom.txt'),
    'a script with problems': path.join(damaged, 'problems.txt'), 'a UTF-16 script': path.join(damaged, 'unicode.txt'),
    'an empty file': path.join(damaged, 'empty.txt'), 'a PO file': path.join(damaged, 'notes.po'),
    'a picture': path.join(damaged, 'picture.png'), 'the sample binary': path.join(examples, 'sample.bin'),
    'a binary whose slot 0 claims 67 million entries': path.join(damaged, 'manyslots.bin'),
    'a binary too short for a slot': path.join(damaged, 'short.bin'), 'a language file': path.join(examples, 'japanese.txt'),
  };
  for (const [what, file] of Object.entries(files)) {
    const checked = runNative('textcheck', ['--format=json', 'in.txt'], { ...languages, 'in.txt': file });
    const { run } = Verdicts.readCheckLog(checked.stdout);
    const kind = run.properties.fileKind;
    const packed = runNative('textpack', ['in.txt'], { ...languages, 'in.txt': file });
    const asked = /doesn't have a UTF-8 BOM/.test(packed.stdout);
    const packedQuietly = runNative('textpack', ['-Q', 'in.txt'], { ...languages, 'in.txt': file });
    const refused = packedQuietly.code !== 0 || packedQuietly.files['in.bin'] === undefined;
    const dumped = runNative('textdump', ['-q', 'in.bin'], { ...languages, 'in.bin': file });
    check(`verdicts of ${what} (${kind}) agree with the native programs: whether textpack packs it and asks of its mark, textdump converts it, textcheck finds it clean`,
          Verdicts.packs(run.properties) === !refused && !(Verdicts.packs(run.properties) && !Verdicts.isScriptKind(kind)) &&
          (Verdicts.packs(run.properties) && Verdicts.asksAboutMark(run.properties)) === asked &&
          Verdicts.notATextBinary(dumped.code) === (kind !== 'text-binary') && Verdicts.clean(run.properties) === (checked.code === 0),
          JSON.stringify({ kind, refused, asked, dumped: dumped.code, checked: checked.code }));
    // As a language file: the log names it where every program refuses it.
    const asLanguage = runNative('textcheck', ['--format=json', 'japanese.txt'], { 'japanese.txt': file, 'japaneselarge.txt': languages['japaneselarge.txt'] });
    const unusable = Verdicts.readCheckLog(asLanguage.stdout).unusable;
    const packedWith = runNative('textpack', ['-q', 'in.txt'], { 'japanese.txt': file, 'japaneselarge.txt': languages['japaneselarge.txt'], 'in.txt': path.join(examples, 'quest.txt') });
    check(`verdicts of ${what} as a language file: unusable for textcheck exactly where textpack refuses it`,
          (unusable !== null) === (packedWith.code !== 0), JSON.stringify({ unusable, packed: packedWith.code }));
  }
  const condensed = runNative('shrinkwell', ['in.bin'], { 'in.bin': path.join(damaged, 'one.bin') });
  check('verdicts: shrinkwell\'s status for too few entries', Verdicts.tooFewToCondense(condensed.code), String(condensed.code));
}

// Files that are no language file are refused, each in words; the page keeps nothing.
for (const [name, kind] of [['nobom.txt', /looks like a script/], ['notes.po', /is a PO file/], ['picture.png', /holds no text/],
                            ['empty.txt', /is empty/], ['sample.bin', /looks like a game text file/]]) {
  await page.setInputFiles('#base-file', name === 'sample.bin' ? path.join(examples, name) : path.join(damaged, name));
  await page.waitForFunction((name) => document.getElementById('languages-status').textContent.startsWith(name + ' was not kept'), name);
  const told = await page.textContent('#languages-status');
  check(`${name} is not kept as a language file, and the page says what it is`, kind.test(told) && /base set: not given/.test(told), told);
}
await shot(page, 'language-refused');
await accessible(page, 'with a language file refused');

async function giveLanguages(files) {
  await page.setInputFiles('#base-file', files['japanese.txt']);
  await page.waitForFunction(() => /japanese.txt kept/.test(document.getElementById('languages-status').textContent));
  await page.setInputFiles('#large-file', files['japaneselarge.txt']);
  await page.waitForFunction(() => /japaneselarge.txt kept/.test(document.getElementById('languages-status').textContent));
}

// One text binary through textdump, in the page and natively: the same
// script, and the entries that textdump reported.
async function dumpCase(what, file, options, languageFiles) {
  await setOptions(page, { 'dump-n': options.includes('-N'), 'dump-f': options.includes('-F') });
  await page.setInputFiles('#dump-file', file);
  await settle(page, 'dump-result');
  const got = await downloads(page, '#dump-result');
  const name = path.basename(file);
  const expected = runNative('textdump', [...options, name], { ...languageFiles, [name]: file });
  const stem = name.replace(/\.[^.]*$/, '');
  check(`textdump ${options.join(' ')} ${what}: the script`, same(got[stem + '.txt'], expected.files[stem + '.txt']));
  const errorLines = expected.stderr.split('\n').filter((line) => line.trim());
  const reported = await page.locator('#dump-result .reported pre').allTextContents();
  const shown = reported.length > 0 ? reported[0].split('\n').filter((line) => line.trim()) : [];
  check(`textdump ${options.join(' ')} ${what}: the entries it reported`, JSON.stringify(shown) === JSON.stringify(errorLines),
        JSON.stringify(shown).slice(0, 200) + ' / ' + JSON.stringify(errorLines).slice(0, 200));
}

await giveLanguages(languages);
await shot(page, 'languages');
await dumpCase('the sample', path.join(examples, 'sample.bin'), [], languages);
await shot(page, 'sample-dumped');
await dumpCase('the sample', path.join(examples, 'sample.bin'), ['-N'], languages);
await dumpCase('the sample', path.join(examples, 'sample.bin'), ['-F'], languages);
check('a script dumped with F is told to lose the game\'s characters if packed',
      /loses every Japanese character/.test(await page.locator('#dump-result').textContent()));
// A binary read at offsets from 2 GiB up reads nothing there, as natively,
// not an error that stops it.
for (const name of ['truncated.bin', 'pastend.bin', 'manyslots.bin', 'highslot.bin']) {
  await dumpCase(name, path.join(damaged, name), [], languages);
  check(`${name}: read to its end, at every offset`, !/Unable to read|could not be read/.test(await page.locator('#dump-result').textContent()));
}

// Files that are no game text file: told for what they are, nothing offered.
for (const [file, kind] of [[path.join(damaged, 'short.bin'), /short.bin holds no text \(is it a picture, an archive or a program\?\), not a game text file/],
                            [path.join(damaged, 'empty.bin'), /is empty/],
                            [path.join(examples, 'sample_dump.txt'), /looks like a script.*Give it to section 3/],
                            [path.join(damaged, 'notes.po'), /is a PO file.*section 4/],
                            [path.join(damaged, 'picture.png'), /holds no text/]]) {
  await page.setInputFiles('#dump-file', file);
  await settle(page, 'dump-result');
  const told = await page.locator('#dump-result').textContent();
  check(`${path.basename(file)} given as a game text file is told for what it is, and no script is offered`,
        (await page.locator('#dump-result a.download').count()) === 0 && kind.test(told) &&
        !/exit status|Standard input/.test(told), told.slice(0, 300));
}
await shot(page, 'not-a-binary');
await accessible(page, 'with a file refused as a game text file');

// The summary line of textcheck's text report, as numbers.
function summaryOf(report, name) {
  const line = report.split('\n').find((l) => l.startsWith(name + ': ') && / entries, /.test(l));
  const m = line && /: (\d+) entries, (\d+) bytes packed, (\d+) bytes condensed, (\d+) errors, (\d+) warnings$/.exec(line);
  return m ? { entries: +m[1], packed: +m[2], condensed: +m[3], errors: +m[4], warnings: +m[5] } : null;
}

// One script through textcheck, textpack and shrinkwell, in the page and natively.
// With `answered`, the page asks whether to pack a script without a byte
// order mark, and the answer is yes: it packs as textpack -Q does. A script
// with errors gives no game file until "Make the files anyway".
async function packCase(what, file, options, languageFiles, answered) {
  await setOptions(page, { 'pack-n': options.includes('-N'), 'pack-q': options.includes('-Q') });
  await page.setInputFiles('#pack-file', file);
  if (answered) {
    await page.waitForSelector('#pack-result .question');
    await page.click('#pack-result .question .yes');
    options = [...options, '-Q'];
  }
  await settle(page, 'pack-result');
  const name = path.basename(file);
  const stem = name.replace(/\.[^.]*$/, '');
  const inputs = { ...languageFiles, [name]: file };
  const report = runNative('textcheck', [...(options.includes('-N') ? ['-n'] : []), name], inputs);
  let got = await downloads(page, '#pack-result');
  const which = await page.locator('#pack-result .which-file').allTextContents();
  if (report.code !== 0) {
    check(`${what}: no game file, and the page says what to mend`,
          Object.keys(got).length === 0 && which.length === 1 && /^No file for the game: textcheck found \d+ errors? in/.test(which[0]), which[0]);
    await page.click('#pack-result button.anyway');
    await settle(page, 'pack-result');
    got = await downloads(page, '#pack-result');
    check(`${what}: the files made anyway are told not to go into the game`,
          /Made anyway, from a script with errors/.test(await page.locator('#pack-result').textContent()));
    options = [...options.filter((o) => o !== '-Q'), '-Q'];
  }
  const packed = runNative('textpack', [...options, name], inputs);
  check(`textpack ${options.join(' ')} ${what}: the binary`, same(got[stem + '.bin'], packed.files[stem + '.bin']));
  if (packed.files[stem + '.bin']) {
    fs.writeFileSync(path.join(work, stem + '.bin'), packed.files[stem + '.bin']);
    const slim = runNative('shrinkwell', [stem + '.bin'], { [stem + '.bin']: path.join(work, stem + '.bin') });
    const expected = slim.files[stem + '_slim.bin'];
    check(`shrinkwell ${what}: the condensed binary`,
          (!expected && !got[stem + '_slim.bin']) || same(expected, got[stem + '_slim.bin']));
    if (report.code === 0) {
      check(`${what}: the page says which file goes back into the game, and under which name`, which.length === 1 &&
            which[0].startsWith(`The file to put back into the game: ${stem}${expected ? '_slim' : ''}.bin. Put it into the game's folder under the name of`),
            which[0]);
    }
  }
  const summary = summaryOf(report.stdout, name);
  const shownSummary = await page.locator('#pack-result .message.summary').allTextContents();
  const tally = await page.locator('#pack-result .message.tally').allTextContents();
  const plural = (n, word) => `${n.toLocaleString('en')} ${word}${n === 1 ? '' : 's'}`;
  check(`textcheck ${what}: the summary`, summary !== null && shownSummary.length === 1 &&
        shownSummary[0] === `${name}: ${summary.entries.toLocaleString('en')} ${summary.entries === 1 ? 'entry' : 'entries'}, ` +
                            `${plural(summary.packed, 'byte')} packed, ${plural(summary.condensed, 'byte')} condensed.` &&
        tally[0].startsWith(`${plural(summary.errors, 'error')}, ${plural(summary.warnings, 'warning')}`),
        JSON.stringify([summary, shownSummary, tally]));
  // The diagnostics with a line, as many as the page shows of that kind (all of a few).
  const log = runNative('textcheck', ['--format=json', ...(options.includes('-N') ? ['-n'] : []), name], inputs);
  const grouped = Verdicts.groupResults(Verdicts.readCheckLog(log.stdout).run.results, 200, 20);
  const diagnostics = grouped.groups.reduce((n, group) => n + group.shown.filter((d) => d.line > 0).length, 0);
  check(`textcheck ${what}: each diagnostic shown with its line`,
        (await page.locator('#pack-result .diagnostic pre').count()) === diagnostics);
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

await packCase('the sample', path.join(examples, 'sample_dump.txt'), [], languages);
await shot(page, 'sample-packed');
await packCase('the quest', path.join(examples, 'quest.txt'), [], languages);

// A packed file over its budget: said in words, and no game file until
// asked for anyway.
await page.fill('#budget', '100');
await page.setInputFiles('#pack-file', path.join(examples, 'sample_dump.txt'));
await settle(page, 'pack-result');
{
  const told = await page.locator('#pack-result').textContent();
  check('a packed file over the budget is told, with no game file',
        /Over the room you gave: the packed file takes 299 bytes, 199 bytes more than the 100 bytes/.test(told) &&
        (await page.locator('#pack-result a.download').count()) === 0 && (await page.locator('#pack-result button.anyway').count()) === 1,
        told.slice(0, 400));
}
await shot(page, 'budget');
await accessible(page, 'with a script over the budget');
await page.fill('#budget', '');

// With the game's original binary: the report names it as it was given,
// and so do the which-file line and the size table.
await page.setInputFiles('#original-file', path.join(examples, 'sample.bin'));
await page.setInputFiles('#pack-file', path.join(examples, 'sample_dump.txt'));
await settle(page, 'pack-result');
{
  const against = await page.locator('#pack-result .message.against').allTextContents();
  check('the original is named as it was given', against.length === 1 && against[0].startsWith('Against sample.bin (the original, '), against[0]);
  const which = await page.locator('#pack-result .which-file').allTextContents();
  check('the which-file line names the original\'s name', which.length === 1 &&
        which[0].includes('under the name of the original, sample.bin, in place of it'), which[0]);
  const rows = await page.locator('#pack-result table tr').evaluateAll((all) => all.map((tr) => tr.cells[0].textContent));
  check('the size table names the original as given and the new files by their download names',
        JSON.stringify(rows) === JSON.stringify(['file', 'sample.bin (the original)', 'sample_dump.bin', 'sample_dump_slim.bin']),
        JSON.stringify(rows));
}
await page.setInputFiles('#original-file', []);

// Files that are no script are told for what they are; nothing is made of
// them, not even anyway. So is a budget or a width that is not a whole number.
for (const [file, kind] of [[path.join(examples, 'sample.bin'), /looks like a game text file, not a script. Give it to section 2/],
                            [path.join(damaged, 'empty.txt'), /is empty/], [path.join(damaged, 'notes.po'), /is a PO file/],
                            [path.join(damaged, 'picture.png'), /holds no text/]]) {
  await page.setInputFiles('#pack-file', file);
  await settle(page, 'pack-result');
  const told = await page.locator('#pack-result').textContent();
  check(`${path.basename(file)} given as a script is told for what it is, and no file is made of it`,
        (await page.locator('#pack-result a.download, #pack-result button.anyway, #pack-result .question').count()) === 0 &&
        kind.test(told), told.slice(0, 300));
}
await shot(page, 'not-a-script');
for (const [field, value, told] of [['#budget', '1.5', /must be a whole number of bytes/], ['#wrap-columns', '0', /width of the lines must be a whole number/]]) {
  await page.fill(field, value);
  await page.setInputFiles('#pack-file', path.join(examples, 'sample_dump.txt'));
  await settle(page, 'pack-result');
  check(`${field} of ${value} is explained`, (await page.locator('#pack-result a.download').count()) === 0 &&
        told.test(await page.locator('#pack-result').textContent()));
  await page.fill(field, '');
}

// Wrapped first: the page offers the script that the native textwrap
// writes, and the binary that textpack makes of it.
await page.fill('#wrap-columns', '24');
await page.setInputFiles('#pack-file', path.join(examples, 'quest.txt'));
await settle(page, 'pack-result');
{
  const got = await downloads(page, '#pack-result');
  const wrapped = runNative('textwrap', ['-w', '24', '-o', 'wrapped.txt', 'quest.txt'], { 'quest.txt': path.join(examples, 'quest.txt') });
  check('textwrap -w 24: the wrapped script', same(got['quest_wrapped.txt'], wrapped.files['wrapped.txt']));
  fs.writeFileSync(path.join(work, 'quest-wrapped.txt'), wrapped.files['wrapped.txt']);
  const packed = runNative('textpack', ['-q', 'quest.txt'], { ...languages, 'quest.txt': path.join(work, 'quest-wrapped.txt') });
  check('textwrap -w 24: the binary of the wrapped script', same(got['quest.bin'], packed.files['quest.bin']));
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
check('a dropped binary gives the same script', same(dropped['dropped.txt'], droppedExpected.files['sample.txt']));
await packCase('a script with problems', path.join(damaged, 'problems.txt'), [], languages);
await shot(page, 'problems');
await accessible(page, 'with the files made anyway');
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
await setOptions(page, { 'pack-n': false, 'pack-q': false });
await page.setInputFiles('#pack-file', path.join(damaged, 'unicode.txt'));
await settle(page, 'pack-result');
check('a UTF-16 script: no question and no file',
      (await page.locator('#pack-result .question').count()) === 0 &&
      (await page.locator('#pack-result a.download').count()) === 0);
check('a UTF-16 script: the page says what the file is and how to save it',
      /saved as UTF-16.*"UTF-8 with BOM"/.test(await page.locator('#pack-result').textContent()));
// A script of one entry: nothing to condense, told in words.
await page.setInputFiles('#pack-file', path.join(damaged, 'one.txt'));
await settle(page, 'pack-result');
{
  const told = await page.locator('#pack-result').textContent();
  check('a script of one entry: no smaller file, said in words', /There is no smaller file/.test(told) && !/exit status/.test(told), told.slice(0, 300));
}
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
  check(`textpo extract ${what}: the template`, same(template, expected.files[stem + '.pot']));
  return expected.files[stem + '.pot'];
}

const sampleTemplate = await templateCase('of a script', path.join(examples, 'sample_dump.txt'), path.join(examples, 'sample_dump.txt'));
const dumpedSample = path.join(work, 'sample-dumped.txt');
fs.writeFileSync(dumpedSample, runNative('textdump', ['sample.bin'], { ...languages, 'sample.bin': path.join(examples, 'sample.bin') }).files['sample.txt']);
const binaryTemplate = await templateCase('of a binary', path.join(examples, 'sample.bin'), dumpedSample);
for (const [file, told] of [[path.join(damaged, 'truncated.bin'), /no template|none/], [path.join(damaged, 'empty.txt'), /is empty/],
                            [path.join(damaged, 'notes.po'), /is a PO file/]]) {
  await page.setInputFiles('#po-template-file', file);
  await settle(page, 'po-template-result');
  check(`${path.basename(file)} gives no template, and the page says why`,
        (await page.locator('#po-template-result a.download').count()) === 0 &&
        told.test(await page.locator('#po-template-result').textContent()));
}

// A translated catalogue: two messages of every three translated, with
// `text` (a function of the message's number).
function translate(template, name, text) {
  let n = 0;
  const blocks = template.toString().split('\n\n').map((block, i) =>
    i > 0 && n++ % 3 !== 2 ? block.replace(/msgstr ""$/, `msgstr "${text(n)}"`) : block);
  fs.writeFileSync(path.join(work, name), blocks.join('\n\n'));
  return path.join(work, name);
}
const translatedPo = translate(sampleTemplate, 'translated.po', (n) => `Translated entry ${n}`);

// Applies `po` to `scriptFile` in the page and natively (to `nativeScript`,
// the script itself or the one textdump makes of the game file); the
// translated script, and the game file where textcheck finds it clean.
async function applyCase(what, po, scriptFile, nativeScript, options) {
  await setOptions(page, { 'po-n': false, 'po-empty': options.includes('--untranslated=empty') });
  await page.setInputFiles('#po-file', po);
  await page.setInputFiles('#po-script-file', scriptFile);
  await page.click('#po-apply');
  await settle(page, 'po-apply-result');
  const got = await downloads(page, '#po-apply-result');
  const stem = path.basename(nativeScript === scriptFile ? scriptFile : scriptFile.replace(/\.bin$/, '.txt')).replace(/\.[^.]*$/, '');
  const applied = runNative('textpo', ['apply', ...options, '-o', 'translated.txt', 'translated.po', stem + '.txt'],
                            { ...languages, 'translated.po': po, [stem + '.txt']: nativeScript });
  const script = applied.files['translated.txt'];
  check(`textpo apply ${options.join(' ')} ${what}: the translated script`, same(script, got[stem + '_translated.txt']));
  if (!script) return {};
  fs.writeFileSync(path.join(work, 'applied.txt'), script);
  const checked = runNative('textcheck', [stem + '.txt'], { ...languages, [stem + '.txt']: path.join(work, 'applied.txt') });
  const packed = runNative('textpack', [stem + '.txt'], { ...languages, [stem + '.txt']: path.join(work, 'applied.txt') });
  const which = await page.locator('#po-apply-result .which-file').allTextContents();
  if (checked.code === 0) {
    check(`textpo apply ${options.join(' ')} ${what}: the binary`, same(got[stem + '.bin'], packed.files[stem + '.bin']));
  } else {
    check(`textpo apply ${options.join(' ')} ${what}: the translated script is checked, and no game file is offered`,
          got[stem + '.bin'] === undefined && which.length === 1 && /^No file for the game: textcheck found/.test(which[0]) &&
          (await page.locator('#po-apply-result button.anyway').count()) === 1, which[0]);
  }
  return { which, stem };
}

await applyCase('a translated catalogue', translatedPo, path.join(examples, 'sample_dump.txt'), path.join(examples, 'sample_dump.txt'), []);
await shot(page, 'po-applied');
await applyCase('a translated catalogue', translatedPo, path.join(examples, 'sample_dump.txt'), path.join(examples, 'sample_dump.txt'), ['--untranslated=empty']);
// Translations that hold characters the game lacks: checked as section 3
// checks a script, so no game file.
await applyCase('translations with characters the game lacks', translate(sampleTemplate, 'cafe.po', (n) => `Caf\u00e9 ${n}`),
                path.join(examples, 'sample_dump.txt'), path.join(examples, 'sample_dump.txt'), []);
await shot(page, 'po-unchecked');
// The journey from a game file: its template, translated, applied to the
// game file itself, gives the game file under the game file's own name.
{
  const { which, stem } = await applyCase('to the game file its template was made of',
                                          translate(binaryTemplate, 'game.po', (n) => `Game entry ${n}`),
                                          path.join(examples, 'sample.bin'), dumpedSample, []);
  check('the journey from a game file ends with the game file, named as the original', stem === 'sample' && which.length === 1 &&
        which[0].startsWith('The file to put back into the game: sample_slim.bin') && which[0].includes('the original, sample.bin,'), (which || [])[0]);
}
// A catalogue of another version of the script: said in words, with what to do.
await page.setInputFiles('#po-file', translatedPo);
await page.setInputFiles('#po-script-file', path.join(examples, 'quest.txt'));
await page.click('#po-apply');
await settle(page, 'po-apply-result');
check('a PO file of another version of the script is told, with what to do',
      /made from another version of the script.*make a new template of quest.txt/.test(await page.locator('#po-apply-result').textContent()));
// Files that are no PO file, or no script, are told for what they are.
for (const [po, script, told] of [[path.join(damaged, 'problems.txt'), path.join(examples, 'sample_dump.txt'), /problems.txt looks like a script.*not a PO file/],
                                  [path.join(damaged, 'picture.png'), path.join(examples, 'sample_dump.txt'), /picture.png holds no text/],
                                  [path.join(damaged, 'empty.txt'), path.join(examples, 'sample_dump.txt'), /empty.txt is empty, not a PO file/],
                                  [translatedPo, path.join(damaged, 'notes.po'), /notes.po is a PO file.*not a script or a game text file/]]) {
  await page.setInputFiles('#po-file', po);
  await page.setInputFiles('#po-script-file', script);
  await page.click('#po-apply');
  await settle(page, 'po-apply-result');
  const text = await page.locator('#po-apply-result').textContent();
  check(`${path.basename(po)} and ${path.basename(script)}: no translated script, and the page says why`,
        (await page.locator('#po-apply-result a.download').count()) === 0 && told.test(text), text.slice(0, 300));
}
await accessible(page, 'with every section\'s results shown');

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
// A character of the large set typed without its set change: the problem
// offers the change, which mends it.
await page.keyboard.press('ArrowDown');
await page.keyboard.press('Enter');
await retype('\u65c5');
await page.waitForSelector('#translate .set-change-before');
await page.click('#translate .set-change-before');
check('a character of the other set is mended by the set change that its problem offers',
      (await page.$$('#translate .entry-problems li')).length === 0);
await page.keyboard.press('Escape');
const typed = new Map([[2, 'Bonjour\\nle monde'], [3, '\\l\u65c5\\s\u4eba'], [4, 'Un caf\u00e9'], [7, 'A line much too long for the text box'],
                       [8, '\\l\u65c5']]);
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
  // As it is typed, too.
  await page.keyboard.press('Enter');
  await page.keyboard.press('End');
  await page.keyboard.type(' \u00e9t\u00e9');
  check('a character the game lacks is marked in the field as it is typed',
        (await page.locator('.entry.active .entry-editor mark.problem.error').allTextContents()).join('') === '\u00e9\u00e9\u00e9');
  for (let i = 0; i < 4; i++) await page.keyboard.press('Backspace');
  await page.keyboard.press('Escape');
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
  // A clean file over the room given: told as over the room, not as an
  // error of its entries; made anyway, it is not told to go into the game.
  await page.fill('#translate-budget', String(packed.length - 1));
  await page.press('#translate-budget', 'Tab');
  await page.click('#save-binary');
  await settle(page, 'translate-saved');
  const over = await page.textContent('#translate-saved');
  check('a file over the room is told as such, with no error of its entries',
        new RegExp(`No file for the game: the packed file takes ${packed.length.toLocaleString('en')} bytes, more than the ` +
                   `${(packed.length - 1).toLocaleString('en')} of the room you gave`).test(over) && !/textcheck found/.test(over), over);
  await page.click('#translate-saved button.anyway');
  await settle(page, 'translate-saved');
  const anyway = await page.textContent('#translate-saved');
  check('a file made anyway over the room is not told to go into the game',
        /Made anyway, over the room you gave/.test(anyway) && !/The file to put back into the game/.test(anyway), anyway);
  await page.fill('#translate-budget', '');
  await page.press('#translate-budget', 'Tab');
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
  for (const [filter, expected] of [['problems', `${withProblems} entries of 40.`], ['changed', `${typed.size} entries of 40.`], ['untranslated', `${40 - typed.size} entries of 40.`]]) {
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
  await page.waitForFunction((n) => new RegExp(`generated.bin: ${n} entries changed`).test(document.getElementById('kept-work').textContent),
                             typed.size);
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
  // Work kept by the page's first database (the time of the last change in
  // the file's record, no store of its own) is offered back as it was.
  await page.evaluate(async () => {
    const request = (r) => new Promise((resolve, reject) => { r.onsuccess = () => resolve(r.result); r.onerror = () => reject(r.error); });
    const now = await request(indexedDB.open('wrenfall-workbench'));
    const tx = now.transaction(['files', 'texts'], 'readonly');
    const [files, texts] = await Promise.all([request(tx.objectStore('files').getAll()), request(tx.objectStore('texts').getAll())]);
    now.close();
    await request(indexedDB.deleteDatabase('wrenfall-workbench'));
    const first = indexedDB.open('wrenfall-workbench', 1);
    first.onupgradeneeded = () => {
      first.result.createObjectStore('files', { keyPath: 'key' });
      first.result.createObjectStore('texts', { keyPath: ['key', 'number'] });
    };
    const old = await request(first);
    const write = old.transaction(['files', 'texts'], 'readwrite');
    for (const file of files) write.objectStore('files').put({ ...file, changedAt: file.savedAt + 1000 });
    for (const text of texts) write.objectStore('texts').put(text);
    await new Promise((resolve) => { write.oncomplete = resolve; });
    old.close();
  });
  page.once('dialog', (dialog) => dialog.accept());
  await page.reload();
  await page.waitForFunction((n) => new RegExp(`generated.bin: ${n} entries changed`).test(document.getElementById('kept-work').textContent),
                             typed.size);
  check('work kept by the first form of the page\'s storage is offered back, not saved to a file yet',
        /not saved to a file yet/.test(await page.textContent('#kept-work')), await page.textContent('#kept-work'));
  await page.click('#kept-work button.resume');
  await settle(page, 'translate-result');
  const keptTexts = scriptTexts((await saveScriptByKey()).bytes);
  check('work kept by the first form of the page\'s storage is the same',
        [...opened].every(([n, text]) => keptTexts.get(n) === (typed.has(n) ? typed.get(n) : text)));
  page.once('dialog', (dialog) => dialog.accept());
  await page.reload();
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
  check('the files saved of the file opened before are no longer offered',
        (await page.locator('#translate-saved a.download').count()) === 0);
}
await page.setInputFiles('#translate-po-script', []);
for (const [file, told] of [[path.join(damaged, 'picture.png'), /picture.png holds no text/], [path.join(damaged, 'notes.po'), /notes.po is a PO file: give the script/]]) {
  await page.setInputFiles('#translate-file', file);
  await page.click('#translate-open');
  await settle(page, 'translate-result');
  check(`${path.basename(file)} is not opened to translate, and the page says why`, told.test(await page.textContent('#translate-result')),
        await page.textContent('#translate-result'));
}

await giveLanguages(corpusLanguages);
await dumpCase('the corpus of 20,000 entries', path.join(corpus, 'corpus.bin'), [], corpusLanguages);
await packCase('the corpus of 20,000 entries', path.join(corpus, 'script.txt'), [], corpusLanguages);
await shot(page, 'corpus');

// Only the entries in view are in the page, at 20,000 entries as at 40.
await page.setInputFiles('#translate-file', path.join(corpus, 'corpus.bin'));
await page.click('#translate-open');
await settle(page, 'translate-result');
check('a file only opened, with nothing changed, is not kept in the browser',
      !/translated\.po|sample_dump/.test(await page.textContent('#kept-work')), await page.textContent('#kept-work'));
{
  const rows = () => page.locator('#entry-list .entry').count();
  const atStart = await rows();
  await page.focus('#entry-list .entry.active');
  await page.keyboard.press('End');
  const last = await page.evaluate(() => document.activeElement.getAttribute('aria-posinset'));
  const atEnd = await rows();
  check('of 20,000 entries, only those in view are in the page, at the start and at the end',
        atStart > 0 && atStart <= 60 && atEnd <= 60 && last === '20000', JSON.stringify({ atStart, atEnd, last }));
}

// Measures the longest pause of the page's main thread from now until
// stopPauses().
async function startPauses() {
  await page.evaluate(() => {
    window.longestPause = 0;
    let last = performance.now();
    window.heartbeat = setInterval(() => {
      const now = performance.now();
      window.longestPause = Math.max(window.longestPause, now - last);
      last = now;
    }, 20);
  });
}
const stopPauses = () => page.evaluate(() => { clearInterval(window.heartbeat); return window.longestPause; });

// A script of 200,000 lines, every tenth with a character the game lacks:
// checked with no pause of the page, its diagnostics shown a bounded few
// at a time, and the whole report to download.
{
  await giveLanguages(languages);
  const lines = ['\uFEFF'];
  for (let i = 0; i < 200000; i++)
    lines.push(`${i.toString(16).toUpperCase().padStart(4, '0')}\tLine ${i} of the long script${i % 10 === 9 ? ' \u9999' : ''}\r\n`);
  const errors = put('errors.txt', lines.join(''));
  await setOptions(page, { 'pack-n': false, 'pack-q': false });
  await startPauses();
  await page.setInputFiles('#pack-file', errors);
  await settle(page, 'pack-result');
  const longest = await stopPauses();
  check('the page never stops for more than 100 ms while it checks 200,000 lines with 20,000 errors', longest < 100, `${Math.round(longest)} ms`);
  const shown = await page.locator('#pack-result .diagnostic').count();
  const told = await page.locator('#pack-result').textContent();
  check('of 20,000 errors, at most 200 are shown, and the rest are counted', shown > 0 && shown <= 200 &&
        /20,000 errors/.test(told) && /and 19,\d{3} more like these/.test(told) && (await page.locator('#pack-result a.download').count()) === 0,
        `${shown} shown`);
  await shot(page, 'many-errors');
  await page.click('#pack-result button.report');
  await settle(page, 'pack-result');
  const got = await downloads(page, '#pack-result');
  // The language files named as the page names them, from the folder where the program runs.
  const report = runNative('textcheck', ['-L', 'japanese.txt', 'errors.txt'], { ...languages, 'errors.txt': errors });
  check('the whole report to download is textcheck\'s', same(got['errors-report.txt'], Buffer.from(report.stdout)));
}

// A binary of 1,000,000 entries: the page answers a click while it dumps.
const { dir: large, languageFiles: largeLanguages } = makeCorpus(1000000, 'large');
await giveLanguages(largeLanguages);
await setOptions(page, { 'dump-n': false, 'dump-f': false });
await startPauses();
await page.setInputFiles('#dump-file', path.join(large, 'large.bin'));
await page.waitForFunction(() => !document.getElementById('progress').hidden);
const before = await page.isChecked('#dump-n');
const clicked = Date.now();
await page.click('#dump-n', { timeout: 2000 });
const answered = Date.now() - clicked;
check('the page answers a click while it dumps 1,000,000 entries', (await page.isChecked('#dump-n')) !== before && answered < 1000,
      `${answered} ms`);
// The box ticked while the dump runs changes the next dump, not this one
// (whose script below has its line numbers).
await settle(page, 'dump-result');
await page.click('#dump-n');
const longestPause = await stopPauses();
check('the page never stops for more than 100 ms while it dumps 1,000,000 entries', longestPause < 100, `${Math.round(longestPause)} ms`);
const largeGot = await downloads(page, '#dump-result');
const largeExpected = runNative('textdump', ['large.bin'], { ...largeLanguages, 'large.bin': path.join(large, 'large.bin') });
check('textdump of 1,000,000 entries: the script', same(largeGot['large.txt'], largeExpected.files['large.txt']));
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
await page.setInputFiles('#pack-file', path.join(damaged, 'errors.txt'));
await settle(page, 'pack-result');
await accessible(page, 'on a phone, with 20,000 errors');
await page.setInputFiles('#dump-file', path.join(damaged, 'picture.png'));
await settle(page, 'dump-result');
await page.setInputFiles('#base-file', path.join(damaged, 'notes.po'));
await page.waitForFunction(() => /was not kept/.test(document.getElementById('languages-status').textContent));
await accessible(page, 'on a phone, with files refused');
await page.setInputFiles('#po-file', translatedPo);
await page.setInputFiles('#po-script-file', path.join(examples, 'sample.bin'));
await page.click('#po-apply');
await settle(page, 'po-apply-result');
await accessible(page, 'on a phone, with a game file made through a PO file');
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
check('the console shows no control character',
      !/[\x00-\x08\x0B-\x1F\x7F]/.test(await page.locator('#console').textContent()));

const network = requests.filter((url) => !url.startsWith('file:') && !url.startsWith('blob:'));
check('the page makes no network request', network.length === 0, JSON.stringify(network));
await browser.close();
console.log(failures === 0 ? 'web-test: all passed' : `web-test: ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
