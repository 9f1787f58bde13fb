// The page: it keeps the language files, hands each job to the worker, and
// tells the person what the programs decided, in words, with what they
// printed under "Details". What a file is, whether a script is clean and
// whether textpack asks about a byte order mark, the programs say, and
// Verdicts (verdicts.js) reads it; the names of what they write are theirs.
'use strict';

const byId = (id) => document.getElementById(id);

const kShownDiagnostics = 200;   // diagnostics shown at once; the whole report is a download
const kShownPerGroup = 20;       // of one kind
const kShownLines = 200;         // of a program's lines in a result
const kConsoleLinesPerRun = 400; // of a program's lines in the console

// The worker, made from the sources that this page carries, so that the page
// works from a local folder as from any server and fetches nothing.
function startWorker() {
  const parts = [];
  const wasm = {};
  for (const element of document.querySelectorAll('script[data-tool]')) {
    parts.push(atob(element.dataset.module));
    wasm[element.dataset.tool] = base64Bytes(element.textContent.trim()).buffer;
  }
  parts.push(byId('verdicts').textContent, byId('worker-source').textContent);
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
  if (message.kind === 'lines') {
    job.lines.push(...message.lines);
    sayLines(job, message.lines);
    return;
  }
  jobs.delete(message.id);
  const dropped = message.dropped || {out: 0, err: 0};
  job.hidden += dropped.out + dropped.err;
  if (job.hidden > 0) say(`… and ${count(job.hidden, 'more line')} (not shown here)`, 'command');
  if (jobs.size === 0) {
    byId('progress').hidden = true;
    byId('status').textContent = '';
  }
  job.resolve({code: message.code, files: message.files, lines: job.lines, dropped, report: message.report,
               stdout: message.stdout, error: message.error});
};

// Runs `tool` with `args` on `files` ({name: Uint8Array}, copied for the
// worker); resolves to its exit code, the files it made, the lines it
// printed, and with `report` (textcheck --format=json of the script named
// so) what the page shows of its log (with `levels`, each result's entry and
// level besides).
function run(tool, args, files, {stdin = '', report = null, capture = false, levels = false} = {}) {
  byId('progress').hidden = false;
  const size = Object.values(files).reduce((sum, bytes) => sum + bytes.length, 0);
  byId('status').textContent = `${tool} is working on ${(size / 1e6).toFixed(1)} MB…`;
  say('$ ' + [tool, ...args].join(' '), 'command');
  return new Promise((resolve) => {
    const id = nextJob++;
    jobs.set(id, {resolve, lines: [], shown: 0, hidden: 0});
    const reportOptions = report ? {script: report, limit: kShownDiagnostics, perGroup: kShownPerGroup, levels} : null;
    worker.postMessage({kind: 'run', id, tool, args, files, stdin, capture: capture || !!report, report: reportOptions});
  });
}

// The programs' words without the control characters that a console acts
// on and a page shows as boxes (textpack rings the bell before a question).
function printable(text) {
  return text.replace(/[\x00-\x08\x0B-\x1F\x7F]/g, '');
}

function consoleLine(text, stream) {
  const line = document.createElement('span');
  line.className = stream;
  line.textContent = printable(text) + '\n';
  return line;
}

function say(text, stream) {
  byId('console').append(consoleLine(text, stream));
  byId('console').scrollTop = byId('console').scrollHeight;
}

// A batch of a run's lines into the console, the first kConsoleLinesPerRun of them.
function sayLines(job, lines) {
  const room = Math.max(0, kConsoleLinesPerRun - job.shown);
  const shown = lines.slice(0, room);
  job.shown += shown.length;
  job.hidden += lines.length - shown.length;
  if (shown.length === 0) return;
  const fragment = document.createDocumentFragment();
  for (const line of shown) fragment.append(consoleLine(line.text, line.stream));
  byId('console').append(fragment);
  byId('console').scrollTop = byId('console').scrollHeight;
}

function count(n, word, plural) {
  return `${n.toLocaleString('en')} ${n === 1 ? word : plural || word + 's'}`;
}

// The lines that a program wrote to its standard error, not blank (the
// first few thousand of them: ran.dropped.err more were not sent).
function errorLines(ran) {
  return ran.lines.filter((l) => l.stream === 'err').map((l) => l.text).filter((t) => t.trim());
}

// --- What a file is, in the page's words -----------------------------------

const kKindWords = {
  'script': 'looks like a script (the text file that you edit)',
  'language-file': 'looks like a language file (a list of the game\'s characters)',
  'po': 'is a PO file (a catalogue of translations)',
  'text-binary': 'looks like a game text file',
  'no-text': 'holds no text (is it a picture, an archive or a program?)',
  'empty': 'is empty',
};
const kKindWhere = {
  'script': 'Give it to section 3, which makes the game\'s file of it.',
  'language-file': 'Give it in section 1 as a language file.',
  'po': 'Give it to section 4, "Apply a translated PO file", with the script it was made from.',
  'text-binary': 'Give it to section 2, which makes a script of it.',
  'no-text': 'Check that you picked the right file.',
  'empty': 'Check that you picked the right file, and that it was saved.',
};

function kindSentence(shownName, kind, wanted) {
  if (!kKindWords[kind]) return `${shownName} is not ${wanted}.`;
  return `${shownName} ${kKindWords[kind]}, not ${wanted}. ${kKindWhere[kind]}`;
}

// What the programs take `bytes` (named `name` in their folder) for:
// textcheck's verdict on it, one of the kinds of kKindWords.
async function kindOf(name, bytes, languages) {
  const ran = await run('textcheck', ['--format=json', name], {...languages, [name]: bytes}, {report: name});
  return ran.report && ran.report.properties ? ran.report.properties.fileKind : null;
}

// --- The language files, kept in the browser's storage -------------------

const kStore = {base: 'wrenfall.japanese.txt', large: 'wrenfall.japaneselarge.txt'};
const [kBaseName, kLargeName] = Verdicts.kLanguageFileNames;

function storedLanguage(which) {
  const text = localStorage.getItem(kStore[which]);
  return text === null ? null : base64Bytes(text);
}

function showLanguages(message, bad) {
  const base = storedLanguage('base'), large = storedLanguage('large');
  const parts = [];
  parts.push(base ? `base set: ${count(base.length, 'byte')}` : 'base set: not given');
  parts.push(large ? `large set: ${count(large.length, 'byte')}` : 'large set: not given');
  byId('languages-status').textContent = (message ? message + ' ' : '') + parts.join('; ') + '.';
  byId('languages-status').className = bad ? 'message bad' : 'message';
}

// A language file is kept once the programs take it as one: textcheck opens
// it as they all do, beside the other one (or itself, while the other is
// not given yet).
async function takeLanguage(which, file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const other = storedLanguage(which === 'base' ? 'large' : 'base') || bytes;
  const files = which === 'base' ? {[kBaseName]: bytes, [kLargeName]: other} : {[kBaseName]: other, [kLargeName]: bytes};
  const ran = await run('textcheck', ['--format=json', kBaseName], files, {report: kBaseName});
  const unusable = ran.report && ran.report.unusable;
  if (!ran.report || ran.report.unreadable || (unusable && (unusable.file === (which === 'base' ? kBaseName : kLargeName) ||
                                                             other === bytes))) {
    const kind = unusable ? unusable.kind : null;
    showLanguages(kind ? `${file.name} was not kept: it ${kKindWords[kind]}, not a language file. Give the file ` +
                         `${which === 'base' ? kBaseName : kLargeName} that came with the tools.`
                       : `${file.name} was not kept: the programs could not read it as a language file.`, true);
    return;
  }
  localStorage.setItem(kStore[which], bytesBase64(bytes));
  showLanguages(`${file.name} kept.`);
  document.dispatchEvent(new Event('languages'));  // the translating section checks with them from now on
}

function languageFiles() {
  const base = storedLanguage('base'), large = storedLanguage('large');
  if (!base || !large) return null;
  return {[kBaseName]: base, [kLargeName]: large};
}

byId('base-file').addEventListener('change', (e) => e.target.files[0] && takeLanguage('base', e.target.files[0]));
byId('large-file').addEventListener('change', (e) => e.target.files[0] && takeLanguage('large', e.target.files[0]));
byId('forget').addEventListener('click', () => {
  localStorage.removeItem(kStore.base);
  localStorage.removeItem(kStore.large);
  showLanguages('The language files are forgotten.');
});
showLanguages();

// --- Drop zones and results ----------------------------------------------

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
  return async (...args) => {
    const result = byId(resultId);
    result.dataset.state = 'working';
    try {
      await handler(...args);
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

// A folded list of lines: what a program said, or what it reported of the
// entries, the first kShownLines of them.
function foldedLines(parent, summary, lines, open) {
  const details = document.createElement('details');
  details.className = 'program-lines';
  if (open) details.open = true;
  const head = document.createElement('summary');
  head.textContent = summary;
  const pre = document.createElement('pre');
  pre.tabIndex = 0;
  pre.setAttribute('aria-label', summary);
  const shown = lines.slice(0, kShownLines);
  pre.textContent = shown.map(printable).join('\n') +
      (lines.length > shown.length ? `\n… and ${count(lines.length - shown.length, 'more line')}` : '');
  details.append(head, pre);
  parent.append(details);
  return details;
}

// The program's own lines, under "Details".
function programLines(parent, tool, ran) {
  const lines = errorLines(ran);
  if (ran.error) lines.push(`(the page could not run ${tool} to its end: ${ran.error})`);
  if (lines.length > 0) foldedLines(parent, `Details: what ${tool} said`, lines);
}

// Asks the person a question in the page, as a console program would ask it
// on its console; resolves to true for the first answer.
// The first answer has the focus, but for a question whose yes loses work
// (`safeFirst`): there Enter gives the safe answer.
function ask(parent, question, yes, no, safeFirst) {
  const box = document.createElement('div');
  box.className = 'question';
  box.setAttribute('role', 'group');
  box.setAttribute('aria-label', 'A question');
  const text = document.createElement('p');
  text.textContent = question;
  const yesButton = button(yes, 'yes');
  const noButton = button(no, 'no');
  box.append(text, yesButton, noButton);
  parent.append(box);
  (safeFirst ? noButton : yesButton).focus();
  return new Promise((resolve) => {
    const answer = (given) => {
      box.remove();
      resolve(given);
    };
    yesButton.addEventListener('click', () => answer(true));
    noButton.addEventListener('click', () => answer(false));
  });
}

function button(label, className) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = className;
  b.textContent = label;
  return b;
}

function download(parent, name, bytes, label) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  a.download = name;
  a.textContent = label || `Download ${name}`;
  a.className = 'download';
  const p = document.createElement('p');
  p.append(a, ` (${count(bytes.length, 'byte')})`);
  parent.append(p);
  return a;
}

// The one file that a run made, as [name, bytes], or null.
function madeFile(ran) {
  const names = Object.keys(ran.files);
  return names.length === 1 ? [names[0], ran.files[names[0]]] : null;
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

// A number typed into a field: null when empty, NaN when it is no whole number from 1.
function wholeNumber(id) {
  const field = byId(id);
  if (field.validity.badInput) return NaN;
  const value = field.value.trim();
  if (!value) return null;
  return /^[1-9][0-9]*$/.test(value) ? Number(value) : NaN;
}

// --- Text binary to script -----------------------------------------------

// Dumps the game text file `bytes` (the person's `shownName`); resolves to
// the script textdump wrote, {name, bytes}, or null, having said why.
async function dumpToScript(result, shownName, bytes, languages, args) {
  const name = Verdicts.folderName(shownName, [], 'game.bin');
  const ran = await run('textdump', [...args, name], {...languages, [name]: bytes});
  const made = madeFile(ran);
  if (ran.code === 0 && made) return {name: made[0], bytes: made[1], reported: errorLines(ran), more: ran.dropped.err};
  if (Verdicts.notATextBinary(ran.code)) {
    message(result, kindSentence(shownName, await kindOf(name, bytes, languages), 'a game text file'), 'bad');
  } else {
    message(result, `${shownName} could not be read to its end, so there is no script of it: ` +
        'what textdump said is under "Details".', 'bad');
  }
  programLines(result, 'textdump', ran);
  return null;
}

async function dumpBinary(file) {
  const result = byId('dump-result');
  result.replaceChildren();
  const languages = needLanguages(result);
  if (!languages) return;
  // The options as they stand when the file is given: a box ticked while
  // the file is read changes the next run, not this one.
  const args = [];
  if (byId('dump-n').checked) args.push('-N');
  if (byId('dump-f').checked) args.push('-F');
  const bytes = new Uint8Array(await file.arrayBuffer());
  const script = await dumpToScript(result, file.name, bytes, languages, args);
  if (!script) return;
  download(result, script.name, script.bytes);
  if (script.reported.length > 0) {
    message(result, `textdump reported ${count(script.reported.length + script.more, 'problem')} in ${file.name}: the script ` +
        'leaves out what it could not read (each line names the entry, in hexadecimal).', 'bad');
    foldedLines(result, 'The entries that textdump reported', script.reported, true).classList.add('reported');
  } else {
    message(result, 'No error line.', 'good');
  }
  if (args.includes('-F')) {
    message(result, `${script.name} leaves out the game's own characters (F): its texts hold only their plain ` +
        'ASCII letters. A game file packed from it loses every Japanese character, so use it to read the texts, ' +
        'not to make the game\'s file.', 'bad');
  }
  message(result, `Edit ${script.name} in a text editor and save it as "UTF-8 with BOM"; then give it to ` +
      `section 3, which makes the game's file of it. Keep a copy of ${file.name}, the game's original.`, 'which-file');
}

// --- Script to binary ----------------------------------------------------

// Shows what textcheck found: a summary in words, then the diagnostics,
// grouped by what they say, each with the script's line and a mark under
// its column, at most kShownDiagnostics of them.
function showReport(parent, report, shownName) {
  const p = report.properties;
  message(parent, `${shownName}: ${count(p.entries, 'entry', 'entries')}, ${count(p.packedBytes, 'byte')} packed, ` +
      `${count(p.condensedBytes, 'byte')} condensed.`, 'summary');
  const tally = [count(p.errors, 'error'), count(p.warnings, 'warning')];
  if (report.counts.note) tally.push(count(report.counts.note, 'note'));
  message(parent, tally.join(', ') + '.', p.errors > 0 ? 'bad tally' : 'good tally');
  if (p.budget) {
    const b = p.budget;
    const what = b.of === 'condensed' ? 'the condensed file' : 'the packed file';
    if (!b.checked) {
      message(parent, `The room for ${what} could not be checked: the table is too large to condense here.`, 'bad');
    } else if (b.over) {
      message(parent, `Over the room you gave: ${what} takes ${count(b.usedBytes, 'byte')}, ` +
          `${count(b.usedBytes - b.bytes, 'byte')} more than the ${count(b.bytes, 'byte')} the game has room for. ` +
          'Shorten some texts.', 'bad');
    } else {
      message(parent, `Within the room you gave: ${what} takes ${count(b.usedBytes, 'byte')} of ${count(b.bytes, 'byte')}.`, 'good');
    }
  }
  if (p.original) {
    const o = p.original;
    const change = (now) => (now >= o.bytes ? '+' : '-') + count(Math.abs(now - o.bytes), 'byte');
    message(parent, `Against ${o.name} (the original, ${count(o.entries, 'entry', 'entries')}, ` +
        `${count(o.bytes, 'byte')}): packed ${change(p.packedBytes)}, condensed ${change(p.condensedBytes)}; ` +
        `${count(o.entriesGrew, 'entry', 'entries')} grew.`, 'against');
  }
  const marks = [];
  for (const group of report.groups) {
    const section = document.createElement('div');
    section.className = 'diagnostic-group';
    const head = document.createElement('p');
    head.className = 'group-head ' + group.level;
    head.textContent = `${group.level}: ${group.message}` + (group.count > 1 ? ` (${count(group.count, 'time')})` : '');
    section.append(head);
    for (const d of group.shown) section.append(diagnosticElement(d, marks));
    if (group.count > group.shown.length) {
      message(section, `… and ${(group.count - group.shown.length).toLocaleString('en')} more like these.`, 'more');
    }
    parent.append(section);
  }
  // Each quoted line starts scrolled so that its mark is in view: the
  // places read all at once, then the scrolls set, one layout for all.
  const past = marks.map(({pre, mark}) => mark.getBoundingClientRect().right - pre.getBoundingClientRect().right);
  marks.forEach(({pre}, i) => { if (past[i] > 0) pre.scrollLeft = past[i] + pre.clientWidth / 3; });
}

function diagnosticElement(d, marks) {
  const div = document.createElement('div');
  div.className = 'diagnostic';
  const head = document.createElement('span');
  head.className = d.level;
  const where = d.line > 0 ? `line ${d.line}, column ${d.column}` : 'the whole script';
  head.textContent = `${where}${d.entry ? `, entry ${d.entry}` : ''}`;  // what it says is its group's head
  div.append(head);
  if (d.quote) {
    // The mark goes under the column's character: the line's characters
    // before it, hidden, keep its place whatever their widths. The line
    // scrolls sideways by keyboard as by touch.
    const pre = document.createElement('pre');
    pre.tabIndex = 0;
    pre.setAttribute('aria-label', `line ${d.line} of the script`);
    const before = document.createElement('span');
    before.className = 'before-column';
    before.textContent = d.quote.before;
    const mark = document.createElement('span');
    mark.className = 'mark';
    mark.textContent = '^';
    pre.append(d.quote.text + '\n', before, mark);
    div.append(pre);
    marks.push({pre, mark});
  }
  return div;
}

// A button that makes the whole report, as textcheck writes it, a download.
function reportDownload(parent, args, files, name) {
  const b = button('Download the whole report', 'report');
  parent.append(b);
  b.addEventListener('click', working(parent.id, async () => {
    b.disabled = true;
    const ran = await run('textcheck', args, files, {capture: true});
    const a = download(parent, stem(name) + '-report.txt', new TextEncoder().encode(ran.stdout + '\n'),
                       `Download ${stem(name)}-report.txt (the whole report)`);
    b.replaceWith(a.parentNode);
    a.click();
  }));
}

// Packs the script `bytes` (named `name` in the programs' folder) with
// textpack and condenses the binary with shrinkwell; offers what each made,
// under the names they gave it, and resolves to {binary, slim} ([name,
// bytes] each, or null), having said why where one is missing.
async function packAndCondense(result, name, bytes, languages, packArgs) {
  const packed = await run('textpack', [...packArgs, name], {...languages, [name]: bytes});
  const binary = packed.code === 0 ? madeFile(packed) : null;
  // Only what a run that succeeded wrote is offered.
  if (!binary) {
    message(result, 'textpack could not pack the script, so there is no file for the game: what it said is under ' +
        '"Details".', 'bad');
    programLines(result, 'textpack', packed);
    return {binary: null, slim: null};
  }
  download(result, binary[0], binary[1]);
  const condensed = await run('shrinkwell', [binary[0]], {[binary[0]]: binary[1]});
  const slim = condensed.code === 0 ? madeFile(condensed) : null;
  if (slim) {
    download(result, slim[0], slim[1]);
  } else if (condensed.code === 0) {
    message(result, 'There is no smaller file: no entry ends like another, so none can share its bytes.');
  } else if (Verdicts.tooFewToCondense(condensed.code)) {
    message(result, 'There is no smaller file: fewer than two entries have a text, so none can share another\'s bytes.');
  } else {
    message(result, 'shrinkwell could not make a smaller file: what it said is under "Details". ' +
        `${binary[0]} is the file for the game.`, 'bad');
    programLines(result, 'shrinkwell', condensed);
  }
  return {binary, slim};
}

// Which file goes back into the game, and under which name.
function whichFile(result, binary, slim, original) {
  const [chosen] = slim || binary;
  const under = original
    ? `under the name of the original, ${original}, in place of it`
    : 'under the name of the game\'s original file (the one the script was made from), in place of it';
  const why = slim
    ? ` The game reads the same texts from it as from ${binary[0]}, and it is ` +
      `${count(binary[1].length - slim[1].length, 'byte')} smaller, since entries that end alike share their bytes.`
    : '';
  message(result, `The file to put back into the game: ${chosen}. Put it into the game's folder ${under}, ` +
      `after you keep a copy of the original.${why}`, 'which-file');
}

function sizeTable(result, rows) {
  const table = document.createElement('table');
  const caption = document.createElement('caption');
  caption.textContent = 'The sizes of the files';
  table.append(caption);
  for (const [i, row] of [['file', 'bytes'], ...rows].entries()) {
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

// Checks the script with textcheck and, where it is clean (and, without a
// byte order mark, the person says so), packs and condenses it; where it
// is not, offers the files only behind "Make the files anyway".
// `job`: {shownName, name, bytes, languages, inSeries, quiet, original
// ({name, bytes}) or null, budget, condensedBudget, columns, originalName}.
async function checkAndPack(result, job) {
  const files = {...job.languages, [job.name]: job.bytes};
  const args = ['--format=json'];
  if (job.columns) args.push('--max-columns=' + job.columns);
  if (job.inSeries) args.push('-n');
  if (job.original) {
    const originalName = Verdicts.folderName(job.original.name, [job.name], 'original.bin');
    files[originalName] = job.original.bytes;
    args.push('--original=' + originalName);
  }
  if (job.budget) {
    args.push('--budget=' + job.budget);
    if (job.condensedBudget) args.push('--condensed');
  }
  args.push(job.name);
  const checked = await run('textcheck', args, files, {report: job.name});
  const report = checked.report;
  if (!report || report.unreadable || !report.properties) {
    message(result, `${job.shownName} could not be checked: what textcheck said is under "Details".`, 'bad');
    programLines(result, 'textcheck', checked);
    return;
  }
  const kind = report.properties.fileKind;
  if (!Verdicts.isScriptKind(kind)) {
    message(result, kindSentence(job.shownName, kind, 'a script'), 'bad which-file');
    return;
  }
  showReport(result, report, job.shownName);
  reportDownload(result, args.filter((a) => a !== '--format=json'), files, job.name);

  const packArgs = job.inSeries ? ['-N'] : [];
  if (!Verdicts.packs(report.properties)) {
    message(result, `No file for the game: textpack makes none of ${job.shownName} as it is. Mend what the ` +
        'lines above say and give the script again.', 'bad which-file');
    return;
  }
  if (!Verdicts.clean(report.properties)) {
    message(result, `No file for the game: textcheck found ${count(report.properties.errors, 'error')} in ` +
        `${job.shownName}${report.properties.budget && report.properties.budget.over ? ', or it takes more than the room you gave' : ''}. ` +
        'A game file made from it would not hold what its lines say. Mend what the lines above say and give the ' +
        'script again.', 'bad which-file');
    const anyway = button('Make the files anyway', 'anyway');
    result.append(anyway);
    anyway.addEventListener('click', working(result.id, async () => {
      anyway.remove();
      message(result, 'Made anyway, from a script with errors: do not put these files into the game before ' +
          'you mend the script.', 'bad');
      await packAndCondense(result, job.name, job.bytes, job.languages, [...packArgs, '-Q']);
    }));
    return;
  }
  // textpack asks before it packs a script without a byte order mark: the
  // page asks instead, and packs it as Q does when the answer is yes.
  if (Verdicts.asksAboutMark(report.properties)) {
    const packIt = job.quiet || await ask(result, `${job.shownName} has no byte order mark: it was saved as ` +
        '"UTF-8" rather than "UTF-8 with BOM". textpack packs it all the same if it is UTF-8 or plain ASCII text. ' +
        'Pack it anyway?', 'Pack it anyway', 'Do not pack it');
    if (!packIt) {
      message(result, 'Not packed. Save the script as "UTF-8 with BOM" in your editor and give it again, ' +
          'or answer "Pack it anyway".', 'bad');
      return;
    }
    packArgs.push('-Q');
  }
  const {binary, slim} = await packAndCondense(result, job.name, job.bytes, job.languages, packArgs);
  if (!binary) return;
  whichFile(result, binary, slim, job.original ? job.original.name : job.originalName);
  const rows = [];
  if (job.original) rows.push([`${job.original.name} (the original)`, job.original.bytes.length]);
  rows.push([binary[0], binary[1].length]);
  if (slim) rows.push([slim[0], slim[1].length]);
  sizeTable(result, rows);
}

// The options of section 3 that are numbers; null, having said why, when one
// is not a whole number from 1.
function packNumbers(result) {
  const budget = wholeNumber('budget'), columns = wholeNumber('wrap-columns');
  if (Number.isNaN(budget)) {
    message(result, 'The room for the file must be a whole number of bytes, such as 20000.', 'bad');
    return null;
  }
  if (Number.isNaN(columns)) {
    message(result, 'The width of the lines must be a whole number of characters from 1, such as 30.', 'bad');
    return null;
  }
  return {budget, columns};
}

async function packScript(file) {
  const result = byId('pack-result');
  result.replaceChildren();
  const languages = needLanguages(result);
  if (!languages) return;
  const numbers = packNumbers(result);
  if (!numbers) return;
  // The options as they stand when the file is given (see dumpBinary).
  const inSeries = byId('pack-n').checked, quiet = byId('pack-q').checked;
  const condensedBudget = byId('budget-condensed').checked;
  const originalFile = byId('original-file').files[0];
  let bytes = new Uint8Array(await file.arrayBuffer());
  const name = Verdicts.folderName(file.name, [], 'script.txt');
  if (numbers.columns) {
    // The texts broken to the text box first: the wrapped script is what
    // is checked, packed and offered.
    const wrapArgs = ['-w', String(numbers.columns)];
    if (inSeries) wrapArgs.push('-n');
    const wrappedName = stem(name) + '_wrapped.txt';
    const wrapped = await run('textwrap', [...wrapArgs, '-o', wrappedName, name], {[name]: bytes});
    if (wrapped.code !== 0 || !wrapped.files[wrappedName]) {
      const kind = await kindOf(name, bytes, languages);
      message(result, Verdicts.isScriptKind(kind)
        ? `The texts of ${file.name} could not be broken into lines: what textwrap said is under "Details".`
        : kindSentence(file.name, kind, 'a script'), 'bad');
      programLines(result, 'textwrap', wrapped);
      return;
    }
    bytes = wrapped.files[wrappedName];
    download(result, wrappedName, bytes);
  }
  const original = originalFile ? {name: originalFile.name, bytes: new Uint8Array(await originalFile.arrayBuffer())} : null;
  await checkAndPack(result, {
    shownName: file.name, name, bytes, languages, inSeries, quiet, original, budget: numbers.budget, condensedBudget,
    columns: numbers.columns,
  });
}

// --- PO files --------------------------------------------------------------

// A script for textpo: the file itself, or the script that textdump makes of
// a game text file. Resolves to {name, bytes, fromGame} or null, having said why.
async function scriptFor(result, file, languages, wanted) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const name = Verdicts.folderName(file.name, [], 'script.txt');
  const kind = await kindOf(name, bytes, languages);
  if (kind === 'text-binary') {
    const script = await dumpToScript(result, file.name, bytes, languages, []);
    if (!script) return null;
    if (script.reported.length > 0) {
      message(result, `textdump could not read every entry of ${file.name}: a ${wanted} of it would lose the ` +
          'entries it could not read, so there is none.', 'bad');
      foldedLines(result, 'The entries that textdump reported', script.reported);
      return null;
    }
    return {name: script.name, bytes: script.bytes, fromGame: file.name};
  }
  if (!Verdicts.isScriptKind(kind)) {
    message(result, kindSentence(file.name, kind, 'a script or a game text file'), 'bad');
    return null;
  }
  return {name, bytes, fromGame: null};
}

// A PO template of a script, or of a game text file through the script that
// textdump makes of it.
async function makeTemplate(file) {
  const result = byId('po-template-result');
  result.replaceChildren();
  const languages = needLanguages(result);
  if (!languages) return;
  const script = await scriptFor(result, file, languages, 'template');
  if (!script) return;
  const templateName = stem(script.name) + '.pot';
  const extracted = await run('textpo', ['extract', '-o', templateName, script.name], {...languages, [script.name]: script.bytes});
  const template = extracted.files[templateName];
  if (extracted.code !== 0 || !template) {
    message(result, `There is no template of ${file.name}: what textpo said is under "Details".`, 'bad');
    programLines(result, 'textpo', extracted);
    return;
  }
  download(result, templateName, template);
  programLines(result, 'textpo', extracted);
  message(result, `Upload ${templateName} to your translation platform, or open it in a PO editor. ` +
      'Each message is one entry; its context is the entry number. ' +
      `When it is translated, apply it below to ${file.name}, the file it was made from.`, 'which-file');
}

// A translated PO file applied to the script it was made from (or to the
// game text file, dumped again): the translated script, checked as section
// 3 checks a script, and the game's file packed from it.
async function applyTranslations() {
  const result = byId('po-apply-result');
  result.replaceChildren();
  const languages = needLanguages(result);
  if (!languages) return;
  const poFile = byId('po-file').files[0], scriptFile = byId('po-script-file').files[0];
  if (!poFile || !scriptFile) {
    message(result, 'Give both files first: the translated PO file and the script or game text file it was made from.', 'bad');
    return;
  }
  // The options as they stand when the files are given (see dumpBinary).
  const args = ['apply'];
  if (byId('po-n').checked) args.push('-n');
  if (byId('po-empty').checked) args.push('--untranslated=empty');
  const poBytes = new Uint8Array(await poFile.arrayBuffer());
  const poName = Verdicts.folderName(poFile.name, [], 'translation.po');
  const poKind = await kindOf(poName, poBytes, languages);
  if (poKind !== 'po') {
    message(result, kindSentence(poFile.name, poKind, 'a PO file'), 'bad');
    return;
  }
  const script = await scriptFor(result, scriptFile, languages, 'translation');
  if (!script) return;
  if (script.name === poName) script.name = Verdicts.folderName(script.name, [poName], 'script.txt');
  const translatedName = stem(script.name) + '_translated.txt';
  args.push('-o', translatedName, poName, script.name);
  const applied = await run('textpo', args, {...languages, [poName]: poBytes, [script.name]: script.bytes});
  const translated = applied.files[translatedName];
  if (applied.code !== 0 || !translated) {
    message(result, `The translations of ${poFile.name} could not be applied to ${scriptFile.name}, so there is ` +
        'no translated script: what textpo said is under "Details".', 'bad');
    programLines(result, 'textpo', applied);
    return;
  }
  download(result, translatedName, translated);
  const warnings = errorLines(applied).filter(Verdicts.isWarning);
  if (warnings.length > 0) {
    message(result, `textpo gave ${count(warnings.length, 'warning')} about ${poFile.name} (under "Details"). ` +
        'Where a message does not match the text of its entry, the PO file was made from another version of ' +
        `the script, and the entry keeps its text: make a new template of ${scriptFile.name} (above), update ` +
        'your translation from it in your PO editor or on your platform, and apply it again.', 'bad');
  }
  programLines(result, 'textpo', applied);
  // textpo writes the script numbered and with a byte order mark, as
  // textpack reads it without options; it is checked before it is packed.
  await checkAndPack(result, {
    shownName: translatedName, name: script.name, bytes: translated, languages, inSeries: false, quiet: false,
    original: null, budget: null, condensedBudget: false, columns: null, originalName: script.fromGame,
  });
}

dropZone('dump-drop', 'dump-file', working('dump-result', dumpBinary));
dropZone('pack-drop', 'pack-file', working('pack-result', packScript));
dropZone('po-template-drop', 'po-template-file', working('po-template-result', makeTemplate));
byId('po-apply').addEventListener('click', working('po-apply-result', applyTranslations));
