// Section 5, "Translate": a game text file (or a script, or a translated PO
// file with its script) opened as a list of its entries, each translated
// where it is. The programs in the worker open and save the files (textdump,
// textpo, textcheck, textpack, shrinkwell); the workbench library, in this
// thread, reads and writes scripts, checks an entry as textcheck checks its
// line at each keystroke, and lays it out as the game's text box shows it.
// The page relays what they decide. The work is kept in the browser as it is
// typed (WorkStore) and offered back when the page is opened again.
'use strict';

(() => {
  const kSizesPause = 700;     // ms without a keystroke before the whole file is checked again
  const kSearchPause = 150;    // ms without a key in the search field before the list is filtered
  const kCheckSlice = 8;       // ms of the entries' layouts at a time, between the page's other work
  const kQuoted = 24;          // characters of a problem's place quoted at most
  const kWrapProblemsShown = 20;
  const kBoxStore = 'wrenfall.workbench.box';

  const encoder = new TextEncoder();
  let library = null;
  let work = null;      // the opened file (see begin)
  let list = null;
  let editor = null;
  let activeParts = null;

  // Entry states, one byte each. What textcheck finds in the entry's line
  // (kError, kWarning) is known where kFound is set: from the entry's own
  // check, or from the whole file's check in the worker where the entry did
  // not change after that check began; whether it runs past the text box
  // (kOver) is known where kLaidOut is set.
  const kFound = 1, kError = 2, kWarning = 4, kLaidOut = 8, kOver = 16;

  // --- The library ----------------------------------------------------------

  // The workbench module, made once from what the page carries.
  function workbench() {
    if (!library) {
      const element = document.querySelector('script[data-library="workbench"]');
      if (!element || typeof createWorkbench !== 'function') {
        return Promise.reject(new Error('this page was built without the workbench'));
      }
      library = createWorkbench(atob(element.dataset.module), base64Bytes(element.textContent.trim()));
      library.catch(() => { library = null; });
    }
    return library;
  }

  // The set changes that the field's tools put in, spelled as the library
  // says textdump writes them.
  const kSetChanges = [{large: true, words: 'Large set', title: 'the characters after it from the large set'},
                       {large: false, words: 'Base set', title: 'the characters after it from the base set'}];

  // --- Opening ----------------------------------------------------------------

  // The bytes of a file that a program made, as unsigned bytes of their own:
  // the module's file system hands them over as a view of its signed heap,
  // or of a file's larger room, which the browser's storage would keep whole.
  const unsigned = (bytes) => new Uint8Array(bytes);

  // The script of `file` as the programs make it: the file itself where it
  // is a script, textdump's script of a game text file, or, where `takesPo`,
  // for a translated PO file the script that textpo applies it to
  // (`poScript`, itself a script or a game text file), with that script as
  // its `source`. `wanted` says what the file should have been. Resolves to
  // {name, bytes, shownName, source} or null, having said why.
  async function scriptOf(result, file, languages, inSeries, {poScript = null, takesPo = false, wanted}) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const name = Verdicts.folderName(file.name, [], 'game.bin');
    const ran = await run('textdump', [name], {...languages, [name]: bytes});
    const made = madeFile(ran);
    if (ran.code === 0 && made) {
      const reported = errorLines(ran);
      if (reported.length > 0) {
        message(result, `textdump could not read every entry of ${file.name}: the list leaves out what it could not ` +
            'read (each line names the entry, in hexadecimal).', 'bad');
        foldedLines(result, 'The entries that textdump reported', reported, true);
      }
      return {name: made[0], bytes: unsigned(made[1]), shownName: file.name, source: null};
    }
    if (!Verdicts.notATextBinary(ran.code)) {
      message(result, `${file.name} could not be read to its end, so it is not opened: what textdump said is under ` +
          '"Details".', 'bad');
      programLines(result, 'textdump', ran);
      return null;
    }
    const kind = await kindOf(name, bytes, languages);
    if (Verdicts.isScriptKind(kind)) return {name, bytes, shownName: file.name, source: null};
    if (kind !== 'po' || !takesPo || !poScript) {
      message(result, kind === 'po' && takesPo
        ? `${file.name} is a PO file: give the script or game text file it was made from too, in the field below it.`
        : kindSentence(file.name, kind, wanted), 'bad');
      return null;
    }
    const source = await scriptOf(result, poScript, languages, inSeries, {wanted: 'a script or a game text file'});
    if (!source) return null;
    const poName = Verdicts.folderName(file.name, [source.name], 'translation.po');
    const translatedName = Verdicts.folderName(stem(source.name) + '_translated.txt', [source.name, poName], 'translated.txt');
    const args = ['apply', ...(inSeries ? ['-n'] : []), '-o', translatedName, poName, source.name];
    const applied = await run('textpo', args, {...languages, [poName]: bytes, [source.name]: source.bytes});
    const translated = applied.files[translatedName];
    if (applied.code !== 0 || !translated) {
      message(result, `The translations of ${file.name} could not be applied to ${poScript.name}, so it is not opened: ` +
          'what textpo said is under "Details".', 'bad');
      programLines(result, 'textpo', applied);
      return null;
    }
    const warnings = errorLines(applied).filter(Verdicts.isWarning);
    if (warnings.length > 0) {
      message(result, `textpo gave ${count(warnings.length, 'warning')} about ${file.name} (under "Details"): where a ` +
          'message does not match the text of its entry, the PO file was made from another version of the script, ' +
          'and the entry keeps its text.', 'bad');
    }
    programLines(result, 'textpo', applied);
    return {name: translatedName, bytes: unsigned(translated), shownName: file.name, source};
  }

  async function openFiles() {
    const result = byId('translate-result');
    result.replaceChildren();
    const languages = needLanguages(result);
    if (!languages) return;
    const file = byId('translate-file').files[0];
    if (!file) {
      message(result, 'Pick the file to translate first: a game text file, a script or a translated PO file.', 'bad');
      return;
    }
    const inSeries = byId('translate-n').checked;
    const opened = await scriptOf(result, file, languages, inSeries, {
      poScript: byId('translate-po-script').files[0], takesPo: true, wanted: 'a game text file, a script or a translated PO file'});
    if (!opened) return;
    let original = opened.source;
    const originalFile = byId('translate-original').files[0];
    if (originalFile) {
      original = await scriptOf(result, originalFile, languages, inSeries, {wanted: 'a game text file or a script'});
      if (!original) return;
    }
    const key = WorkStore.digest(encoder.encode(file.name), opened.bytes, original ? original.bytes : new Uint8Array(0));
    await begin(result, {
      key, shownName: file.name, scriptName: opened.name, opened: opened.bytes, inSeries,
      original: original ? original.bytes : null, originalName: original ? original.name : null,
      originalShownName: originalFile ? originalFile.name : (opened.source ? opened.source.shownName : null),
    });
  }

  // Opens the workbench on `record` (what WorkStore keeps of a file), with
  // the translations kept of it.
  async function begin(result, record) {
    let wb;
    try {
      wb = await workbench();
    } catch (error) {
      message(result, `The page cannot translate here: ${error.message}.`, 'bad');
      return;
    }
    const languages = languageFiles();
    const refused = wb.setLanguages(languages[kBaseName], languages[kLargeName]);
    if (refused) {
      message(result, `The language files cannot be used: ${refused}`, 'bad');
      return;
    }
    const read = wb.readScript(record.opened, {inSeries: record.inSeries});
    if (read.problem) {
      message(result, `${record.shownName} cannot be opened: ${read.problem}`, 'bad');
      return;
    }
    let originals = null;
    if (record.original) {
      const readOriginal = wb.readScript(record.original, {inSeries: record.inSeries});
      if (readOriginal.problem) {
        message(result, `${record.originalShownName || 'The original'} cannot be shown: ${readOriginal.problem}`, 'bad');
        return;
      }
      originals = new Map(readOriginal.entries.map((entry) => [entry.number, entry.text]));
    }
    const entries = read.entries.map((entry) => ({
      number: entry.number, text: entry.text, opened: entry.text,
      original: originals ? (originals.has(entry.number) ? originals.get(entry.number) : null) : entry.text,
    }));
    let kept = new Map();
    let storage = null;
    let known = null;
    try {
      kept = await WorkStore.texts(record.key);
      known = await WorkStore.get(record.key);
      // A file is kept from its first change on: one only opened is not.
    } catch (error) {
      storage = error;
    }
    const byNumber = new Map(entries.map((entry, i) => [entry.number, i]));
    for (const [number, text] of kept) if (byNumber.has(number)) entries[byNumber.get(number)].text = text;
    stopWork();
    byId('translate-saved').replaceChildren();  // the files saved of the file before
    work = {
      ...record, wb, entries, byNumber, inSeries: read.inSeries, hasOriginal: !!record.original,
      flags: new Uint8Array(entries.length), touched: new Uint32Array(entries.length), laidOutUpTo: 0,
      foundAll: false, settings: 0, view: null,
      unsaved: kept.size > 0 && !(known && known.savedAt >= known.changedAt), generation: 0, report: null,
      checking: null, sizesTimer: 0, searchTimer: 0,
      toStore: known || storage ? null : {...record, openedAt: Date.now(), changedAt: Date.now(), savedAt: 0},
    };
    byId('workbench').hidden = false;
    byId('translate-title-file').textContent = `: ${record.shownName}`;
    if (storage) keptStatus(`Your work on ${record.shownName} cannot be kept in this browser: ${storage.message}. ` +
                            'Save the script often.', true);
    else if (kept.size > 0) keptStatus(`Your work kept in this browser on ${record.shownName} is back: ` +
                                       `${count(kept.size, 'entry', 'entries')} as you left them.`);
    else keptStatus(`What you type is kept in this browser as you type it, until you discard it.`);
    message(result, `${record.shownName}: ${count(entries.length, 'entry', 'entries')}` +
        (record.originalShownName ? `, beside the original ${record.originalShownName}.` : '.'), 'good opened');
    // Lines that the list does not hold, as textpack would not pack them.
    const replaced = read.inSeries ? 0 : read.lines - read.noEntry - entries.length;
    if (replaced > 0) {
      message(result, `${count(replaced, 'line')} of ${record.shownName} fill an entry that a later line fills too: ` +
          'the list holds the later one, as textpack packs it, and the files saved from it hold no other.', 'bad');
    }
    const unreadable = read.entries.filter((entry) => !entry.valid);
    if (unreadable.length > 0) {
      message(result, `${count(unreadable.length, 'entry', 'entries')} of ${record.shownName} hold bytes that are not ` +
          `UTF-8 (${unreadable.slice(0, 5).map((entry) => numberText(entry.number)).join(', ')}` +
          `${unreadable.length > 5 ? ', …' : ''}): the list shows each such byte as \ufffd, and the files saved from it ` +
          'keep the byte as it was.', 'bad');
    }
    if (read.noEntry > 0) {
      message(result, `${count(read.noEntry, 'line')} of ${record.shownName} fill no entry: their line numbers lie ` +
          'past what the game\'s table can hold. The list leaves them out, and so do the files saved from it.', 'bad');
    }
    buildView();
    startLayouts();
    checkWholeFile();
    showKept();
    list.activate(0, false);
  }

  function stopWork() {
    if (!work) return;
    clearTimeout(work.sizesTimer);
    clearTimeout(work.searchTimer);
    work.stopped = true;
  }

  // --- Checking -------------------------------------------------------------

  // The text box as the translator set it: {columns, lines} (lines may be 0), or null.
  function box() {
    const columns = wholeNumber('box-columns'), lines = wholeNumber('box-lines');
    if (!columns || Number.isNaN(columns)) return null;
    return {columns, lines: lines && !Number.isNaN(lines) ? lines : 0};
  }

  function checkOptions() {
    const options = {inSeries: work.inSeries};
    const b = box();
    if (b) {
      options.maxColumns = b.columns;
      if (b.lines) options.maxLines = b.lines;
    }
    return options;
  }

  // The check of entry `index` as it is now: textcheck's diagnostics of its
  // line, its bytes, and its layout in the text box; its state is kept.
  function check(index) {
    const entry = work.entries[index];
    const checked = work.wb.checkLine(entry.number, entry.text, checkOptions());
    const b = box();
    const layout = b ? work.wb.layout(entry.text, b) : null;
    let flags = kFound | kLaidOut;
    for (const d of checked.diagnostics) flags |= d.severity === 'error' ? kError : kWarning;
    if (layout && (layout.overColumns || layout.overLines)) flags |= kOver;
    work.flags[index] = flags;
    return {...checked, layout};
  }

  const known = (flags) => (flags & (kFound | kLaidOut)) === (kFound | kLaidOut);

  function flagsOf(index) {
    if (!known(work.flags[index])) check(index);
    return work.flags[index];
  }

  const translated = (entry) => !(entry.original !== null && entry.original !== '' &&
                                   (entry.text === entry.original || entry.text === ''));
  const changed = (entry) => entry.text !== entry.opened;

  // What an entry's state is, in words: the worst that applies.
  function stateOf(index) {
    const flags = flagsOf(index);
    const entry = work.entries[index];
    if (flags & kError) return ['error', 'error'];
    if (flags & kOver) return ['over', 'over the box'];
    if (flags & kWarning) return ['warning', 'warning'];
    if (!translated(entry)) return ['untranslated', 'not translated'];
    return ['fine', 'fine'];
  }

  // The text box or the language files changed: every state is to be found again.
  function settingsChanged() {
    work.settings++;
    work.generation++;
    work.flags.fill(0);
    work.foundAll = false;
    startLayouts();
    checkWholeFile();
    list.redrawAll();
  }

  // Every entry laid out in the text box, a slice at a time, so that the
  // page goes on answering; the filters that need the states wait for them.
  function startLayouts() {
    const mine = work, pass = {};
    const b = box();
    mine.laidOutUpTo = 0;
    mine.layoutPass = pass;
    const slice = () => {
      if (mine.stopped || mine !== work || mine.layoutPass !== pass) return;
      const until = performance.now() + kCheckSlice;
      const n = mine.entries.length;
      while (mine.laidOutUpTo < n && (!b || performance.now() < until)) {
        for (let k = 0; k < 64 && mine.laidOutUpTo < n; k++) {
          const i = mine.laidOutUpTo++;
          if (mine.flags[i] & kLaidOut) continue;
          const layout = b ? mine.wb.layout(mine.entries[i].text, b) : null;
          const over = layout !== null && (layout.overColumns || layout.overLines);
          mine.flags[i] = (mine.flags[i] & ~kOver) | kLaidOut | (over ? kOver : 0);
        }
      }
      statesMoved();
      if (mine.laidOutUpTo < n) setTimeout(slice, 0);
    };
    setTimeout(slice, 0);
  }

  // What the whole file's check found of each entry (`levels`: entry
  // number, level), for the entries not changed since it began.
  function takeLevels(levels, generation, settings) {
    if (settings !== work.settings) return;
    const found = new Uint8Array(work.entries.length);
    for (let k = 0; k + 1 < levels.length; k += 2) {
      const index = work.byNumber.get(levels[k]);
      if (index !== undefined) found[index] |= levels[k + 1] === 2 ? kError : kWarning;
    }
    const flags = work.flags, touched = work.touched;
    for (let i = 0; i < flags.length; i++) {
      if (touched[i] <= generation) flags[i] = (flags[i] & (kLaidOut | kOver)) | kFound | found[i];
    }
    work.foundAll = true;
    list.redrawAll(false);
    statesMoved();
  }

  const statesKnown = () => work.foundAll && work.laidOutUpTo >= work.entries.length;

  // More states are known: the counts, and the list where its filter needs them.
  function statesMoved() {
    showCounts();
    if (statesKnown() && needsStates() && work.viewWaited) buildView();
  }

  // The whole file through textcheck in the worker: its sizes, its room,
  // and whether textpack would make a game file of it. One check at a
  // time; a change while one runs asks for one more.
  async function checkWholeFile() {
    const mine = work;
    if (mine.checking) {
      mine.checkAgain = true;
      return mine.checking;
    }
    mine.checking = (async () => {
      do {
        mine.checkAgain = false;
        const generation = mine.generation, settings = mine.settings;
        const ran = await run('textcheck', wholeCheckArgs(), wholeCheckFiles(), {report: mine.scriptName, levels: true});
        if (mine !== work) return;
        mine.report = ran.report && ran.report.properties ? {properties: ran.report.properties, generation} : null;
        if (mine.report && ran.report.levels) takeLevels(ran.report.levels, generation, settings);
        showSizes(ran);
      } while (mine.checkAgain && mine === work);
    })();
    try {
      await mine.checking;
    } finally {
      mine.checking = null;
    }
  }

  function wholeCheckArgs() {
    const args = ['--format=json'];
    if (work.inSeries) args.push('-n');
    const b = box();
    if (b) {
      args.push('--max-columns=' + b.columns);
      if (b.lines) args.push('--max-lines=' + b.lines);
    }
    const budget = wholeNumber('translate-budget');
    if (budget && !Number.isNaN(budget)) {
      args.push('--budget=' + budget);
      if (byId('translate-budget-condensed').checked) args.push('--condensed');
    }
    args.push(work.scriptName);
    return args;
  }

  function currentScript() {
    return work.wb.writeScript(work.entries.map(({number, text}) => ({number, text})), {inSeries: work.inSeries});
  }

  function wholeCheckFiles() {
    return {...languageFiles(), [work.scriptName]: currentScript()};
  }

  // The report of a check of the texts as they are now.
  async function freshReport() {
    while (work.report === null || work.report.generation !== work.generation || work.checking) {
      const generation = work.generation;
      await checkWholeFile();
      if (work.report && work.report.generation === generation && generation === work.generation) break;
      if (!work.report) return null;
    }
    return work.report;
  }

  function showSizes(ran) {
    const shown = byId('translate-sizes');
    if (!work.report) {
      shown.textContent = 'The whole file could not be checked: what textcheck said is under "Details".';
      shown.className = 'message bad';
      programLines(byId('translate-result'), 'textcheck', ran);
      return;
    }
    const p = work.report.properties;
    const parts = [`${count(p.packedBytes, 'byte')} packed`, `${count(p.condensedBytes, 'byte')} condensed`,
                   `${count(Verdicts.errorsBesideBudget(p), 'error')} and ${count(p.warnings, 'warning')} in the whole file`];
    let room = '';
    if (p.budget) {
      const b = p.budget, what = b.of === 'condensed' ? 'the condensed file' : 'the packed file';
      if (!b.checked) room = ` The room for ${what} could not be checked: the table is too large to condense here.`;
      else if (b.over) room = ` Over the room: ${what} takes ${count(b.usedBytes - b.bytes, 'byte')} more than the ${count(b.bytes, 'byte')} the game has.`;
      else room = ` Within the room: ${what} takes ${count(b.usedBytes, 'byte')} of ${count(b.bytes, 'byte')}.`;
    }
    shown.textContent = `Whole file: ${parts.join(', ')}.${room}`;
    shown.className = 'message' + (p.errors > 0 || (p.budget && p.budget.over) ? ' bad' : '');
  }

  function scheduleSizes() {
    clearTimeout(work.sizesTimer);
    work.sizesTimer = setTimeout(() => checkWholeFile(), kSizesPause);
  }

  // --- The list ---------------------------------------------------------------

  const kFilters = {
    all: () => true,
    problems: (i) => (work.flags[i] & (kError | kWarning)) !== 0,
    over: (i) => (work.flags[i] & kOver) !== 0,
    untranslated: (i) => !translated(work.entries[i]),
    changed: (i) => changed(work.entries[i]),
  };
  const needsStates = () => ['problems', 'over'].includes(byId('translate-filter').value);

  // The entries that the filter and the search let through.
  function buildView() {
    const filter = byId('translate-filter').value;
    const query = byId('translate-search').value;
    const where = byId('translate-search-in').value;
    const wanted = query ? work.wb.plainToText(query).toLowerCase() : null;
    const keep = kFilters[filter];
    const waitForStates = needsStates() && !statesKnown();
    work.viewWaited = waitForStates;
    const view = [];
    for (let i = 0; i < work.entries.length; i++) {
      // Until every state is known, a filter of states shows the entries known.
      if ((needsStates() && !known(work.flags[i])) || !keep(i)) continue;
      if (wanted !== null) {
        const entry = work.entries[i];
        const inOriginal = where !== 'translation' && entry.original !== null && entry.original.toLowerCase().includes(wanted);
        const inTranslation = where !== 'original' && entry.text.toLowerCase().includes(wanted);
        if (!inOriginal && !inTranslation) continue;
      }
      view.push(i);
    }
    const activeEntry = work.view ? work.view[list ? list.active : 0] : undefined;
    work.view = Int32Array.from(view);
    let position = 0;
    if (activeEntry !== undefined) {
      position = view.findIndex((i) => i >= activeEntry);
      if (position < 0) position = view.length - 1;
    }
    list.setCount(view.length, Math.max(0, position));
    showCounts();
  }

  function showCounts() {
    if (!work || !work.view) return;
    const total = work.entries.length;
    let text = work.view.length === total ? `All ${count(total, 'entry', 'entries')}.`
                                          : `${count(work.view.length, 'entry', 'entries')} of ${total.toLocaleString('en')}.`;
    if (!work.foundAll) text += ' Checking the whole file…';
    else if (work.laidOutUpTo < total) text += ` Laying the entries out in the text box: ${Math.floor(100 * work.laidOutUpTo / total)}%.`;
    byId('translate-shown').textContent = text;
  }

  function numberText(number) {
    return number.toString(16).toUpperCase().padStart(4, '0');
  }

  function drawRow(position, row, active) {
    const index = work.view[position];
    const entry = work.entries[index];
    const [state, words] = stateOf(index);
    row.dataset.entry = numberText(entry.number);
    row.dataset.state = state;
    const head = element('div', 'entry-head');
    const number = element('span', 'number', numberText(entry.number));
    number.title = 'entry number';
    const badge = element('span', 'state ' + state, words);
    head.append(number, badge);
    if (!active) {
      const original = element('div', 'preview original');
      EntryText.render(original, work.wb, entry.original === null ? '' : entry.original, {});
      const translation = element('div', 'preview translation');
      EntryText.render(translation, work.wb, entry.text, {});
      row.setAttribute('aria-label', `Entry ${numberText(entry.number)}, ${words}`);
      row.replaceChildren(head, original, translation);
      return;
    }
    row.removeAttribute('aria-label');
    drawActive(row, index, head, badge);
  }

  // The open row: both texts whole, the field, the tools, the problems and
  // the text box.
  function drawActive(row, index, head, badge) {
    const entry = work.entries[index];
    const id = `entry-${numberText(entry.number)}`;
    const bytes = element('span', 'bytes');
    head.append(bytes);
    const originalSide = element('div', 'side original-side');
    const originalTitle = element('p', 'side-title', work.hasOriginal ? 'Original' : 'As opened');
    originalTitle.id = id + '-original-title';
    const original = element('div', 'original full');
    original.setAttribute('role', 'textbox');
    original.setAttribute('aria-readonly', 'true');
    original.setAttribute('aria-multiline', 'true');
    original.setAttribute('aria-labelledby', originalTitle.id);
    original.tabIndex = 0;
    if (entry.original === null) original.textContent = '(the original has no such entry)';
    else EntryText.view(original, work.wb, entry.original, []);
    originalSide.append(originalTitle, original);

    const translationSide = element('div', 'side translation-side');
    const translationTitle = element('p', 'side-title', 'Translation');
    if (!editor) {
      editor = new EntryText.Editor(work.wb, {
        label: 'Translation',
        onChange: (text) => edited(text),
        onKey: (e) => editorKey(e),
      });
    }
    editor.wb = work.wb;
    editor.done = [];
    editor.undone = [];
    editor.element.setAttribute('aria-label', `Translation of entry ${numberText(entry.number)}`);
    editor.element.setAttribute('aria-describedby', id + '-problems');
    const tools = element('div', 'entry-tools');
    const lineBreak = button('Line break (Shift+Enter)', 'insert-break');
    lineBreak.addEventListener('click', () => editor.insert(work.wb.plainToText('\n')));
    const wrap = button('Wrap', 'wrap-entry');
    wrap.addEventListener('click', () => wrapActive());
    const revert = button('Back to the text as opened', 'revert');
    revert.addEventListener('click', () => {
      editor.element.focus();
      editor.replace(0, editor.items.length, work.entries[index].opened);
    });
    tools.append(lineBreak);
    for (const change of kSetChanges) {
      const text = work.wb.setChangeText(change.large);
      const set = button(change.words, change.large ? 'insert-large' : 'insert-base');
      set.title = `A set change: ${change.title}`;
      set.addEventListener('click', () => editor.insert(text));
      tools.append(set);
    }
    tools.append(wrap, revert);
    translationSide.append(translationTitle, editor.element, tools);

    const texts = element('div', 'entry-texts');
    texts.append(originalSide, translationSide);
    const problems = element('ul', 'entry-problems');
    problems.id = id + '-problems';
    problems.setAttribute('aria-live', 'polite');
    const wrapped = element('div', 'wrap-problems');
    const boxView = element('div', 'box-view');
    row.replaceChildren(head, texts, problems, wrapped, boxView);
    activeParts = {index, row, badge, bytes, problems, wrapped, boxView, wrap, revert};
    const checked = check(index);
    editor.show(entry.text, marksOf(checked.diagnostics));
    showChecked(checked);
  }

  const marksOf = (diagnostics) => diagnostics.map((d) => ({start: d.start, end: d.end, severity: d.severity}));

  // What the check of the open entry found, shown beside its field.
  function showChecked(checked) {
    const {index, row, badge, bytes, problems, boxView, wrap, revert} = activeParts;
    const entry = work.entries[index];
    const [state, words] = stateOf(index);
    row.dataset.state = state;
    badge.className = 'state ' + state;
    badge.textContent = words;
    bytes.textContent = `${count(checked.bytes, 'byte')} packed`;
    problems.replaceChildren(...checked.diagnostics.map((d) => {
      const li = element('li', 'problem ' + d.severity);
      li.dataset.start = String(d.start);
      li.dataset.end = String(d.end);
      li.dataset.column = String(d.column);
      li.append(element('span', 'severity', d.severity === 'error' ? 'Error' : 'Warning'), ' ',
                element('span', 'words', d.message), ' ', element('span', 'where', placeWords(entry.text, d.start, d.end)));
      if (d.setChangeBefore) li.append(' ', setChangeButton(d));
      return li;
    }));
    const b = box();
    wrap.disabled = !b;
    revert.disabled = !changed(entry);
    drawBox(boxView, entry.text, checked.layout, b, checked.diagnostics);
  }

  // The button that mends a character read in the wrong set: the set
  // change that the check names, put before the character (in this page a
  // set change is a token of its own, not a backslash to type).
  function setChangeButton(d) {
    const large = d.setChangeBefore === 'large';
    const mend = element('button', 'set-change-before', `Put a ${large ? 'large' : 'base'}-set change before it`);
    mend.type = 'button';
    mend.addEventListener('click', () => {
      const at = editor.items.findIndex((item) => item.start >= d.start);
      const index = at < 0 ? editor.items.length : at;
      editor.element.focus();
      editor.replace(index, index, work.wb.setChangeText(large));
    });
    return mend;
  }

  // Where a problem is, in the translator's terms: the characters it marks.
  function placeWords(text, start, end) {
    const items = EntryText.itemsOf(work.wb, text);
    if (start === 0 && end === 0) return 'at the line\'s number, before the text';
    const marked = items.filter((item) => item.end > start && item.start < Math.max(end, start + 1));
    if (marked.length === 0) return 'at the end of the text';
    let shown = EntryText.plainText(marked, text).replace(/\n/g, EntryText.kBreakMark);
    if (marked.some((item) => EntryText.isToken(item.kind) && item.kind !== 'break')) {
      shown = marked.map((item) => EntryText.isToken(item.kind) ? `[${EntryText.tokenWords(item, text).label}]`
                                                               : EntryText.plainText([item], text)).join('');
    }
    const characters = Array.from(shown);
    if (characters.length > kQuoted) shown = characters.slice(0, kQuoted).join('') + '…';
    return `at “${shown}”`;
  }

  // The entry as the game's text box shows it: a grid of cells, one for
  // each shown character, the box's columns and lines drawn, what runs past
  // them marked.
  function drawBox(parent, text, layout, b, diagnostics) {
    if (!b || !layout) {
      parent.replaceChildren(element('p', 'hint', 'Give the text box\'s columns above to see each entry as the box shows it.'));
      return;
    }
    const items = EntryText.itemsOf(work.wb, text);
    const problem = (cell) => {
      let worst = null;
      for (const d of diagnostics) {
        if (cell.end > d.start && cell.start < Math.max(d.end, d.start + 1)) worst = d.severity === 'error' || !worst ? d.severity : worst;
      }
      return worst;
    };
    const grid = element('div', 'box-grid');
    grid.style.setProperty('--columns', String(b.columns));
    const past = [];
    const lines = layout.lines.length;
    const shownLines = Math.max(lines, b.lines || 0);
    for (let l = 0; l < shownLines; l++) {
      const line = layout.lines[l] || {cells: [], over: false};
      const row = element('div', 'box-line' + (b.lines && l >= b.lines ? ' past-lines' : ''));
      const cells = Math.max(b.columns, line.cells.length);
      for (let c = 0; c < cells; c++) {
        const cell = line.cells[c];
        const span = element('span', 'cell' + (c >= b.columns ? ' past-columns' : ''));
        if (cell) {
          const item = items.find((it) => it.start === cell.start) || {kind: cell.kind, start: cell.start, end: cell.end};
          span.textContent = EntryText.isToken(item.kind) ? EntryText.tokenWords(item, text).label : EntryText.plainText([item], text);
          if (EntryText.isToken(item.kind)) span.classList.add('token-cell');
          const marked = problem(cell);
          if (marked) span.classList.add('problem', marked);
        }
        row.append(span);
      }
      if (line.cells.length > b.columns) past.push(`line ${l + 1} runs ${count(line.cells.length - b.columns, 'character')} past the right edge`);
      grid.append(row);
    }
    if (b.lines && lines > b.lines) past.push(`${count(lines - b.lines, 'line')} more than the box holds`);
    const words = `The text box, ${count(b.columns, 'column')}` + (b.lines ? ` by ${count(b.lines, 'line')}` : '') +
        `: ${count(lines, 'line')} shown` + (past.length ? `; ${past.join('; ')}.` : ', all inside the box.');
    const caption = element('p', 'box-words' + (past.length ? ' bad' : ''), words);
    grid.setAttribute('role', 'img');
    grid.setAttribute('aria-label', words);
    const frame = element('div', 'box-frame');
    frame.tabIndex = 0;
    frame.setAttribute('aria-label', 'The text box (scrolls sideways)');
    frame.append(grid);
    parent.replaceChildren(caption, frame);
  }

  // A keystroke (or a tool) changed the open entry's text.
  function edited(text) {
    const {index} = activeParts;
    const entry = work.entries[index];
    entry.text = text;
    work.touched[index] = ++work.generation;
    work.unsaved = true;
    const checked = check(index);
    showChecked(checked);
    activeParts.wrapped.replaceChildren();
    keep(entry);
    scheduleSizes();
    return marksOf(checked.diagnostics);
  }

  function keep(entry) {
    keepChanges([[entry.number, entry.text === entry.opened ? null : entry.text]])
      .catch((error) => keptStatus(`Your last change could not be kept in this browser: ${error.message}. Save the script.`, true));
  }

  // Keeps `changes` of the open file, the file itself first where this is
  // its first change (the database takes the two in that order).
  function keepChanges(changes) {
    const stored = work.toStore ? WorkStore.putFile(work.toStore) : null;
    work.toStore = null;
    const kept = WorkStore.keep(work.key, changes);
    return stored ? Promise.all([stored, kept]) : kept;
  }

  function keptStatus(text, bad) {
    const status = byId('translate-kept-status');
    status.textContent = text;
    status.className = 'message' + (bad ? ' bad' : '');
  }

  function wrapActive() {
    const b = box();
    if (!b || !activeParts) return;
    const entry = work.entries[activeParts.index];
    const wrapped = work.wb.wrap(entry.text, wrapOptions(entry, b));
    editor.element.focus();
    if (wrapped.changed) editor.replace(0, editor.items.length, wrapped.text);
    showWrapProblems(activeParts.wrapped, wrapped);
  }

  const wrapOptions = (entry, b) => ({columns: b.columns, lines: b.lines, number: entry.number, inSeries: work.inSeries});

  function showWrapProblems(parent, wrapped) {
    parent.replaceChildren(...wrapped.problems.map((p) => element('p', 'message bad',
        `Wrap: ${p.message} (${placeWords(wrapped.text, p.start, p.start + 1)})`)));
    if (!wrapped.changed && wrapped.problems.length === 0) parent.append(element('p', 'message', 'Wrap: the entry fits as it is.'));
  }

  // Every entry broken as textwrap breaks it, after the translator says so.
  async function wrapAll() {
    const out = byId('translate-saved');
    out.replaceChildren();
    const b = box();
    if (!b) {
      message(out, 'Give the text box\'s columns first: Wrap breaks the texts to them.', 'bad');
      return;
    }
    const yes = await ask(out, `Break the lines of every entry to ${count(b.columns, 'column')}, as textwrap does? ` +
        'Each entry can be set back to its text as opened, one at a time.', 'Wrap every entry', 'Do not wrap');
    if (!yes) return;
    const changes = [];
    const unfit = [];
    const generation = ++work.generation;
    work.entries.forEach((entry, i) => {
      const wrapped = work.wb.wrap(entry.text, wrapOptions(entry, b));
      if (wrapped.changed) {
        entry.text = wrapped.text;
        work.flags[i] = 0;
        work.touched[i] = generation;
        changes.push([entry.number, entry.text === entry.opened ? null : entry.text]);
      }
      if (wrapped.problems.length > 0) unfit.push([i, wrapped.problems[0].message]);
    });
    if (changes.length > 0) {
      work.unsaved = true;
      keepChanges(changes)
        .catch((error) => keptStatus(`The wrapped texts could not be kept in this browser: ${error.message}. Save the script.`, true));
      startLayouts();
      checkWholeFile();
      list.redrawAll();
    }
    message(out, `Wrap: ${count(changes.length, 'entry', 'entries')} broken into lines` +
        (unfit.length ? `; ${count(unfit.length, 'entry', 'entries')} could not be made to fit:` : '.'), unfit.length ? 'bad' : 'good');
    for (const [i, words] of unfit.slice(0, kWrapProblemsShown)) {
      const go = button(`Entry ${numberText(work.entries[i].number)}: ${words}`, 'go-entry');
      go.addEventListener('click', () => goTo(work.entries[i].number));
      out.append(go);
    }
    if (unfit.length > kWrapProblemsShown) message(out, `… and ${count(unfit.length - kWrapProblemsShown, 'more')}.`, 'more');
  }

  // --- Keys -------------------------------------------------------------------

  function editorKey(e) {
    if (e.key === 'Escape') {
      list.rowElement(list.active).focus();
      return true;
    }
    if (e.key === 'Enter' && !e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey) {
      if (list.active + 1 < work.view.length) {
        list.activate(list.active + 1, false);
        editWith(list.active);
      }
      return true;
    }
    return false;
  }

  function editWith(position) {
    editor.element.focus();
    editor.placeCaret(editor.items.length);
  }

  function rowKey(e, position) {
    if (e.target.classList && e.target.classList.contains('entry') && e.key === 'Enter') {
      if (position !== list.active) list.activate(position, false);
      editWith(position);
      return true;
    }
    return false;
  }

  function pageKey(e) {
    if (!work || byId('workbench').hidden || !(e.ctrlKey || e.metaKey) || e.altKey) return;
    const key = e.key.toLowerCase();
    if (key === 'f') {
      e.preventDefault();
      byId('translate-search').focus();
      byId('translate-search').select();
    } else if (key === 's') {
      e.preventDefault();
      saveScript();
    }
  }

  // Goes to the entry of the number typed (hexadecimal, as the list shows it).
  function goTo(number) {
    const told = byId('translate-go-status');
    told.textContent = '';
    if (!work.byNumber.has(number)) {
      told.textContent = `There is no entry ${numberText(number)} in this file.`;
      return;
    }
    const index = work.byNumber.get(number);
    let position = work.view.indexOf(index);
    if (position < 0) {
      byId('translate-filter').value = 'all';
      byId('translate-search').value = '';
      buildView();
      position = work.view.indexOf(index);
      told.textContent = `All entries are shown again, to show entry ${numberText(number)}.`;
    }
    list.activate(position, true);
  }

  // --- Saving -----------------------------------------------------------------

  function offer(out, name, bytes, label) {
    const a = download(out, name, bytes, label);
    a.click();
    return a;
  }

  function saved() {
    work.unsaved = false;
    WorkStore.touchFile(work.key, {savedAt: Date.now()}).catch(() => {});
    showKept();
  }

  // The script, as textdump writes one, with the translations.
  function saveScript() {
    const out = byId('translate-saved');
    out.replaceChildren();
    offer(out, work.scriptName, currentScript(), `Download ${work.scriptName} (the script)`);
    saved();
    message(out, `${work.scriptName} holds your translations as a script: open it here again, or check and pack it ` +
        'in section 3.', 'which-file');
  }

  // The game file (textpack) and the condensed one (shrinkwell), where the
  // whole file's check is clean, or when asked anyway.
  async function saveGameFile(condensed) {
    const out = byId('translate-saved');
    out.replaceChildren();
    const report = await freshReport();
    if (!report) {
      message(out, 'The script could not be checked, so there is no file for the game: what textcheck said is under ' +
          '"Details".', 'bad');
      return;
    }
    const p = report.properties;
    if (!Verdicts.packs(p)) {
      message(out, 'No file for the game: textpack makes none of this script.', 'bad which-file');
      return;
    }
    const packArgs = work.inSeries ? ['-N'] : [];
    if (!Verdicts.clean(p)) {
      const errors = Verdicts.errorsBesideBudget(p), over = Verdicts.overBudget(p);
      const why = [];
      if (errors > 0) why.push(`textcheck found ${count(errors, 'error')} in the script: show the entries with problems ` +
          '(above) and mend them');
      if (over) why.push(`the ${p.budget.of} file takes ` +
          `${count(p.budget.usedBytes, 'byte')}, more than the ${p.budget.bytes.toLocaleString('en')} of the room you gave: shorten some ` +
          'translations');
      message(out, `No file for the game: ${why.join('; and ')}.`, 'bad which-file');
      const anyway = button('Make the file anyway', 'anyway');
      out.append(anyway);
      anyway.addEventListener('click', working(out.id, async () => {
        anyway.remove();
        message(out, errors > 0 ? 'Made anyway, from a script with errors: do not put it into the game before you mend them.'
                                : 'Made anyway, over the room you gave: the game may not load it.', 'bad');
        await makeGameFile(out, condensed, [...packArgs, '-Q'], true);
      }));
      return;
    }
    await makeGameFile(out, condensed, packArgs, false);
  }

  // `anyway`: made although the check found it unfit, so nothing tells to
  // put it into the game.
  async function makeGameFile(out, condensed, packArgs, anyway) {
    const name = work.scriptName;
    const packed = await run('textpack', [...packArgs, name], {...languageFiles(), [name]: currentScript()});
    const binary = packed.code === 0 ? madeFile(packed) : null;
    if (!binary) {
      message(out, 'textpack could not pack the script, so there is no file for the game: what it said is under "Details".', 'bad');
      programLines(out, 'textpack', packed);
      return;
    }
    if (!condensed) {
      offer(out, binary[0], binary[1]);
      saved();
      if (!anyway) whichFile(out, binary, null, work.shownName.endsWith('.bin') ? work.shownName : null);
      return;
    }
    const slim = await run('shrinkwell', [binary[0]], {[binary[0]]: binary[1]});
    const made = slim.code === 0 ? madeFile(slim) : null;
    if (made) {
      offer(out, made[0], made[1]);
      saved();
      if (!anyway) whichFile(out, binary, made, work.shownName.endsWith('.bin') ? work.shownName : null);
    } else if (slim.code === 0 || Verdicts.tooFewToCondense(slim.code)) {
      message(out, `There is no smaller file: no entry can share another's bytes.${anyway ? '' : ` ${binary[0]} is the file for the game.`}`);
      offer(out, binary[0], binary[1]);
      saved();
    } else {
      message(out, 'shrinkwell could not make a smaller file: what it said is under "Details".', 'bad');
      programLines(out, 'shrinkwell', slim);
    }
  }

  // A PO file of the translations (textpo extract --translation), its
  // messages the original's texts.
  async function savePo() {
    const out = byId('translate-saved');
    out.replaceChildren();
    const source = work.original ? {name: work.originalName, bytes: work.original} : {name: work.scriptName, bytes: work.opened};
    const translatedName = Verdicts.folderName(stem(source.name) + '_translated.txt', [source.name], 'translated.txt');
    const poName = stem(source.name) + '.po';
    const args = ['extract', ...(work.inSeries ? ['-n'] : []), '-o', poName, '--translation=' + translatedName, source.name];
    const extracted = await run('textpo', args, {...languageFiles(), [source.name]: source.bytes, [translatedName]: currentScript()});
    const po = extracted.files[poName];
    if (extracted.code !== 0 || !po) {
      message(out, 'There is no PO file of the translations: what textpo said is under "Details".', 'bad');
      programLines(out, 'textpo', extracted);
      return;
    }
    offer(out, poName, po);
    saved();
    programLines(out, 'textpo', extracted);
    message(out, `${poName}: a message for each entry, the original's text with your translation, for a PO editor ` +
        'or a translation platform.', 'which-file');
  }

  // --- Kept work ----------------------------------------------------------------

  async function showKept() {
    const parent = byId('kept-work');
    let files;
    try {
      files = await WorkStore.list();
    } catch (error) {
      parent.replaceChildren(element('p', 'message bad', `The work kept in this browser cannot be read: ${error.message}.`));
      return;
    }
    const others = files.filter((file) => !work || file.key !== work.key);
    if (others.length === 0) {
      parent.replaceChildren();
      return;
    }
    const items = element('ul', 'kept-files');
    for (const file of others) {
      const li = element('li', 'kept-file');
      const when = new Date(file.changedAt).toLocaleString('en');
      li.append(element('span', 'kept-words', `${file.shownName}: ${count(file.changed, 'entry', 'entries')} changed, ` +
          `last on ${when}` + (file.savedAt >= file.changedAt ? ', saved to a file.' : ', not saved to a file yet.')));
      const resume = button('Go on with it', 'resume');
      resume.setAttribute('aria-label', `Go on with it (${file.shownName})`);
      resume.addEventListener('click', working('translate-result', () => resumeKept(file.key)));
      const discard = button('Discard it', 'discard');
      discard.setAttribute('aria-label', `Discard it (the work on ${file.shownName})`);
      discard.addEventListener('click', async () => {
        const sure = await ask(li, `Discard your work on ${file.shownName}? The ${count(file.changed, 'entry', 'entries')} ` +
            'you changed are lost unless you saved them to a file.', 'Discard it', 'Keep it', true);
        if (!sure) {
          discard.focus();
          return;
        }
        try {
          await WorkStore.discard(file.key);
        } catch (error) {
          message(li, `It could not be discarded: ${error.message}.`, 'bad');
          return;
        }
        await showKept();
        // The focus goes on to the next kept work, or to the file to open.
        (byId('kept-work').querySelector('button.resume') || byId('translate-file')).focus();
      });
      li.append(' ', resume, ' ', discard);
      items.append(li);
    }
    parent.replaceChildren(element('p', 'kept-title', 'Work kept in this browser:'), items);
  }

  async function resumeKept(key) {
    const result = byId('translate-result');
    result.replaceChildren();
    const languages = needLanguages(result);
    if (!languages) return;
    const record = await WorkStore.get(key);
    if (!record) {
      message(result, 'That work is no longer kept in this browser.', 'bad');
      showKept();
      return;
    }
    await begin(result, record);
    const row = work && work.key === key && list ? list.rowElement(list.active) : null;
    if (row) row.focus();
  }

  // --- Wiring -------------------------------------------------------------------

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function start() {
    list = new EntryList(byId('entry-list'), {
      label: 'Entries',
      drawRow: (position, row, active) => drawRow(position, row, active),
      onActive: () => {},
      onKey: (e, position) => rowKey(e, position),
    });
    byId('entry-list').addEventListener('click', (e) => {
      const row = e.target.closest('.entry');
      if (!row || row.classList.contains('active')) return;
      list.activate(Number(row.dataset.position), true);
    });
    byId('translate-open').addEventListener('click', working('translate-result', openFiles));
    byId('translate-filter').addEventListener('change', () => work && buildView());
    byId('translate-search-in').addEventListener('change', () => work && buildView());
    byId('translate-search').addEventListener('input', () => {
      if (!work) return;
      clearTimeout(work.searchTimer);
      work.searchTimer = setTimeout(buildView, kSearchPause);
    });
    byId('translate-search').addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && work && work.view.length > 0) {
        e.preventDefault();
        clearTimeout(work.searchTimer);
        buildView();
        list.activate(0, true);
      }
    });
    byId('translate-goto-form').addEventListener('submit', (e) => {
      e.preventDefault();
      if (!work) return;
      const typed = byId('translate-goto').value.trim();
      if (!/^(0x)?[0-9a-f]+$/i.test(typed)) {
        byId('translate-go-status').textContent = 'Type the entry\'s number as the list shows it, such as 00A3.';
        return;
      }
      goTo(parseInt(typed.replace(/^0x/i, ''), 16));
    });
    for (const id of ['box-columns', 'box-lines']) {
      byId(id).addEventListener('change', () => {
        localStorage.setItem(kBoxStore, JSON.stringify({columns: byId('box-columns').value, lines: byId('box-lines').value}));
        if (work) settingsChanged();
      });
    }
    for (const id of ['translate-budget', 'translate-budget-condensed']) {
      byId(id).addEventListener('change', () => { if (work) { work.generation++; checkWholeFile(); } });
    }
    const kept = JSON.parse(localStorage.getItem(kBoxStore) || 'null');
    if (kept) {
      byId('box-columns').value = kept.columns;
      byId('box-lines').value = kept.lines;
    }
    byId('save-script').addEventListener('click', () => work && saveScript());
    byId('save-binary').addEventListener('click', working('translate-saved', () => saveGameFile(false)));
    byId('save-condensed').addEventListener('click', working('translate-saved', () => saveGameFile(true)));
    byId('save-po').addEventListener('click', working('translate-saved', savePo));
    byId('wrap-all').addEventListener('click', working('translate-saved', wrapAll));
    document.addEventListener('keydown', pageKey);
    document.addEventListener('languages', () => {
      if (!work) return;
      const languages = languageFiles();
      if (!languages) return;
      const refused = work.wb.setLanguages(languages[kBaseName], languages[kLargeName]);
      if (refused) message(byId('translate-result'), `The language files cannot be used: ${refused}`, 'bad');
      settingsChanged();
    });
    window.addEventListener('beforeunload', (e) => {
      if (!work || !work.unsaved) return;
      e.preventDefault();
      e.returnValue = '';
    });
    showKept();
    workbench().catch(() => {});  // made while the translator picks a file
  }

  start();
})();
