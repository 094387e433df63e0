// A first run as a person makes it, in headless Chromium: the first visit
// chooses the password, Create New Configuration makes site1 from a small
// log, its configuration page builds the database, and View Statistics
// shows the log's pages. Usage: node first_run.mjs PATH/TO/quorvel [SHOT_DIR]
//
// Exit status: 0 passed, 1 failed (with the step, the reason and a
// screenshot), 77 skipped (no browser outside CI).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Walk } from './walk.mjs';

const w = new Walk('browser_first_run');
await w.prepare();

const PASSWORD = 'secret1';
const CONFIG = 'site1';
// A small combined log: three pages, one of them asked twice.
const LOG_LINES = [
  ['192.0.2.1', '01/Mar/2026:10:00:00', '/index.html', 200, 1200],
  ['192.0.2.2', '01/Mar/2026:10:05:00', '/about.html', 200, 800],
  ['192.0.2.1', '01/Mar/2026:11:00:00', '/index.html', 200, 1200],
  ['192.0.2.3', '02/Mar/2026:09:30:00', '/contact.html', 200, 640],
];
const TOP_PAGE = '/index.html';
const TOP_COUNT = '2';

function makeFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-browser-'));
  fs.mkdirSync(path.join(folder, 'logs'));
  const log = path.join(folder, 'logs', 'access.log');
  fs.writeFileSync(log, LOG_LINES.map(([host, time, page, status, bytes]) =>
    `${host} - - [${time} +0000] "GET ${page} HTTP/1.1" ${status} ${bytes} "-" "Mozilla/5.0"\n`).join(''));
  return { folder, log };
}

let page;
const has = (name) => w.has(name);
const click = (name) => w.click(name);
const expectField = (name, what) => w.expectField(name, what);

// Fills what the page asks for by field name and moves on: Save where it is
// offered, else Next. Works for the short create pages and the full wizard.
async function walkCreatePages(log) {
  for (let pageCount = 0; pageCount < 12; pageCount++) {
    if (await has('rebuilddb')) return;
    const lst = page.locator('select[name="lst"]');
    if ((await lst.count()) > 0) await lst.first().selectOption('File').catch(() => {});
    const lp = page.locator('input[name="lp"]');
    if ((await lp.count()) > 0) await lp.first().fill(log);
    const lffSelect = page.locator('select[name="lff"]');
    if ((await lffSelect.count()) > 0) {
      await lffSelect.first().selectOption('ApacheExtended').catch(() => {});
    }
    const cn = page.locator('input[name="cn"]');
    if ((await cn.count()) > 0) await cn.first().fill(CONFIG);
    if (await has('save')) await click('save');
    else if (await has('next')) await click('next');
    else if (await has('create'))
      throw new Error(`page ${pageCount + 1} of the create pages is the administrative menu again: ` +
        'the create pages did not start or did not keep their answers');
    else throw new Error(`page ${pageCount + 1} of the create pages offers neither Save nor Next`);
  }
  throw new Error('no configuration page after 12 create pages');
}

async function walk() {
  const made = makeFolder();
  const base = await w.start(made.folder);
  page = w.page;

  w.step = 'first visit';
  await page.goto(base);
  await expectField('password1', 'first visit');
  await expectField('password2', 'first visit');

  w.step = 'choosing the password';
  await page.fill('input[name="password1"]', PASSWORD);
  await page.fill('input[name="password2"]', PASSWORD);
  await Promise.all([page.waitForLoadState('load'), page.locator('input[name="finish"]').first().click()]);
  await page.waitForLoadState('load');
  if (!fs.existsSync(path.join(w.folder, 'QuorvelInfo', 'QuorvelPassword')))
    throw new Error('no password file after choosing the password');
  await expectField('create', 'administrative menu');

  w.step = 'Create New Configuration';
  await click('create');
  await walkCreatePages(made.log);
  const config = path.join(w.folder, 'QuorvelInfo', 'Configs', CONFIG);
  if (!fs.existsSync(config)) throw new Error(`no ${config} after Save`);
  const mode = fs.statSync(config).mode & 0o777;
  if (mode !== 0o600) throw new Error(`Configs/${CONFIG} has mode ${mode.toString(8)}, not 600`);

  w.step = 'Build Database From Log Source';
  await click('rebuilddb');
  // A long build may answer with its progress first; the page then comes back.
  await page.locator('[name="viewstats"]').first().waitFor({ timeout: 30000 });
  const database = path.join(w.folder, 'QuorvelInfo', 'Databases', CONFIG);
  if (!fs.existsSync(database)) throw new Error(`no database folder ${database} after the build`);

  w.step = 'View Statistics';
  await click('viewstats');
  let text = await page.locator('body').innerText();
  if (!text.includes(TOP_PAGE)) {
    // The first view may be another; the page table is the views menu's first.
    w.step = 'View Statistics: the page table (asv 1)';
    const views = page.locator('select[name="asv"]');
    if ((await views.count()) === 0) throw new Error(`the statistics page lists no ${TOP_PAGE} and offers no views`);
    await views.first().selectOption({ index: 0 });
    await Promise.all([page.waitForNavigation(), page.locator('[name="changeview"]').first().click()]);
    await page.waitForLoadState('load');
    text = await page.locator('body').innerText();
  }
  const line = text.split('\n').find((l) => l.includes(TOP_PAGE));
  if (!line) throw new Error(`the statistics page lists no ${TOP_PAGE}`);
  if (!new RegExp(`(^|\\D)${TOP_COUNT}(\\D|$)`).test(line))
    throw new Error(`the line of ${TOP_PAGE} shows no count ${TOP_COUNT}: ${line}`);
}

await w.run(walk);
