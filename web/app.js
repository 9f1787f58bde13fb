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

// The programs' words without the control characters that a console acts
// on and a page shows as boxes (textpack rings the bell before a question).
function printable(text) {
  return text.replace(/[\x00-\x08\x0B-\x1F\x7F]/g, '');
}

function say(text, stream) {
  const line = document.createElement('span');
  line.className = stream;
  line.textContent = printable(text) + '\n';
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
  p.textContent = printable(text);
  parent.append(p);
  return p;
}

// Asks the person a question in the page, as a console program would ask it
// on its console; resolves to true for the first answer.
function ask(parent, question, yes, no) {
  const box = document.createElement('div');
  box.className = 'question';
  box.setAttribute('role', 'group');
  box.setAttribute('aria-label', 'A question');
  const text = document.createElement('p');
  text.textContent = question;
  const yesButton = document.createElement('button');
  yesButton.type = 'button';
  yesButton.className = 'yes';
  yesButton.textContent = yes;
  const noButton = document.createElement('button');
  noButton.type = 'button';
  noButton.className = 'no';
  noButton.textContent = no;
  box.append(text, yesButton, noButton);
  parent.append(box);
  yesButton.focus();
  return new Promise((resolve) => {
    const answer = (given) => {
      box.remove();
      resolve(given);
    };
    yesButton.addEventListener('click', () => answer(true));
    noButton.addEventListener('click', () => answer(false));
  });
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
  const errors = errorLines(ran);
  if (!script) {
    message(result, `textdump wrote no script (exit status ${ran.code}).`, 'bad');
  } else {
    download(result, stem(file.name) + '.txt', script);
  }
  for (const line of errors) message(result, line, 'bad');
  if (script && errors.length === 0) message(result, 'No error line.', 'good');
  if (script) {
    message(result, `Edit ${stem(file.name)}.txt in a text editor and save it as "UTF-8 with BOM"; then give it to ` +
        'section 3, which makes the game\'s file of it. Keep a copy of the original file.', 'which-file');
  }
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
    // The line scrolls sideways by keyboard as by touch, and starts scrolled
    // so that the mark is in view.
    const pre = document.createElement('pre');
    pre.tabIndex = 0;
    pre.setAttribute('aria-label', `line ${lineText} of the script`);
    const before = document.createElement('span');
    before.className = 'before-column';
    before.textContent = Array.from(shown).slice(0, Math.max(0, Number(columnText) - 1)).join('');
    const mark = document.createElement('span');
    mark.className = 'mark';
    mark.textContent = '^';
    pre.append(shown + '\n', before, mark);
    div.append(head, pre);
    parent.append(div);
    const past = mark.getBoundingClientRect().right - pre.getBoundingClientRect().right;
    if (past > 0) pre.scrollLeft = past + pre.clientWidth / 3;
  }
}

// The lines that a program wrote to its standard error, not blank.
function errorLines(ran) {
  return ran.lines.filter((l) => l.stream === 'err').map((l) => l.text).filter((t) => t.trim());
}

// Packs the script `bytes` (named `name` in the programs' folder) with
// textpack and condenses the binary with shrinkwell; offers the files that
// succeeded as SHOWN.bin and SHOWN_slim.bin, says which of them goes back
// into the game (or, where textcheck found a problem that must be mended
// first, `mendFirst`, which says so), and resolves to them ({binary, slim};
// binary null when textpack failed).
async function packAndCondense(result, name, shown, bytes, languages, packArgs, mendFirst) {
  const packed = await run('textpack', [...packArgs, name], {...languages, [name]: bytes});
  const binaryName = stem(name) + '.bin';
  const binary = packed.files[binaryName];
  // Only what a run that succeeded wrote is offered.
  if (packed.code !== 0 || !binary) {
    for (const line of errorLines(packed)) message(result, line, 'bad');
    message(result, `textpack could not pack the script (exit status ${packed.code}), so there is no file for the game. ` +
        'Mend what the lines above say, then give the script again.', 'bad');
    return {binary: null, slim: null};
  }
  download(result, shown + '.bin', binary);
  const condensed = await run('shrinkwell', [binaryName], {[binaryName]: binary});
  const slim = condensed.code === 0 ? condensed.files[stem(name) + '_slim.bin'] || null : null;
  if (slim) download(result, shown + '_slim.bin', slim);
  else if (condensed.code !== 0) message(result, `shrinkwell could not condense the file (exit status ${condensed.code}).`, 'bad');
  const which = slim
    ? `The file to put back into the game: ${shown}_slim.bin. The game reads the same texts from it as from ${shown}.bin, ` +
      `and it is ${(binary.length - slim.length).toLocaleString('en')} bytes smaller, since entries that end alike share their bytes.`
    : `The file to put back into the game: ${shown}.bin` +
      (condensed.code === 0 ? ' (no entry can share another\'s bytes, so there is no smaller file).' : '.');
  if (mendFirst) {
    message(result, mendFirst, 'which-file bad');
  } else {
    message(result, which + ' Keep a copy of the game\'s original file.', 'which-file');
  }
  return {binary, slim};
}

async function packScript(file) {
  const result = byId('pack-result');
  result.replaceChildren();
  const languages = needLanguages(result);
  if (!languages) return;
  let bytes = new Uint8Array(await file.arrayBuffer());
  const given = bytes;
  if (looksLikeTextBinary(bytes)) {
    message(result, `${file.name} looks like a game text file (an offset table and 0x00 bytes, no byte order mark), ` +
        'not a script. Give it to section 2, which makes a script of it.', 'bad');
    return;
  }
  const budget = byId('budget').value;
  if (byId('budget').validity.badInput || (budget && !/^[1-9][0-9]*$/.test(budget))) {
    message(result, 'The room for the file must be a whole number of bytes, such as 20000.', 'bad');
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
    for (const line of errorLines(wrapped)) message(result, line, 'bad');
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
    const bad = / error: /.test(line) || (/^[^:]*: \d+ entries, /.test(line) && checked.code !== 0);
    message(result, line, bad ? 'bad' : / entries, .* errors/.test(line) ? 'good' : '');
  }
  for (const line of errorLines(checked)) message(result, line, 'bad');

  const lineErrors = out.filter((t) => /^[^:]*:\d+:\d+: error: /.test(t)).length;
  // textpack asks before it packs a script without a byte order mark: the
  // page asks instead, and packs it as Q does when the answer is yes. A
  // script with errors is not asked about: what textcheck said comes first
  // (a file saved as UTF-16 has no mark either, and textpack refuses it).
  let packUnmarked = byId('pack-q').checked || lineErrors > 0;
  if (!hasByteOrderMark(given) && !packUnmarked) {  // textwrap keeps the mark, or what is taken for one
    packUnmarked = await ask(result, `${file.name} has no byte order mark: it was saved as "UTF-8" rather than ` +
        '"UTF-8 with BOM". textpack packs it all the same if it is UTF-8 or plain ASCII text. Pack it anyway?',
        'Pack it anyway', 'Do not pack it');
    if (!packUnmarked) {
      message(result, 'Not packed. Save the script as "UTF-8 with BOM" in your editor and give it again, ' +
          `or answer "Pack it anyway".`, 'bad');
      return;
    }
  }
  const packArgs = [];
  if (byId('pack-n').checked) packArgs.push('-N');
  if (packUnmarked) packArgs.push('-Q');
  const mendFirst = lineErrors > 0
    ? 'textcheck found errors in the script: these files do not hold what those lines say. ' +
      'Mend them and give the script again before you put a file back into the game.'
    : checked.code === 1
      ? 'These files are bigger than the room you gave: shorten some texts and give the script again ' +
        'before you put a file back into the game.'
      : null;
  const {binary, slim} = await packAndCondense(result, name, stem(file.name), bytes, languages, packArgs, mendFirst);
  if (!binary) return;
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

// --- PO files --------------------------------------------------------------

// A PO template of a script, or of a text binary through the script that
// textdump makes of it.
async function makeTemplate(file) {
  const result = byId('po-template-result');
  result.replaceChildren();
  const languages = needLanguages(result);
  if (!languages) return;
  let bytes = new Uint8Array(await file.arrayBuffer());
  let name = safeName(file.name, 'script.txt');
  if (looksLikeTextBinary(bytes)) {
    const binaryName = safeName(file.name, 'input.bin');
    const dumped = await run('textdump', [binaryName], {...languages, [binaryName]: bytes});
    const script = dumped.files[stem(binaryName) + '.txt'];
    const problems = errorLines(dumped);
    if (dumped.code !== 0 || !script || problems.length > 0) {
      for (const line of problems) message(result, line, 'bad');
      message(result, `textdump could not read every entry of ${file.name} (exit status ${dumped.code}), so there is no template: ` +
          'a template of a damaged file would lose the entries it could not read.', 'bad');
      return;
    }
    bytes = script;
    name = stem(binaryName) + '.txt';
  }
  const templateName = stem(name) + '.pot';
  const args = ['extract', '-o', templateName, name];
  const extracted = await run('textpo', args, {...languages, [name]: bytes});
  for (const line of errorLines(extracted)) message(result, line, extracted.code === 0 ? '' : 'bad');
  const template = extracted.files[templateName];
  if (extracted.code !== 0 || !template) {
    message(result, `textpo could not make a template (exit status ${extracted.code}).`, 'bad');
    return;
  }
  download(result, stem(file.name) + '.pot', template);
  message(result, `Upload ${stem(file.name)}.pot to your translation platform, or open it in a PO editor. ` +
      'Each message is one entry; its context is the entry number.', 'which-file');
}

// A translated PO file applied to the script it was made from: the
// translated script, and the game's file packed from it.
async function applyTranslations() {
  const result = byId('po-apply-result');
  result.replaceChildren();
  const languages = needLanguages(result);
  if (!languages) return;
  const poFile = byId('po-file').files[0], scriptFile = byId('po-script-file').files[0];
  if (!poFile || !scriptFile) {
    message(result, 'Give both files first: the translated PO file and the script it was made from.', 'bad');
    return;
  }
  const scriptBytes = new Uint8Array(await scriptFile.arrayBuffer());
  if (looksLikeTextBinary(scriptBytes)) {
    message(result, `${scriptFile.name} looks like a game text file, not a script: make a script of it in section 2 first.`, 'bad');
    return;
  }
  const poName = safeName(poFile.name, 'translation.po');
  let scriptName = safeName(scriptFile.name, 'script.txt');
  if (scriptName === poName) scriptName = 'script.txt';
  const args = ['apply'];
  if (byId('po-n').checked) args.push('-n');
  if (byId('po-empty').checked) args.push('--untranslated=empty');
  args.push('-o', 'translated.txt', poName, scriptName);
  const applied = await run('textpo', args, {...languages, [poName]: new Uint8Array(await poFile.arrayBuffer()),
                                            [scriptName]: scriptBytes});
  for (const line of errorLines(applied)) message(result, line, applied.code === 0 ? '' : 'bad');
  const translated = applied.files['translated.txt'];
  if (applied.code !== 0 || !translated) {
    message(result, `textpo could not apply the translations (exit status ${applied.code}), so there is no translated script.`, 'bad');
    return;
  }
  const shown = stem(scriptFile.name);
  download(result, shown + '_translated.txt', translated);
  // textpo writes the script numbered and with a byte order mark, as
  // textpack reads it without options.
  await packAndCondense(result, stem(scriptName) + '.txt', shown, translated, languages, []);
}

dropZone('dump-drop', 'dump-file', working('dump-result', dumpBinary));
dropZone('pack-drop', 'pack-file', working('pack-result', packScript));
dropZone('po-template-drop', 'po-template-file', working('po-template-result', makeTemplate));
byId('po-apply').addEventListener('click', working('po-apply-result', applyTranslations));
