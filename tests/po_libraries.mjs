// Reads and writes PO files through the two JavaScript PO libraries that
// web platforms and editors use, npm's gettext-parser and pofile, for
// textpo's tests; the same commands and output as po_libraries.py:
//
//   node po_libraries.mjs NODE_MODULES read LIBRARY FILE
//   node po_libraries.mjs NODE_MODULES fill LIBRARY IN OUT
//
// LIBRARY is gettext-parser or pofile; NODE_MODULES is the folder that
// po-libraries/node-modules.sh prints.
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [modules, command, library, input, output] = process.argv.slice(2);
const resolve = createRequire(join(modules, 'po-libraries.js')).resolve;
const load = async (name) => import(pathToFileURL(resolve(name)).href);

const translated = (text) =>
  text.replace(/[A-Za-z]/g, (c) => (c === c.toUpperCase() ? c.toLowerCase() : c.toUpperCase()));
const hexed = (text) =>
  text === null || text === undefined ? '-' : Buffer.from(text, 'utf8').toString('hex') || '=';
const line = (context, source, target, fuzzy) =>
  [hexed(context), hexed(source), hexed(target), fuzzy ? 'fuzzy' : '-'].join(' ');

// gettext-parser: messages by context and msgid; the header is the one of
// no context and an empty msgid, the obsolete ones stand apart.
async function gettextParser() {
  const { po } = (await load('gettext-parser')).default;
  const catalogue = po.parse(readFileSync(input));
  const messages = [];
  for (const [context, byId] of Object.entries(catalogue.translations))
    for (const [id, message] of Object.entries(byId))
      if (context !== '' || id !== '') messages.push(message);
  const fuzzy = (m) => /(^|,)\s*fuzzy\s*(,|$)/.test(m.comments?.flag ?? '');
  return {
    read: () =>
      messages.map((m) => line(m.msgctxt ?? null, m.msgid, m.msgstr[0], fuzzy(m))),
    fill: () => {
      for (const m of messages) {
        m.msgstr = [translated(m.msgid)];
        if (m.comments?.flag)
          m.comments.flag = m.comments.flag.split(',').map((f) => f.trim()).filter((f) => f !== 'fuzzy').join(', ');
      }
      writeFileSync(output, po.compile(catalogue));
    },
  };
}

async function pofile() {
  const PO = (await load('pofile')).default;
  const catalogue = PO.parse(readFileSync(input, 'utf8'));
  const messages = catalogue.items.filter((m) => !m.obsolete);
  return {
    read: () => messages.map((m) => line(m.msgctxt, m.msgid, m.msgstr[0], m.flags.fuzzy)),
    fill: () => {
      for (const m of messages) {
        m.msgstr = [translated(m.msgid)];
        delete m.flags.fuzzy;
      }
      writeFileSync(output, catalogue.toString());
    },
  };
}

const libraries = { 'gettext-parser': gettextParser, pofile };
if (!(library in libraries) || !['read', 'fill'].includes(command)) {
  console.error('usage: po_libraries.mjs NODE_MODULES read|fill gettext-parser|pofile FILE [OUT]');
  process.exit(2);
}
const catalogue = await libraries[library]();
if (command === 'read') {
  for (const message of catalogue.read()) console.log(message);
} else {
  catalogue.fill();
}
