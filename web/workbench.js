// The workbench: the programs' own C++ for the steps that the page's
// translation view takes one entry at a time, compiled to WebAssembly as the
// module `workbench` (workbench/ in the sources), and this wrapper around it.
// It runs in the page's main thread (a keystroke's check waits for no
// worker) and may be loaded in the worker as well. This comment is the
// interface's one description.
//
// build.mjs puts the module into the page as a script element of type
// text/plain with data-library="workbench", its JavaScript in base64 as
// data-module and its WebAssembly in base64 as its text (data-library, not
// data-tool: it is not among the worker's programs), and this file where
// page.html says {{WORKBENCH}}.
//
// Strings in and out are JavaScript strings. A "text" is an entry's text
// exactly as the script holds it after the line number field and its tab
// (escapes spelled as in the script: \n, \l, \s, \hXXXX, \\), decoded from
// UTF-8; it holds no line feed, which would end the script's line (a typed
// line break is its escape: plainToText), and checkLine, wrap and
// writeScript throw an Error for a text that does. Every offset (start,
// end) is an index into the JavaScript string that was passed in (UTF-16
// code units), so that the page can mark the exact characters.
//
//   const wb = await createWorkbench(jsSource, wasmBytes);
//       jsSource: the module's JavaScript (a string), wasmBytes: its
//       WebAssembly (Uint8Array or ArrayBuffer), as build.mjs embeds them.
//
//   wb.setLanguages(baseBytes, largeBytes)      Uint8Array each
//       -> null, or why they cannot be used ("japanese.txt: ..."), in
//       textcheck's words. They are named japanese.txt and
//       japaneselarge.txt, as the page names them for the programs, so the
//       messages that name them say the same. checkLine needs them.
//
//   wb.readScript(bytes, {inSeries})            Uint8Array of a whole script
//       -> {entries: [{number, text, valid}], inSeries, bom, packs, problem,
//           lines, noEntry}
//       entries as textpack reads them: each line fills the entry of its
//       line number (inSeries: of its place, as textpack's N; a tab among
//       the first 20 bytes means line numbers all the same, and then
//       inSeries comes back false), the later of two lines of one number
//       wins, in number order. An entry's text is all of its line after the
//       line number field, up to CR LF: where textpack's text ends sooner
//       (at a tab, a control byte) checkLine tells it; a line that textpack
//       cuts at 65,535 bytes stays one entry here, whole (checkLine tells
//       the cut). `valid`: false where the text's bytes are not UTF-8: each
//       byte that begins no character is then the lone surrogate U+DC00 +
//       the byte, which every call here (writeScript, checkLine, ...) takes
//       back as that byte, so that such texts go back to the files as
//       they were. `bom`: the script
//       starts with the byte order mark. `packs`: false where textpack
//       refuses the file (no script, UTF-16, lines that end in CR alone),
//       and then there are no entries. `problem`: null, or why the entries
//       cannot be taken as they stand, in textcheck's words (the above, a
//       file in another encoding, a script without line numbers read
//       without inSeries). `lines`: the lines that the reader read;
//       `noEntry`: those of them whose line number no offset table can
//       hold (they fill no entry and are not among the entries).
//
//   wb.writeScript(entries, {inSeries})         [{number, text}], any order
//       -> Uint8Array: the script exactly as textdump writes one: the byte
//       order mark, then a line for every number from 0 to the largest (an
//       empty text where no entry has it, as textdump writes an empty
//       slot), its line number field "%04X\t" unless inSeries, the text,
//       CR LF. Of two entries of one number the later wins.
//       writeScript(readScript(x).entries) is x for every script that
//       textdump wrote.
//
//   wb.pieces(text)
//       -> [{kind, start, end}] as the script reader splits the text. kind:
//       'character' (a byte that stands for itself, or a character),
//       'break' (the line-break escape), 'set' (a set change, with
//       large: true for \l, false for \s and \f), 'raw' (\hXXXX),
//       'backslash' (\\), 'unknown' (a backslash that begins no escape: the
//       game shows nothing), and last, where the text ends before its end
//       as textpack reads it (at a tab or another control byte), 'rest':
//       what textpack drops.
//
//   wb.setChangeText(large)
//       the escape that changes to the large set (large true) or back to
//       the base set, as textdump writes it.
//
//   wb.plainToText(plain)
//       a string as the translator typed it, '\n' for a line break -> its
//       text: each backslash doubled, each line break as its escape.
//
//   wb.checkLine(number, text, {inSeries, maxColumns, maxLines})
//       -> {diagnostics: [{severity, start, end, column, entry, message,
//       setChangeBefore}], bytes}
//       exactly what textcheck reports for the line of entry `number` that
//       holds `text` (written as textdump writes it), in textcheck's order:
//       severity 'error' | 'warning'; message byte for byte as textcheck's
//       (as in its --format=json log; its text report leads it with
//       "entry NNNN: "); column as textcheck counts it, in characters from
//       1 in the whole line, the line number field included; start and end
//       the characters that it is about (both 0 for a place before the
//       text); entry: the entry of the line that textpack reads there,
//       `number` but past a cut at 65,535 bytes, where the rest of the line
//       fills the entry that its first bytes name; setChangeBefore, only
//       on a character that the other set holds: 'large' or 'base', the
//       set change (setChangeText) that mends it put before the character.
//       maxColumns, maxLines: textcheck's --max-columns and
//       --max-lines (0 or missing: none). bytes: what the entry's string
//       takes packed, terminator included. It reads nothing but the one
//       line: its time does not grow with the file. What textcheck says of
//       the whole script (two lines of one number, numbers that no line
//       fills, sizes, the budget) is no line's: textcheck on the script
//       tells it.
//
//   wb.layout(text, {columns, lines})
//       -> {lines: [{cells: [{start, end, kind}], over}], overColumns,
//           overLines, end}
//       the entry as the game's text box shows it: a cell for each piece
//       that shows a character (kind 'character', 'backslash' or 'raw'),
//       the displayed lines split at the line breaks, `over` on a line of
//       more cells than `columns`, overLines where there are more lines
//       than `lines` (0 or missing: no limit). `end`: where the text ends
//       as textpack reads it; nothing after it is shown.
//
//   wb.wrap(text, {columns, lines, number, inSeries})
//       -> {text, changed, problems: [{start, message}]}
//       textwrap -w columns -l lines on the entry's line: the text wrapped
//       (or as it was), and textwrap's warnings for it, without their
//       "entry NNNN: " lead, naming the limit of lines "-l" as textwrap
//       does. number (default 0) and inSeries make the line as checkLine
//       does; they matter only for a line near 65,535 bytes.
//
//   wb.checkLineTime(number, text, options, times)
//       checkLine `times` times over; -> milliseconds per call (for the
//       benchmark).
//
// A call whose own work fails (no memory, no temporary file in the
// module's memory) throws an Error that says why.
'use strict';

async function createWorkbench(jsSource, wasmBytes) {
  const create = new Function(jsSource + '\nreturn create_workbench;')();
  const bytes = wasmBytes instanceof Uint8Array ? wasmBytes : new Uint8Array(wasmBytes);
  const module = await create({
    instantiateWasm: (imports, receive) => {
      WebAssembly.instantiate(bytes, imports).then((result) => receive(result.instance, result.module));
      return {};
    },
    print: () => {},
    printErr: () => {},
  });
  return new Workbench(module);
}

const kPieceKinds = ['character', 'backslash', 'break', 'set', 'set', 'raw', 'unknown', 'character'];
const kLargeSetKind = 3;  // PieceKind::kLargeSet; kBaseSet follows it

class Workbench {
  constructor(module) {
    this.m = module;
    this.encoder = new TextEncoder();
    this.decoder = new TextDecoder();
    this.strict = new TextDecoder('utf-8', {fatal: true});
  }

  // Copies `bytes` into the module's input room.
  input(bytes) {
    const at = this.m._wb_input(bytes.length);
    this.m.HEAPU8.set(bytes, at);
  }

  // Encodes `text` into the input room; returns its bytes' count.
  inputText(text) {
    const at = this.m._wb_input(text.length * 3);
    return this.encodeInto(text, this.m.HEAPU8.subarray(at, at + text.length * 3));
  }

  // The text of `bytes`: UTF-8 decoded, and each byte that begins no
  // character as the lone surrogate U+DC00 + byte, which no UTF-8 text
  // decodes to, so that encodeInto gives the same bytes back.
  decode(bytes) {
    try {
      return this.strict.decode(bytes);
    } catch (e) {
      return textOfBytes(bytes);
    }
  }

  // Writes `text` into `out` as decode's inverse; returns the bytes' count.
  encodeInto(text, out) {
    if (!kLoneByte.test(text)) return this.encoder.encodeInto(text, out).written;
    let n = 0;
    for (const part of text.split(kLoneBytes)) {
      if (part.length === 1 && kLoneByte.test(part)) out[n++] = part.charCodeAt(0) - 0xDC00;
      else n += this.encoder.encodeInto(part, out.subarray(n)).written;
    }
    return n;
  }

  outputBytes() {
    return this.m.HEAPU8.slice(this.m._wb_output(), this.m._wb_output() + this.m._wb_output_size());
  }

  outputText() {
    const at = this.m._wb_output();
    return this.decode(this.m.HEAPU8.subarray(at, at + this.m._wb_output_size()));
  }

  outputJson(status) {
    const result = JSON.parse(this.outputText());
    if (status !== 0 && result.failed) throw new Error('workbench: ' + result.failed);
    return result;
  }

  numbers() {
    const at = this.m._wb_numbers() / 4;
    return this.m.HEAPU32.subarray(at, at + this.m._wb_number_count());
  }

  setLanguages(baseBytes, largeBytes) {
    const all = new Uint8Array(baseBytes.length + largeBytes.length);
    all.set(baseBytes, 0);
    all.set(largeBytes, baseBytes.length);
    this.input(all);
    if (this.m._wb_set_languages(baseBytes.length, largeBytes.length) === 0) return null;
    const said = this.outputText();
    if (said.startsWith('{"failed"')) throw new Error('workbench: ' + JSON.parse(said).failed);
    return said;
  }

  readScript(bytes, {inSeries = false} = {}) {
    this.input(bytes);
    const read = this.outputJson(this.m._wb_read_script(bytes.length, inSeries ? 1 : 0));
    const n = this.numbers();
    const entries = new Array(n.length / 4);
    for (let i = 0, k = 0; k < n.length; i++, k += 4) {
      const start = n[k + 1], end = n[k + 2];
      let text = '';
      if (end > start) {
        // A text of ASCII, as most are, needs no decoder.
        let ascii = end - start <= 64;
        for (let b = start; ascii && b < end; b++) ascii = bytes[b] < 0x80;
        text = ascii ? String.fromCharCode.apply(null, bytes.subarray(start, end))
                     : this.decode(bytes.subarray(start, end));
      }
      entries[i] = {number: n[k], text, valid: n[k + 3] === 1};
    }
    return {entries, inSeries: !read.numbered, bom: read.mark, packs: read.packs, problem: read.problem,
            lines: read.lines, noEntry: read.noEntry};
  }

  writeScript(entries, {inSeries = false} = {}) {
    const joined = entries.map((entry) => entry.text).join('\n');
    const room = entries.length * 4 + joined.length * 3;
    const at = this.m._wb_input(room);
    const heap = this.m.HEAPU8;
    const numbers = new Uint32Array(heap.buffer, at, entries.length);
    entries.forEach((entry, i) => { numbers[i] = entry.number; });
    const size = this.encodeInto(joined, heap.subarray(at + entries.length * 4, at + room));
    if (this.m._wb_write_script(entries.length, size, inSeries ? 1 : 0) !== 0) {
      entries.forEach((entry) => oneLine(entry.text));
      throw new Error('workbench: the texts could not be told apart');
    }
    return this.outputBytes();
  }

  pieces(text) {
    const size = this.inputText(text);
    this.m._wb_pieces(size);
    const units = unitsOfBytes(text, size);
    const n = this.numbers();
    const pieces = [];
    for (let k = 0; k < n.length; k += 3) {
      const piece = {kind: kPieceKinds[n[k]], start: units(n[k + 1]), end: units(n[k + 2])};
      if (piece.kind === 'set') piece.large = n[k] === kLargeSetKind;
      pieces.push(piece);
    }
    const end = JSON.parse(this.outputText()).end;
    if (end < size) pieces[pieces.length - 1].kind = 'rest';
    return pieces;
  }

  setChangeText(large) {
    this.m._wb_set_change(large ? 1 : 0);
    return this.outputText();
  }

  plainToText(plain) {
    const size = this.inputText(plain);
    this.m._wb_plain_to_text(size);
    return this.outputText();
  }

  checkLine(number, text, {inSeries = false, maxColumns = 0, maxLines = 0} = {}) {
    const size = this.inputText(oneLine(text));
    const result = this.outputJson(this.m._wb_check_line(number, size, inSeries ? 1 : 0, maxColumns, maxLines));
    const units = unitsOfBytes(text, size);
    for (const d of result.diagnostics) {
      d.start = units(d.start);
      d.end = units(d.end);
    }
    return result;
  }

  checkLineTime(number, text, options, times) {
    const start = performance.now();
    for (let i = 0; i < times; i++) this.checkLine(number, text, options);
    return (performance.now() - start) / times;
  }

  layout(text, {columns = 0, lines = 0} = {}) {
    const size = this.inputText(text);
    this.m._wb_layout(size, columns, lines);
    const result = JSON.parse(this.outputText());
    const units = unitsOfBytes(text, size);
    return {
      lines: result.lines.map((line) => {
        const cells = [];
        for (let k = 0; k < line.cells.length; k += 3)
          cells.push({start: units(line.cells[k]), end: units(line.cells[k + 1]), kind: kPieceKinds[line.cells[k + 2]]});
        return {cells, over: line.over};
      }),
      overColumns: result.overColumns,
      overLines: result.overLines,
      end: units(result.end),
    };
  }

  wrap(text, {columns, lines = 0, number = 0, inSeries = false}) {
    const size = this.inputText(oneLine(text));
    const result = this.outputJson(this.m._wb_wrap(number, size, inSeries ? 1 : 0, columns, lines));
    const units = unitsOfBytes(text, size);
    for (const problem of result.problems) problem.start = units(problem.start);
    return result;
  }
}

// A text, which a script's line can hold.
function oneLine(text) {
  if (text.includes('\n')) throw new Error('workbench: a text holds a line feed: ' + JSON.stringify(text.slice(0, 40)));
  return text;
}

// The index into `text` (UTF-16 code units) of each byte of its UTF-8
// form, `size` bytes: a byte inside a character gives the character's start.
// A byte that begins no UTF-8 character, as decode writes it: a lone
// surrogate from U+DC80 (a surrogate's own bytes, ED B0 80 and up, are no
// UTF-8 either, so U+DC80 to U+DCFF cover every such byte).
const kLoneByte = /(?<![\uD800-\uDBFF])[\uDC80-\uDCFF]/;
const kLoneBytes = /((?<![\uD800-\uDBFF])[\uDC80-\uDCFF])/;

// The text of bytes that are not all UTF-8 (see Workbench.decode).
function textOfBytes(bytes) {
  const units = [];
  for (let i = 0; i < bytes.length;) {
    const b = bytes[i];
    const n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    let c = n === 1 ? b : n === 2 ? b & 0x1F : n === 3 ? b & 0x0F : b & 0x07;
    let ok = n > 0 && i + n <= bytes.length;
    for (let k = 1; ok && k < n; k++) {
      ok = (bytes[i + k] & 0xC0) === 0x80;
      c = (c << 6) | (bytes[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no characters.
    if (ok && n === 3) ok = c >= 0x800 && (c < 0xD800 || c > 0xDFFF);
    if (ok && n === 4) ok = c >= 0x10000 && c <= 0x10FFFF;
    if (!ok) {
      units.push(0xDC00 + b);
      i++;
      continue;
    }
    if (c >= 0x10000) units.push(0xD800 + ((c - 0x10000) >> 10), 0xDC00 + ((c - 0x10000) & 0x3FF));
    else units.push(c);
    i += n;
  }
  let text = '';
  for (let i = 0; i < units.length; i += 4096) text += String.fromCharCode.apply(null, units.slice(i, i + 4096));
  return text;
}

function unitsOfBytes(text, size) {
  if (size === text.length) return (b) => b;  // ASCII
  const map = new Uint32Array(size + 1);
  let b = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    let n = 3, units = 1;
    if (c < 0x80) n = 1;
    else if (c < 0x800) n = 2;
    else if (c >= 0xDC80 && c <= 0xDCFF && (i === 0 || (text.charCodeAt(i - 1) & 0xFC00) !== 0xD800)) n = 1;
    else if ((c & 0xFC00) === 0xD800 && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xFC00) === 0xDC00) {
      n = 4;
      units = 2;
    }
    for (let k = 0; k < n; k++) map[b++] = i;
    i += units - 1;
  }
  map[b] = text.length;
  return (byte) => map[Math.min(byte, size)];
}

if (typeof module === 'object' && module.exports) module.exports = {createWorkbench};
