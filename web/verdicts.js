// What the page makes of the programs' answers, in one place: the programs
// decide what a file is, whether a script is clean and whether textpack
// would ask about its byte order mark, and say so in textcheck's SARIF log
// and in their documented exit statuses; this module reads those answers,
// and names the person's files in the programs' folder. Nothing here reads
// a file's bytes or the programs' words. The page's test holds each verdict
// against what the native programs do with the same bytes.
//
// The page and its worker carry it as a script; node loads it as a module.
'use strict';

const Verdicts = (() => {
  // Exit statuses, from the programs' manual pages.
  const kTextdumpNotATextBinary = 7;  // textdump: the input is no text binary
  const kShrinkwellTooFew = 78;       // shrinkwell: fewer than two entries with a string of their own
  const kLanguageFileNames = ['japanese.txt', 'japaneselarge.txt'];  // the default names, beside the programs

  // textcheck --format=json: a SARIF 2.1.0 log. Returns {unusable, run}:
  // `unusable` names a language file that the check could not use ({file,
  // message, kind}, kind null where it could not be read at all); `run` is
  // the script's run ({finished, properties, results}), or null.
  function readCheckLog(text) {
    const log = JSON.parse(text);
    const read = {unusable: null, run: null};
    for (const run of log.runs || []) {
      const invocation = (run.invocations || [])[0] || {};
      const notices = invocation.toolExecutionNotifications || [];
      if (notices.length > 0) {
        const notice = notices[0];
        const location = ((notice.locations || [])[0] || {}).physicalLocation || {};
        read.unusable = {
          file: decodeURIComponent((location.artifactLocation || {}).uri || ''),
          message: notice.message.text,
          kind: (notice.properties || {}).fileKind || null,
        };
        continue;
      }
      if (!read.run) read.run = {finished: invocation.executionSuccessful === true, properties: run.properties || {}, results: run.results || []};
    }
    return read;
  }

  // A result of the log as the page shows it.
  function diagnostic(result) {
    const location = ((result.locations || [])[0] || {}).physicalLocation || {};
    const region = location.region || {};
    return {
      level: result.level || 'warning',
      message: result.message.text,
      entry: (result.properties || {}).entry || null,
      line: region.startLine || 0,
      column: region.startColumn || 0,
    };
  }

  // The run's results grouped by what they say: the groups in the order of
  // their first result, each with its count and at most `perGroup` of its
  // results, `limit` in all. Linear in the results.
  function groupResults(results, limit, perGroup) {
    const groups = new Map();
    let shown = 0;
    const counts = {error: 0, warning: 0, note: 0};
    for (const result of results) {
      const d = diagnostic(result);
      counts[d.level] = (counts[d.level] || 0) + 1;
      const key = d.level + '\n' + d.message;
      let group = groups.get(key);
      if (!group) {
        group = {level: d.level, message: d.message, count: 0, shown: []};
        groups.set(key, group);
      }
      group.count++;
      if (shown < limit && group.shown.length < perGroup) {
        group.shown.push(d);
        shown++;
      }
    }
    return {groups: [...groups.values()], counts, shown, total: results.length};
  }

  // The kinds of file that textpack reads as scripts (the rest it refuses).
  const isScriptKind = (kind) => kind === 'script' || kind === 'language-file';
  // textpack makes a game file of the script (it may refuse one of a script kind too: UTF-16, ...).
  const packs = (properties) => properties.packs === true;
  // textpack asks before it packs a script whose first bytes it takes for no byte order mark.
  const asksAboutMark = (properties) => properties.byteOrderMark === false;
  // No error: textcheck's status 0, and a game file that holds what the lines say.
  const clean = (properties) => properties.errors === 0;
  // The file takes more than the room given: textcheck's one error of the
  // whole file's size, which no line holds.
  const overBudget = (properties) => Boolean(properties.budget && properties.budget.over);
  // The errors but that one.
  const errorsBesideBudget = (properties) => properties.errors - (overBudget(properties) ? 1 : 0);
  const notATextBinary = (code) => code === kTextdumpNotATextBinary;
  const tooFewToCondense = (code) => code === kShrinkwellTooFew;
  // A line of a companion program's standard error in the compilers' form
  // FILE[:LINE[:COLUMN]]: LEVEL: MESSAGE that is a warning.
  const isWarning = (line) => /^.+?(:\d+){0,2}: warning: /.test(line);

  // The name that the person's file `name` gets in the programs' folder:
  // its own, so that the names of what the programs write follow it, unless
  // `taken` holds it already (the language files' names are always taken).
  // A name that begins with "-" or "/" would be read as an option.
  function folderName(name, taken, fallback) {
    let given = name.replace(/[\/\\\x00]/g, '_').replace(/^[-]/, '_');
    if (!given || given === '.' || given === '..') given = fallback;
    const used = new Set([...kLanguageFileNames, ...(taken || [])]);
    if (!used.has(given)) return given;
    for (let n = 2; ; n++) if (!used.has(`${n}-${given}`)) return `${n}-${given}`;
  }

  return {
    kLanguageFileNames,
    readCheckLog,
    groupResults,
    isScriptKind,
    packs,
    asksAboutMark,
    clean,
    overBudget,
    errorsBesideBudget,
    notATextBinary,
    tooFewToCondense,
    isWarning,
    folderName,
  };
})();

if (typeof module !== 'undefined') module.exports = Verdicts;
