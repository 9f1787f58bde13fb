// The page: it keeps the language files, hands each job to the worker, and
// shows what the programs print and the files they write.
'use strict';

const byId = (id) => document.getElementById(id);

// The worker, made from the sources that this page carries, so that the page
// works from a local folder as from any server and fetches nothing.
function startWorker() {
  const parts = [];
  const wasm = {};
  for (const element of document.querySelectorAll('script[data-tool]')) {
    parts.push(atob(element.dataset.module));
    wasm[element.dataset.tool] = base64Bytes(element.textContent.trim()).buffer;
  }
  parts.push(byId('worker-source').textContent);
  const url = URL.createObjectURL(new Blob(parts, {type: 'text/javascript'}));
  const worker = new Worker(url);
  worker.postMessage({kind: 'binaries', wasm}, Object.values(wasm));
  return worker;
}

function base64Bytes(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function bytesBase64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

const worker = startWorker();
let nextJob = 1;
const jobs = new Map();
worker.onmessage = (event) => {
  const message = event.data;
  const job = jobs.get(message.id);
  if (!job) return;
  if (message.kind === 'line') {
    job.lines.push(message);
    say(message.text, message.stream);
    return;
  }
  jobs.delete(message.id);
  if (jobs.size === 0) {
    byId('progress').hidden = true;
    byId('status').textContent = '';
  }
  job.resolve({code: message.code, files: message.files, lines: job.lines, error: message.error});
};

// Runs `tool` with `args` on `files` ({name: Uint8Array}); resolves to its
// exit code, the files it left and the lines it printed.
function run(tool, args, files, stdin) {
  byId('progress').hidden = false;
  const size = Object.values(files).reduce((sum, bytes) => sum + bytes.length, 0);
  byId('status').textContent = `${tool} is working on ${(size / 1e6).toFixed(1)} MB…`;
  say('$ ' + [tool, ...args].join(' '), 'command');
  return new Promise((resolve) => {
    const id = nextJob++;
    jobs.set(id, {resolve, lines: []});
    worker.postMessage({kind: 'run', id, tool, args, files, stdin: stdin || ''});
  });
}

function say(text, stream) {
  const line = document.createElement('span');
  line.className = stream;
  line.textContent = text + '\n';
  byId('console').append(line);
  byId('console').scrollTop = byId('console').scrollHeight;
}

// --- The language files, kept in the browser's storage -------------------

const kStore = {base: 'wrenfall.japanese.txt', large: 'wrenfall.japaneselarge.txt'};
const kByteOrderMark = [0xEF, 0xBB, 0xBF];

function hasByteOrderMark(bytes) {
  return bytes.length >= 3 && kByteOrderMark.every((b, i) => bytes[i] === b);
}

// True for bytes that read as a text binary rather than a script: no byte
// order mark, a first offset that ends a table within the file, and 0x00
// bytes, which a script's text does not hold.
function looksLikeTextBinary(bytes) {
  if (hasByteOrderMark(bytes) || bytes.length < 4) return false;
  const first = ((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]) >>> 0;
  return first >= 4 && first % 4 === 0 && first <= bytes.length && bytes.includes(0);
}

function storedLanguage(which) {
  const text = localStorage.getItem(kStore[which]);
  return text === null ? null : base64Bytes(text);
}

function showLanguages(message, bad) {
  const base = storedLanguage('base'), large = storedLanguage('large');
  const parts = [];
  parts.push(base ? `base set: ${base.length} bytes` : 'base set: not given');
  parts.push(large ? `large set: ${large.length} bytes` : 'large set: not given');
  byId('languages-status').textContent = (message ? message + ' ' : '') + parts.join('; ') + '.';
  byId('languages-status').className = bad ? 'message bad' : 'message';
}

async function takeLanguage(which, file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (!hasByteOrderMark(bytes)) {
    showLanguages(`${file.name} has no byte order mark (EF BB BF): it is not a language file.`, true);
    return;
  }
  localStorage.setItem(kStore[which], bytesBase64(bytes));
  showLanguages(`${file.name} kept.`);
}

function languageFiles() {
  const base = storedLanguage('base'), large = storedLanguage('large');
  if (!base || !large) return null;
  return {'japanese.txt': base, 'japaneselarge.txt': large};
}

byId('base-file').addEventListener('change', (e) => e.target.files[0] && takeLanguage('base', e.target.files[0]));
byId('large-file').addEventListener('change', (e) => e.target.files[0] && takeLanguage('large', e.target.files[0]));
byId('forget').addEventListener('click', () => {
  localStorage.removeItem(kStore.base);
  localStorage.removeItem(kStore.large);
  showLanguages('The language files are forgotten.');
});
showLanguages();

// --- Drop zones ----------------------------------------------------------

function dropZone(zoneId, inputId, take) {
  const zone = byId(zoneId), input = byId(inputId);
  zone.addEventListener('click', () => input.click());
  zone.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      input.click();
    }
  });
  zone.addEventListener('dragover', (e) => {
    e.preventDefault();
    zone.classList.add('over');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', (e) => {
    e.preventDefault();
    zone.classList.remove('over');
    if (e.dataTransfer.files[0]) take(e.dataTransfer.files[0]);
  });
  input.addEventListener('change', () => {
    const file = input.files[0];
    input.value = '';  // the same file may be given again, with other options
    if (file) take(file);
  });
}

// Runs `handler` on a section's result: its state is "working" until the
// handler is done, whatever becomes of it.
function working(resultId, handler) {
  return async (file) => {
    const result = byId(resultId);
    result.dataset.state = 'working';
    try {
      await handler(file);
    } catch (error) {
      message(result, 'Something went wrong: ' + error, 'bad');
    } finally {
      result.dataset.state = 'done';
    }
  };
}

function message(parent, text, kind) {
  const p = document.createElement('p');
  p.className = 'message ' + (kind || '');
  p.textContent = text;
  parent.append(p);
  return p;
}

function download(parent, name, bytes, label) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  a.download = name;
  a.textContent = label || `Download ${name}`;
  a.className = 'download';
  const p = document.createElement('p');
  p.append(a, ` (${bytes.length.toLocaleString('en')} bytes)`);
  parent.append(p);
}

// The name a file gets in the programs' folder: its own, kept to the
// characters that every system takes, so that the outputs' names follow it.
function safeName(name, fallback) {
  const cleaned = name.replace(/[^A-Za-z0-9._-]/g, '_').replace(/^\.+/, '');
  return cleaned || fallback;
}

function stem(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function needLanguages(result) {
  const languages = languageFiles();
  if (!languages) message(result, 'Give the two language files first (section 1).', 'bad');
  return languages;
}

// --- Text binary to script -----------------------------------------------

async function dumpBinary(file) {
  const result = byId('dump-result');
  result.replaceChildren();
  const languages = needLanguages(result);
  if (!languages) return;
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (hasByteOrderMark(bytes)) {
    message(result, `${file.name} starts with a byte order mark: it looks like a script. Give it to section 3.`, 'bad');
    return;
  }
  if (bytes.length < 4) {
    message(result, `${file.name} holds no entries: a text binary begins with a table of 4-byte offsets, ` +
        `and this file has ${bytes.length} byte${bytes.length === 1 ? '' : 's'}.`, 'bad');
    return;
  }
  const name = safeName(file.name, 'input.bin');
  const args = [];
  if (byId('dump-n').checked) args.push('-N');
  if (byId('dump-f').checked) args.push('-F');
  args.push(name);
  const ran = await run('textdump', args, {...languages, [name]: bytes});
  const script = ran.files[stem(name) + '.txt'];
  const errors = ran.lines.filter((l) => l.stream === 'err').map((l) => l.text).filter((t) => t.trim());
  if (!script) {
    message(result, `textdump wrote no script (exit status ${ran.code}).`, 'bad');
  } else {
    download(result, stem(file.name) + '.txt', script);
  }
  for (const line of errors) message(result, line, 'bad');
  if (script && errors.length === 0) message(result, 'No error line.', 'good');
}

// --- Script to binary ----------------------------------------------------

// Shows textcheck's diagnostics, each with the script's line and a mark
// under its column.
function showDiagnostics(parent, lines, scriptBytes) {
  const text = new TextDecoder().decode(scriptBytes);
  const scriptLines = text.split('\n');
  const pattern = /^[^:]*:(\d+):(\d+): (error|warning|note): (.*)$/;
  for (const line of lines) {
    const match = pattern.exec(line);
    if (!match) continue;
    const [, lineText, columnText, kind, what] = match;
    const div = document.createElement('div');
    div.className = 'diagnostic';
    const head = document.createElement('span');
    head.className = kind;
    head.textContent = `line ${lineText}, column ${columnText}: ${kind}: ${what}`;
    const shown = (scriptLines[Number(lineText) - 1] || '').replace(/\r$/, '').replace(/^\uFEFF/, '');
    // The mark goes under the column's character: the line's characters
    // before it, hidden, keep its place whatever their widths.
    const pre = document.createElement('pre');
    const before = document.createElement('span');
    before.className = 'before-column';
    before.textContent = Array.from(shown).slice(0, Math.max(0, Number(columnText) - 1)).join('');
    pre.append(shown + '\n', before, '^');
    div.append(head, pre);
    parent.append(div);
  }
}

async function packScript(file) {
  const result = byId('pack-result');
  result.replaceChildren();
  const languages = needLanguages(result);
  if (!languages) return;
  let bytes = new Uint8Array(await file.arrayBuffer());
  if (looksLikeTextBinary(bytes)) {
    message(result, `${file.name} looks like a text binary (an offset table and 0x00 bytes, no byte order mark). ` +
        'Give it to section 2, which makes a script of it.', 'bad');
    return;
  }
  const budget = byId('budget').value;
  if (byId('budget').validity.badInput || (budget && !/^[1-9][0-9]*$/.test(budget))) {
    message(result, 'The budget must be a whole number of bytes, such as 20000.', 'bad');
    return;
  }
  const name = safeName(file.name, 'script.txt');
  const columns = byId('wrap-columns').value;
  if (columns) {
    // The texts broken to the text box first: the wrapped script is what
    // is checked, packed and offered.
    const wrapArgs = ['-w', columns];
    if (byId('pack-n').checked) wrapArgs.push('-n');
    const wrapped = await run('textwrap', [...wrapArgs, '-o', 'wrapped.txt', name], {[name]: bytes});
    for (const t of wrapped.lines.filter((l) => l.stream === 'err')) message(result, t.text, 'bad');
    if (!wrapped.files['wrapped.txt']) {
      message(result, `textwrap wrote no script (exit status ${wrapped.code}${wrapped.error ? ': ' + wrapped.error : ''}).`, 'bad');
      return;
    }
    bytes = wrapped.files['wrapped.txt'];
    download(result, stem(file.name) + '_wrapped.txt', bytes);
  }
  const files = {...languages, [name]: bytes};
  const checkArgs = [];
  if (columns) checkArgs.push('--max-columns=' + columns);
  if (byId('pack-n').checked) checkArgs.push('-n');
  const originalFile = byId('original-file').files[0];
  let originalBytes = null;
  if (originalFile) {
    originalBytes = new Uint8Array(await originalFile.arrayBuffer());
    // Named in the report as the person gave it, unless that name is taken.
    let originalName = safeName(originalFile.name, 'original.bin');
    if (originalName in files) originalName = 'original.bin';
    files[originalName] = originalBytes;
    checkArgs.push('--original=' + originalName);
  }
  if (budget) {
    checkArgs.push('--budget=' + budget);
    if (byId('budget-condensed').checked) checkArgs.push('--condensed');
  }
  checkArgs.push(name);
  const checked = await run('textcheck', checkArgs, files);
  const out = checked.lines.filter((l) => l.stream === 'out').map((l) => l.text);
  showDiagnostics(result, out, bytes);
  // The lines about the whole script: the budget, the comparison with the
  // original, and the summary, last.
  for (const line of out.filter((t) => t.startsWith(name + ': '))) {
    const bad = / error: /.test(line) || (/ entries, /.test(line) && checked.code !== 0);
    message(result, line, bad ? 'bad' : / entries, .* errors/.test(line) ? 'good' : '');
  }
  for (const t of checked.lines.filter((l) => l.stream === 'err')) message(result, t.text, 'bad');

  const packArgs = [];
  if (byId('pack-n').checked) packArgs.push('-N');
  if (byId('pack-q').checked) packArgs.push('-Q');
  packArgs.push(name);
  const packed = await run('textpack', packArgs, {...languages, [name]: bytes});
  const binaryName = stem(name) + '.bin';
  const binary = packed.files[binaryName];
  // Only what a run that succeeded wrote is offered.
  if (packed.code !== 0 || !binary) {
    const marked = bytes[0] === 0xEF && bytes[1] === 0xBB && bytes[2] === 0xBF;
    message(result, !marked && !byId('pack-q').checked
        ? 'The script has no byte order mark, and textpack asks before it packs such a script: ' +
          'save it as UTF-8 with a byte order mark ("UTF-8 with BOM"), or tick Q to pack it as it is.'
        : `textpack could not pack the script (exit status ${packed.code}): see the console below.`, 'bad');
    return;
  }
  download(result, stem(file.name) + '.bin', binary);
  const condensed = await run('shrinkwell', [binaryName], {[binaryName]: binary});
  const slim = condensed.code === 0 ? condensed.files[stem(name) + '_slim.bin'] : undefined;
  if (slim) download(result, stem(file.name) + '_slim.bin', slim);
  else if (condensed.code === 0) message(result, 'No entry can share another\'s bytes: there is no condensed file.');
  else message(result, `shrinkwell wrote no condensed file (exit status ${condensed.code}).`, 'bad');
  const table = document.createElement('table');
  const rows = [['file', 'bytes']];
  if (originalBytes) rows.push([originalFile.name + ' (original)', originalBytes.length]);
  rows.push([stem(file.name) + '.bin', binary.length]);
  if (slim) rows.push([stem(file.name) + '_slim.bin', slim.length]);
  for (const [i, row] of rows.entries()) {
    const tr = document.createElement('tr');
    for (const cell of row) {
      const td = document.createElement(i === 0 ? 'th' : 'td');
      td.textContent = typeof cell === 'number' ? cell.toLocaleString('en') : cell;
      tr.append(td);
    }
    table.append(tr);
  }
  result.append(table);
}

dropZone('dump-drop', 'dump-file', working('dump-result', dumpBinary));
dropZone('pack-drop', 'pack-file', working('pack-result', packScript));
