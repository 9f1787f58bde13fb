// The worker that runs the tools: each job runs one program, compiled to
// WebAssembly from the same sources as the native one, on files in the
// module's memory, as if from a command line in a folder that holds them.
//
// The page sends {kind: 'binaries', wasm: {tool: ArrayBuffer}} once, then
// {kind: 'run', id, tool, args, files: {name: Uint8Array}, stdin, capture,
// report}. The worker answers {kind: 'lines', id, lines: [{stream, text}]}
// with what the program prints, a batch at a time, then {kind: 'done', id,
// code, files, dropped, stdout, report}: the files that the program made
// (not those it was given), how many printed lines of each stream
// ({out, err}) it did not send, the
// standard output where `capture` kept it from the lines, and for `report`
// ({script, limit, perGroup, levels}: textcheck --format=json) what the page
// shows of the SARIF log (see Verdicts), with the script's lines quoted;
// with `levels`, also each result's entry and level, all of them, as pairs
// of numbers (the entry, then 2 for an error, 1 for a warning).
// Verdicts (verdicts.js) comes before this source in the worker's script.
'use strict';

// Each program's module, compiled once, as soon as it arrives, for every run.
const compiled = {};

const kBatchMilliseconds = 50;  // lines are sent at most this often while a program runs
const kLinesKept = 5000;        // lines of each stream sent for one run; the rest are counted
const kQuoteCharacters = 160;   // of a quoted line, around the column

// A file in the module's memory grows by doubling: the file system's own rule
// grows a big one by an eighth at a time, copying it each time, which costs
// a 10 MB script a third of textdump's time.
function growByDoubling(node, capacity) {
  const had = node.contents ? node.contents.length : 0;
  if (had >= capacity) return;
  const grown = new Uint8Array(Math.max(capacity, had * 2, 256));
  if (node.usedBytes > 0) grown.set(node.contents.subarray(0, node.usedBytes), 0);
  node.contents = grown;
}

// The file system reads and writes at the position that pread and pwrite
// give it, which this emscripten hands over as the offset's low 32 bits, a
// signed number: an offset from 2 GiB up arrives negative, and the read
// fails with EINVAL where a native read past the end gives nothing. The
// files of a page lie far below 4 GiB, so the low 32 bits, taken unsigned,
// are the whole offset.
function readAtAnyOffset(fs) {
  const read = fs.read, write = fs.write;
  const unsigned = (position) => (typeof position === 'number' && position < 0 ? position + 2 ** 32 : position);
  fs.read = (stream, buffer, offset, length, position) => read(stream, buffer, offset, length, unsigned(position));
  fs.write = (stream, buffer, offset, length, position, canOwn) =>
    write(stream, buffer, offset, length, unsigned(position), canOwn);
}

function post(message, transfer) {
  self.postMessage(message, transfer || []);
}

// The printed lines of a job, sent in batches, the first kLinesKept of each stream.
function lineSender(job) {
  const pending = [];
  const sent = {out: 0, err: 0};
  const dropped = {out: 0, err: 0};
  let last = performance.now();
  const flush = () => {
    if (pending.length > 0) post({kind: 'lines', id: job.id, lines: pending.splice(0)});
    last = performance.now();
  };
  return {
    line(stream, text) {
      if (sent[stream]++ >= kLinesKept) {
        dropped[stream]++;
        return;
      }
      pending.push({stream, text});
      if (performance.now() - last >= kBatchMilliseconds) flush();
    },
    flush,
    dropped,
  };
}

// The texts of the lines `wanted` (from 1, in order) of `bytes`, without their
// line ends and, on line 1, the byte order mark.
function scriptLines(bytes, wanted) {
  const decoder = new TextDecoder();
  const found = new Map();
  let line = 1, start = 0, k = 0;
  while (k < wanted.length && start <= bytes.length) {
    let end = bytes.indexOf(10, start);
    if (end < 0) end = bytes.length;
    if (line === wanted[k]) {
      found.set(line, decoder.decode(bytes.subarray(start, end)).replace(/\r$/, '').replace(/^\uFEFF/, ''));
      k++;
    }
    line++;
    start = end + 1;
  }
  return found;
}

// A line as a diagnostic quotes it: at most kQuoteCharacters around the
// column, and the characters before the column, which place its mark.
function quote(text, column) {
  const characters = Array.from(text);
  const at = Math.max(0, column - 1);
  let from = 0, to = characters.length;
  if (to > kQuoteCharacters) {
    from = Math.max(0, Math.min(at - Math.floor(kQuoteCharacters / 3), to - kQuoteCharacters));
    to = from + kQuoteCharacters;
  }
  const lead = from > 0 ? '…' : '';
  return {
    text: lead + characters.slice(from, to).join('') + (to < characters.length ? '…' : ''),
    before: lead + characters.slice(from, Math.min(at, to)).join(''),
  };
}

// What the page shows of textcheck's log: the verdicts, and the results
// grouped, with their lines quoted from the script.
function checkReport(stdout, job) {
  let log;
  try {
    log = Verdicts.readCheckLog(stdout);
  } catch (error) {
    return {unreadable: String(error)};
  }
  if (!log.run) return {unusable: log.unusable};
  const grouped = Verdicts.groupResults(log.run.results, job.report.limit, job.report.perGroup);
  const script = job.files[job.report.script];
  const wanted = new Set();
  for (const group of grouped.groups) for (const d of group.shown) if (d.line > 0) wanted.add(d.line);
  const lines = script ? scriptLines(script, [...wanted].sort((a, b) => a - b)) : new Map();
  for (const group of grouped.groups) {
    for (const d of group.shown) if (lines.has(d.line)) d.quote = quote(lines.get(d.line), d.column);
  }
  const report = {unusable: log.unusable, finished: log.run.finished, properties: log.run.properties, ...grouped};
  if (job.report.levels) report.levels = entryLevels(log.run.results);
  return report;
}

// The entry (its number, from the result's hexadecimal `entry`) and level of
// each result that names an entry.
function entryLevels(results) {
  const levels = [];
  for (const result of results) {
    const entry = (result.properties || {}).entry;
    const level = result.level === 'error' ? 2 : result.level === 'warning' || !result.level ? 1 : 0;
    if (entry && level) levels.push(parseInt(entry, 16), level);
  }
  return Int32Array.from(levels);
}

async function run(job) {
  const create = self['create_' + job.tool];
  const input = new TextEncoder().encode(job.stdin || '');
  let read = 0;
  const lines = lineSender(job);
  const captured = [];
  const wasm = await compiled[job.tool];
  const module = await create({
    instantiateWasm: (imports, receive) => {
      WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
      return {};
    },
    print: (text) => (job.capture ? captured.push(text) : lines.line('out', text)),
    printErr: (text) => lines.line('err', text),
    stdin: () => (read < input.length ? input[read++] : null),
    // The program's exit ends its run, not the worker.
    quit: (status, toThrow) => { throw toThrow; },
  });
  module.FS.filesystems.MEMFS.expandFileStorage = growByDoubling;
  readAtAnyOffset(module.FS);
  const given = new Set(Object.keys(job.files));
  // The files are the job's own copies: the file system takes them as they
  // are, and gives the outputs' bytes as they lie, without copying.
  for (const [name, bytes] of Object.entries(job.files)) module.FS.writeFile(name, bytes, {canOwn: true});
  let code;
  try {
    code = module.callMain(job.args);
  } catch (e) {
    if (e && e.name === 'ExitStatus') code = e.status;
    else throw e;
  }
  lines.flush();
  const files = {};
  const transfer = new Set();
  for (const name of module.FS.readdir('.')) {
    if (name === '.' || name === '..' || given.has(name)) continue;
    const node = module.FS.lookupPath(name).node;
    if (!module.FS.isFile(node.mode)) continue;
    files[name] = node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
    transfer.add(files[name].buffer);
  }
  const done = {kind: 'done', id: job.id, code, files, dropped: lines.dropped};
  if (job.report) done.report = checkReport(captured.join('\n'), job);
  else if (job.capture) done.stdout = captured.join('\n');
  post(done, [...transfer]);
}

self.onmessage = (event) => {
  const message = event.data;
  if (message.kind === 'binaries') {
    for (const [tool, bytes] of Object.entries(message.wasm)) compiled[tool] = WebAssembly.compile(bytes);
    return;
  }
  run(message).catch((error) => post({kind: 'done', id: message.id, code: -1, files: {}, error: String(error)}));
};
