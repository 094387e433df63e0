// Quick Start as a person makes it, in headless Chromium: with a password
// already chosen, the administrative menu (a loopback visit, so no prompt)
// offers Quick Start; it asks where the log is, recognises its format,
// proposes a name, and Save writes the configuration, builds its database
// and shows its statistics, whose page table holds every page of the log.
// Usage: node quick_start.mjs PATH/TO/quorvel [SHOT_DIR]
//
// Exit status: 0 passed, 1 failed (with the step, the reason and a
// screenshot), 77 skipped (no browser outside CI).
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Walk } from './walk.mjs';

const w = new Walk('browser_quick_start');
await w.prepare();

const PASSWORD = 'quick7start';
const LOG_NAME = 'shop.log';
// Pages of one day, each asked a different number of times, so a count in
// the wrong row shows. Bytes per hit are large enough never to read as a count.
const PAGES = [
  ['/index.html', 5],
  ['/products.html', 4],
  ['/contact.html', 3],
  ['/about.html', 2],
];

// The password file (QuorvelInfo made first, as the program
// would) and a combined log of 1 March 2026, every line status 200.
function makeFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-quickstart-'));
  const info = path.join(folder, 'QuorvelInfo');
  fs.mkdirSync(info, { mode: 0o700 });
  fs.writeFileSync(path.join(info, 'QuorvelPassword'),
    crypto.createHash('md5').update(PASSWORD).digest('hex'), { mode: 0o600 });
  const lines = [];
  let minute = 0;
  for (const [page, count] of PAGES) {
    for (let i = 0; i < count; i++, minute++) {
      const time = `01/Mar/2026:${String(8 + Math.floor(minute / 60)).padStart(2, '0')}:` +
        `${String(minute % 60).padStart(2, '0')}:00`;
      lines.push(`192.0.2.${minute + 1} - - [${time} +0000] "GET ${page} HTTP/1.1" 200 ${7000 + minute} ` +
        `"-" "Mozilla/5.0"\n`);
    }
  }
  const log = path.join(folder, LOG_NAME);
  fs.writeFileSync(log, lines.join(''));
  return { folder, log };
}

let page;
const has = (name) => w.has(name);
const click = (name) => w.click(name);
const expectField = (name, what) => w.expectField(name, what);

async function title() {
  return (await page.locator('h1, h2, h3, title').allInnerTexts()).join(' | ');
}

// The rows of every table as the texts of their own cells, innermost
// tables included, so a page's row can be read cell by cell.
async function tableRows() {
  return page.evaluate(() => Array.from(document.querySelectorAll('tr')).map((row) =>
    Array.from(row.cells).map((cell) => cell.innerText.replace(/\s+/g, ' ').trim())));
}

// A statistics page is told by its views menu, which neither an error
// page nor a progress page carries. A page being replaced counts as not yet.
async function isStatisticsPage() {
  try {
    return (await page.locator('select[name="asv"]').count()) > 0;
  } catch {
    return false;
  }
}

async function walk() {
  const made = makeFolder();
  const base = await w.start(made.folder);
  page = w.page;

  w.step = 'the administrative menu';
  await page.goto(`${base}?admin`);
  for (const prompt of ['password', 'password1'])
    if (await has(prompt)) throw new Error(`a loopback visit was asked for a password (field ${prompt})`);
  await expectField('quickstart', 'administrative menu');

  w.step = 'Quick Start: where is the log';
  await click('quickstart');
  await expectField('lp', `Quick Start's first page (${await title()})`);
  await expectField('next', 'the log page');
  // A single file is the default source; choose it where the page offers a choice.
  const fileSource = page.locator('input[name="lst"][type="radio"][value="File"]');
  if ((await fileSource.count()) > 0) await fileSource.first().check();
  await page.locator('input[name="lp"]').first().fill(made.log);
  await click('next');

  w.step = 'Quick Start: the name';
  if (!(await has('cn'))) {
    throw new Error(`Next from the log page did not reach the name page (the format of a combined log ` +
      `was not recognised and passed over?): ${await title()}`);
  }
  await expectField('save', 'the name page');
  const name = await page.locator('input[name="cn"]').first().inputValue();
  if (name !== LOG_NAME) throw new Error(`the proposed name is "${name}", not the log's file name ${LOG_NAME}`);

  w.step = 'Quick Start: Save';
  await click('save');
  // A long build may answer with its progress first; the statistics follow.
  const until = Date.now() + 30000;
  while (!(await isStatisticsPage())) {
    if (Date.now() > until) throw new Error(`Save did not end on a statistics page: ${await title()}`);
    await page.waitForLoadState('load');
    await new Promise((r) => setTimeout(r, 250));
  }
  await page.screenshot({ path: path.join(w.shotDir, `browser_quick_start.png`), fullPage: true });

  w.step = 'the saved configuration';
  const config = path.join(w.folder, 'QuorvelInfo', 'Configs', name);
  if (!fs.existsSync(config)) throw new Error(`no ${config} after Save`);
  const mode = fs.statSync(config).mode & 0o777;
  if (mode !== 0o600) throw new Error(`Configs/${name} has mode ${mode.toString(8)}, not 600`);
  const format = fs.readFileSync(config, 'utf8').match(/^log_file_format (\S+)/m);
  if (!format || format[1] !== 'ApacheExtended')
    throw new Error(`Configs/${name} names the log format ${format ? format[1] : '(none)'}, not ApacheExtended`);
  const database = path.join(w.folder, 'QuorvelInfo', 'Databases', name);
  if (!fs.existsSync(database) || !fs.statSync(database).isDirectory())
    throw new Error(`no database folder ${database} after Save`);

  w.step = 'the page table';
  await page.goto(`${base}?rfcf+${encodeURIComponent(name)}+cm+vs+asv+1`);
  await page.screenshot({ path: path.join(w.shotDir, `browser_quick_start_pages.png`), fullPage: true });
  const rows = await tableRows();
  for (const [p, count] of PAGES) {
    const row = rows.find((cells) => cells.some((cell) => cell === p || cell.endsWith(` ${p}`)));
    if (!row) throw new Error(`the page table has no row for ${p}`);
    if (!row.includes(String(count)))
      throw new Error(`the row of ${p} shows no count ${count}: ${row.join(' | ')}`);
  }
}

await w.run(walk);
