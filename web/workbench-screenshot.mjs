// Makes the README's picture of the translating section: the sample game
// file opened, an entry translated past the game's text box, its problems
// marked and its text box drawn. Chromium, headless, through playwright-core.
//
// usage: node web/workbench-screenshot.mjs PAGE EXAMPLES OUTPUT.png
// (WEB_TEST_NODE_MODULES names the folder that holds playwright-core)
import { createRequire } from 'module';
import path from 'path';

const [pagePath, examples, output] = process.argv.slice(2);
const require = createRequire(path.join(process.env.WEB_TEST_NODE_MODULES, 'index.js'));
const { chromium } = require('playwright-core');

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
const page = await browser.newPage({ viewport: { width: 1000, height: 900 }, deviceScaleFactor: 1 });
let failed = null;
page.on('pageerror', (error) => { failed = error; });
await page.goto('file://' + path.resolve(pagePath));
for (const [field, name] of [['#base-file', 'japanese.txt'], ['#large-file', 'japaneselarge.txt']]) {
  await page.setInputFiles(field, path.join(examples, name));
  await page.waitForFunction((name) => document.getElementById('languages-status').textContent.includes(name + ' kept'), name);
}
await page.fill('#box-columns', '18');
await page.press('#box-columns', 'Tab');
await page.fill('#box-lines', '2');
await page.press('#box-lines', 'Tab');
await page.setInputFiles('#translate-file', path.join(examples, 'sample.bin'));
await page.click('#translate-open');
await page.waitForFunction(() => document.getElementById('translate-result').dataset.state === 'done');
// Entry 0001, the greeting, translated with a line break, a set change and
// a word too long for the box's first line.
await page.fill('#translate-goto', '1');
await page.press('#translate-goto', 'Enter');
await page.keyboard.press('Enter');
await page.keyboard.press('Control+a');
await page.keyboard.type('Hello, dear traveller');
await page.keyboard.press('Shift+Enter');
await page.keyboard.type('from ');
await page.click('.entry.active .insert-large');
await page.keyboard.type('\u65c5');
await page.click('.entry.active .insert-base');
await page.keyboard.type(' to caf\u00e9!');
await page.waitForFunction(() => !/Checking|Laying/.test(document.getElementById('translate-shown').textContent));
await page.waitForTimeout(1000);  // the whole file's sizes, after the pause
if (failed) throw failed;
const top = await page.locator('#translate-sizes').boundingBox();
const list = await page.locator('#entry-list').boundingBox();
const last = await page.locator('#entry-list .entry.active + .entry, #entry-list .entry:not(.active)').last().boundingBox();
await page.screenshot({ path: output, clip: { x: list.x - 8, y: top.y - 8, width: list.width + 16, height: list.y + list.height - top.y + 16 } });
await browser.close();
console.log(`${output}: the translating section`);
