// Writes the page: web/page.html with its style, its scripts (app.js and
// those of the translating section), the verdicts that it shares with its
// worker, the worker's source, the workbench's wrapper, the modules of the
// programs that programs.txt marks "web" and the page's libraries (each
// one's JavaScript and WebAssembly, base64) put inside it, so that the page
// is one file that needs no other.
//
// usage: node web/build.mjs BUILD_FOLDER   (writes BUILD_FOLDER/index.html)
import fs from 'fs';
import path from 'path';
import { fileURLToPath } from 'url';

const web = path.dirname(fileURLToPath(import.meta.url));
const build = process.argv[2];
const read = (name) => fs.readFileSync(path.join(web, name), 'utf8');
// The page's programs, from the one list of them.
const tools = read('../programs.txt').split('\n').filter((line) => /^[a-z]+ web$/.test(line)).map((line) => line.split(' ')[0]);
const modules = tools.map((tool) => {
  const js = fs.readFileSync(path.join(build, tool + '.js')).toString('base64');
  const wasm = fs.readFileSync(path.join(build, tool + '.wasm')).toString('base64');
  return `<script type="text/plain" data-tool="${tool}" data-module="${js}">${wasm}</script>`;
});
// The modules that are no programs: the page calls their functions itself
// (see web/workbench.js).
const libraries = ['workbench'];
for (const library of libraries) {
  const js = fs.readFileSync(path.join(build, library + '.js')).toString('base64');
  const wasm = fs.readFileSync(path.join(build, library + '.wasm')).toString('base64');
  modules.push(`<script type="text/plain" data-library="${library}" data-module="${js}">${wasm}</script>`);
}
// The scripts of the translating section, each in a script element of its own.
const translating = ['work-store.js', 'entry-text.js', 'entry-list.js', 'translate.js'];
// The sources go inside script elements, which "</script" would close: it is
// written "<\/script", the same in a JavaScript string, comment or pattern.
const source = (name) => read(name).replace(/<\/(script)/gi, '<\\/$1');
const worker = source('worker.js');
const verdicts = source('verdicts.js');
const workbench = source('workbench.js');
const page = read('page.html')
  .replace('{{STYLE}}', () => read('style.css'))
  .replace('{{MODULES}}', () => modules.join('\n'))
  .replace('{{WORKER}}', () => worker)
  .replace('{{VERDICTS}}', () => verdicts)
  .replace('{{WORKBENCH}}', () => workbench)
  .replace('{{APP}}', () => source('app.js'))
  .replace('{{TRANSLATE}}', () => translating.map((name) => `<script>\n${source(name)}</script>`).join('\n'));
fs.writeFileSync(path.join(build, 'index.html'), page);
console.log(`${path.join(build, 'index.html')}: ${page.length} bytes`);
