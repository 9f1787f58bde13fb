// The workbench's module as the page calls it (web/workbench.js), in Node,
// against the native programs: checkLine says what textcheck says of the
// line, with the offsets of the characters that it names; readScript and
// writeScript give back what textdump wrote; wrap is textwrap's. Then the
// times of reading a script of 100,000 entries and of a keystroke's check.
//
// usage: node tests/workbench-test.mjs WEB_BUILD NATIVE_BUILD WORK_FOLDER
import assert from 'assert/strict';
import {execFileSync, spawnSync} from 'child_process';
import fs from 'fs';
import {createRequire} from 'module';
import path from 'path';
import {fileURLToPath} from 'url';

const [web, native, work] = process.argv.slice(2).map((folder) => path.resolve(folder));
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(import.meta.url);
// The module's JavaScript, made for the web, a worker and Node, looks for
// Node's own names where it runs in Node.
Object.assign(globalThis, {require, __dirname: web, __filename: path.join(web, 'workbench.js')});
const {createWorkbench} = require(path.join(root, 'web/workbench.js'));

fs.rmSync(work, {recursive: true, force: true});
fs.mkdirSync(work, {recursive: true});
const examples = path.join(root, 'examples');
const kBom = Buffer.from([0xEF, 0xBB, 0xBF]);
let checks = 0;

function run(program, args, folder) {
  const result = spawnSync(path.join(native, program), args, {cwd: folder, encoding: 'buffer', maxBuffer: 1 << 28});
  if (result.error) throw result.error;
  return result;
}

// textcheck's diagnostics of a script of entry `number`'s one line (`text`
// a string, or the bytes of one).
function textcheckOf(folder, number, text, {inSeries = false, maxColumns = 0, maxLines = 0}) {
  const field = inSeries ? '' : number.toString(16).toUpperCase().padStart(4, '0') + '\t';
  fs.writeFileSync(path.join(folder, 's.txt'), Buffer.concat([kBom, Buffer.from(field), Buffer.from(text), Buffer.from('\r\n')]));
  const args = ['--format=json', '-L', 'japanese.txt', 's.txt'];
  if (inSeries) args.push('-n');
  if (maxColumns) args.push('--max-columns=' + maxColumns);
  if (maxLines) args.push('--max-lines=' + maxLines);
  const log = JSON.parse(run('textcheck', args, folder).stdout.toString());
  return log.runs[0].results.filter((r) => r.locations[0].physicalLocation.region).map((r) => ({
    severity: r.level,
    column: r.locations[0].physicalLocation.region.startColumn,
    message: r.message.text,
  }));
}

async function main() {
  const wb = await createWorkbench(fs.readFileSync(path.join(web, 'workbench.js'), 'utf8'),
                                   fs.readFileSync(path.join(web, 'workbench.wasm')));
  const folder = path.join(work, 'lines');
  fs.mkdirSync(folder);
  for (const name of ['japanese.txt', 'japaneselarge.txt']) fs.copyFileSync(path.join(examples, name), path.join(folder, name));
  assert.equal(wb.setLanguages(fs.readFileSync(path.join(examples, 'japanese.txt')),
                               fs.readFileSync(path.join(examples, 'japaneselarge.txt'))), null);
  assert.match(wb.setLanguages(fs.readFileSync(path.join(examples, 'sample.bin')),
                               fs.readFileSync(path.join(examples, 'japaneselarge.txt'))), /^japanese\.txt: /);
  wb.setLanguages(fs.readFileSync(path.join(examples, 'japanese.txt')), fs.readFileSync(path.join(examples, 'japaneselarge.txt')));

  // The characters that the example files list and do not list, found by the check itself.
  const base = fs.readFileSync(path.join(examples, 'japanese.txt'), 'utf8').split('\n')[1].trim();
  const large = fs.readFileSync(path.join(examples, 'japaneselarge.txt'), 'utf8').split('\n')[1].trim();
  const cases = [
    ['a missing character before an astral one', 'a\u{1F600}b猫c', {}],
    ['a large character without its set change', 'x' + large, {}],
    ['both sets, set changes', base + '\\l' + large + '\\s' + base, {}],
    ['an over-long displayed line', 'abcdef\\nab', {maxColumns: 4}],
    ['too many lines', 'a\\nb\\nc', {maxLines: 2}],
    ['an unknown escape after a character', base + '\\q', {}],
    ['a bad \\h code', '\\h12G4 \\h8100', {}],
    ['a tab', 'ab\tcd', {}],
    ['in series', 'x' + large, {inSeries: true}],
    // (whose rest fills entry 0001: a script of entries 0000 and 0001 has no other problem)
    ['a line of 65,535 bytes and more', base.repeat(21843) + 'a0001\tthe rest', {}],
  ];
  for (const [what, text, options] of cases) {
    // Entry 0000, so that the script has no numbers that no line fills.
    const got = wb.checkLine(0, text, options);
    const expected = textcheckOf(folder, 0, text, options);
    assert.deepEqual(got.diagnostics.map(({severity, column, message}) => ({severity, column, message})), expected, what);
    // The offsets mark the characters that a message names.
    for (const d of got.diagnostics) {
      const named = /'(.+?)' \(U\+/.exec(d.message);
      if (named) assert.equal(text.slice(d.start, d.end), named[1], what);
      assert.ok(d.start <= d.end && d.end <= text.length, what);
    }
    checks++;
  }
  // Bytes that begin no UTF-8 character (a surrogate's own bytes among them)
  // are read, checked and written back as they are.
  {
    const bytes = Buffer.from([0x61, 0xC3, 0x28, 0xFF, 0xE3, 0x81, 0x62, 0xED, 0xB0, 0x80, 0x20, 0xC3, 0xA9]);
    const script = Buffer.concat([kBom, Buffer.from('0000\t'), bytes, Buffer.from('\r\n')]);
    const read = wb.readScript(script);
    assert.equal(read.entries[0].valid, false);
    assert.deepEqual(Buffer.from(wb.writeScript(read.entries)), script);
    const got = wb.checkLine(0, read.entries[0].text, {});
    assert.deepEqual(got.diagnostics.map(({severity, column, message}) => ({severity, column, message})),
                     textcheckOf(folder, 0, bytes, {}));
    assert.ok(got.diagnostics.length > 0);
    checks++;
  }
  assert.equal(wb.checkLine(0, 'ok ' + base, {}).diagnostics.length, 0);
  // A character of the other set names the set change that mends it, and
  // that change put before it leaves no error.
  for (const [text, set, at] of [['x' + large, 'large', 1], [wb.setChangeText(true) + large + base, 'base', 3]]) {
    const d = wb.checkLine(0, text, {}).diagnostics.filter((d) => d.setChangeBefore);
    assert.deepEqual(d.map((d) => [d.setChangeBefore, d.start]), [[set, at]], text);
    const mended = text.slice(0, at) + wb.setChangeText(set === 'large') + text.slice(at);
    assert.deepEqual(wb.checkLine(0, mended, {}).diagnostics, [], mended);
  }
  assert.ok(!wb.checkLine(0, 'a\u{1F600}', {}).diagnostics.some((d) => d.setChangeBefore));
  assert.throws(() => wb.checkLine(0, 'two\nlines', {}), /line feed/);
  assert.throws(() => wb.writeScript([{number: 0, text: 'a\nb'}]), /line feed/);

  // Scripts that textdump wrote, read and written again.
  const dumps = path.join(work, 'dumps');
  fs.mkdirSync(dumps);
  for (const name of ['japanese.txt', 'japaneselarge.txt']) fs.copyFileSync(path.join(examples, name), path.join(dumps, name));
  fs.copyFileSync(path.join(examples, 'sample.bin'), path.join(dumps, 'sample.bin'));
  run('textdump', ['/Q', '/Ljapanese.txt', 'sample.bin'], dumps);
  const script = fs.readFileSync(path.join(dumps, 'sample.txt'));
  const read = wb.readScript(script);
  assert.equal(read.problem, null);
  assert.ok(read.bom && read.packs && !read.inSeries && read.entries.length > 0);
  assert.deepEqual(Buffer.from(wb.writeScript(read.entries)), script);
  run('textdump', ['/Q', '/N', '/Ljapanese.txt', 'sample.bin'], dumps);
  const series = fs.readFileSync(path.join(dumps, 'sample.txt'));
  assert.deepEqual(Buffer.from(wb.writeScript(wb.readScript(series, {inSeries: true}).entries, {inSeries: true})), series);
  assert.match(wb.readScript(fs.readFileSync(path.join(examples, 'sample.bin'))).problem, /./);
  // The set changes that the page puts in are those that textdump writes and the reader reads.
  for (const large of [true, false]) {
    const change = wb.setChangeText(large);
    assert.deepEqual(wb.pieces(change).map(({kind, large}) => ({kind, large})), [{kind: 'set', large}]);
  }
  assert.ok(script.toString().includes(wb.setChangeText(true)));
  checks++;

  // textwrap's wrap of each entry of the sample.
  for (const entry of read.entries) {
    const wrapped = wb.wrap(entry.text, {columns: 12, lines: 2, number: entry.number});
    const field = entry.number.toString(16).toUpperCase().padStart(4, '0') + '\t';
    fs.writeFileSync(path.join(dumps, 'w.txt'), Buffer.concat([kBom, Buffer.from(field + entry.text + '\r\n')]));
    const out = run('textwrap', ['-w', '12', '-l', '2', 'w.txt'], dumps);
    assert.equal(out.stdout.toString(), '\uFEFF' + field + wrapped.text + '\r\n');
    const warnings = out.stderr.toString().split('\n').filter(Boolean).map((line) => line.replace(/^.*?entry [0-9A-F]+: /, ''));
    assert.deepEqual(wrapped.problems.map((p) => p.message), warnings);
  }
  checks++;

  // Calls one after another, many within one millisecond, each make their
  // temporary files and leave none behind: the memory stays as it was.
  const long30k = 'x'.repeat(30000);
  for (let i = 0; i < 500; i++) wb.checkLine(i, long30k + i, {});
  const memory = wb.m.HEAPU8.length;
  for (let i = 0; i < 3000; i++) {
    wb.checkLine(i, long30k + i, {});
    wb.wrap(long30k, {columns: 10});
  }
  assert.equal(wb.m.HEAPU8.length, memory);
  checks++;

  // The times at 100,000 entries: reading the script, and a keystroke's check.
  const corpus = path.join(work, 'corpus');
  fs.mkdirSync(corpus);
  execFileSync(path.join(native, 'make_corpus'), ['100000', corpus]);
  wb.setLanguages(fs.readFileSync(path.join(corpus, 'japanese.txt')), fs.readFileSync(path.join(corpus, 'japaneselarge.txt')));
  const big = fs.readFileSync(path.join(corpus, 'script.txt'));
  let started = performance.now();
  const opened = wb.readScript(big);
  const readMs = performance.now() - started;
  assert.equal(opened.entries.length, 100000);
  started = performance.now();
  const written = wb.writeScript(opened.entries);
  const writeMs = performance.now() - started;
  assert.equal(Buffer.compare(Buffer.from(written), big), 0);
  const picked = [0, 1, 99999, 50000, 12345].map((i) => opened.entries[i]);
  let slowest = 0, total = 0, calls = 0;
  for (let round = 0; round < 100; round++) {
    for (const entry of picked) {
      const text = entry.text + 'x'.repeat(round % 7);  // as it grows keystroke by keystroke
      const t = performance.now();
      wb.checkLine(entry.number, text, {maxColumns: 24, maxLines: 3});
      const ms = performance.now() - t;
      slowest = Math.max(slowest, ms);
      total += ms;
      calls++;
    }
  }
  const long = wb.checkLineTime(7, 'x'.repeat(70000), {}, 20);
  console.log(`workbench: ${checks} checks against the native programs passed`);
  console.log(`workbench at 100,000 entries (${big.length} bytes): readScript ${readMs.toFixed(0)} ms, ` +
              `writeScript ${writeMs.toFixed(0)} ms, checkLine ${(total / calls).toFixed(3)} ms a call ` +
              `(slowest of ${calls}: ${slowest.toFixed(3)} ms; a line of 70,000 bytes: ${long.toFixed(2)} ms)`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
