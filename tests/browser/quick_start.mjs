// Quick Start as a person makes it, in headless Chromium: with a password
// already chosen, the administrative menu (a loopback visit, so no prompt)
// offers Quick Start; it asks where the log is, recognises its format,
// proposes a name, and Save writes the configuration, builds its database
// and shows its statistics, whose page table holds every page of the log.
// Usage: node quick_start.mjs PATH/TO/quorvel [SHOT_DIR]
//
// Exit status: 0 passed, 1 failed (with the step, the reason and a
// screenshot), 77 skipped (no browser outside CI).
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const binary = path.resolve(process.argv[2] || path.join(here, '../../build/quorvel'));
const shotDir = path.resolve(process.argv[3] || path.dirname(binary));
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const inCI = process.env.CI === 'true';
const limitMs = 60000;
const NAME = 'browser_quick_start';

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

function skipOrFail(reason) {
  if (inCI) {
    console.log(`${NAME}: FAILED before the walk: ${reason}`);
    console.log('0 passed, 1 failed');
    process.exit(1);
  }
  console.log(`${NAME}: SKIPPED: ${reason}`);
  process.exit(77);
}

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  skipOrFail('playwright-core is not installed (run npm ci in tests/browser)');
}
if (!fs.existsSync(chromiumPath)) skipOrFail(`no browser at ${chromiumPath}`);
if (!fs.existsSync(binary)) skipOrFail(`no program at ${binary}`);

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Waits until the port takes a connection (no request is sent: the first
// visit belongs to the browser).
async function waitForPort(port, child, ms) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    if (child.exitCode !== null) throw new Error(`the server exited with status ${child.exitCode}`);
    const up = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1');
      socket.once('connect', () => { socket.destroy(); resolve(true); });
      socket.once('error', () => resolve(false));
    });
    if (up) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`nothing listened on port ${port} within ${ms} ms`);
}

// The program, the password file (QuorvelInfo made first, as the program
// would) and a combined log of 1 March 2026, every line status 200.
function makeFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-quickstart-'));
  fs.copyFileSync(binary, path.join(folder, 'quorvel'));
  fs.chmodSync(path.join(folder, 'quorvel'), 0o755);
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

let step = 'start';
let page;
let server;
let browser;
let folder;

async function has(name) {
  return (await page.locator(`[name="${name}"]`).count()) > 0;
}

async function click(name) {
  await Promise.all([
    page.waitForLoadState('load'),
    page.locator(`[name="${name}"]`).first().click(),
  ]);
  await page.waitForLoadState('load');
}

async function expectField(name, what) {
  if (!(await has(name))) throw new Error(`${what}: the page has no field or button named ${name}`);
}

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
  folder = made.folder;
  const port = await freePort();
  step = 'starting the server';
  server = spawn('./quorvel', ['-wsp', String(port), '-sh', '127.0.0.1'], {
    cwd: folder,
    env: { PATH: process.env.PATH, HOME: process.env.HOME || folder, TZ: 'UTC' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let serverOutput = '';
  server.stdout.on('data', (d) => { serverOutput += d; });
  server.stderr.on('data', (d) => { serverOutput += d; });
  await waitForPort(port, server, 20000).catch((e) => {
    throw new Error(`${e.message}\n${serverOutput}`);
  });
  const base = `http://127.0.0.1:${port}/`;

  step = 'launching the browser';
  browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
  const context = await browser.newContext();
  // Nothing leaves this machine's server.
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.hostname === '127.0.0.1') return route.continue();
    return route.abort();
  });
  page = await context.newPage();
  page.setDefaultTimeout(20000);

  step = 'the administrative menu';
  await page.goto(`${base}?admin`);
  for (const prompt of ['password', 'password1'])
    if (await has(prompt)) throw new Error(`a loopback visit was asked for a password (field ${prompt})`);
  await expectField('quickstart', 'administrative menu');

  step = 'Quick Start: where is the log';
  await click('quickstart');
  await expectField('lp', `Quick Start's first page (${await title()})`);
  await expectField('next', 'the log page');
  // A single file is the default source; choose it where the page offers a choice.
  const fileSource = page.locator('input[name="lst"][type="radio"][value="File"]');
  if ((await fileSource.count()) > 0) await fileSource.first().check();
  await page.locator('input[name="lp"]').first().fill(made.log);
  await click('next');

  step = 'Quick Start: the name';
  if (!(await has('cn'))) {
    throw new Error(`Next from the log page did not reach the name page (the format of a combined log ` +
      `was not recognised and passed over?): ${await title()}`);
  }
  await expectField('save', 'the name page');
  const name = await page.locator('input[name="cn"]').first().inputValue();
  if (name !== LOG_NAME) throw new Error(`the proposed name is "${name}", not the log's file name ${LOG_NAME}`);

  step = 'Quick Start: Save';
  await click('save');
  // A long build may answer with its progress first; the statistics follow.
  const until = Date.now() + 30000;
  while (!(await isStatisticsPage())) {
    if (Date.now() > until) throw new Error(`Save did not end on a statistics page: ${await title()}`);
    await page.waitForLoadState('load');
    await new Promise((r) => setTimeout(r, 250));
  }
  await page.screenshot({ path: path.join(shotDir, `${NAME}.png`), fullPage: true });

  step = 'the saved configuration';
  const config = path.join(folder, 'QuorvelInfo', 'Configs', name);
  if (!fs.existsSync(config)) throw new Error(`no ${config} after Save`);
  const mode = fs.statSync(config).mode & 0o777;
  if (mode !== 0o600) throw new Error(`Configs/${name} has mode ${mode.toString(8)}, not 600`);
  const format = fs.readFileSync(config, 'utf8').match(/^log_file_format (\S+)/m);
  if (!format || format[1] !== 'ApacheExtended')
    throw new Error(`Configs/${name} names the log format ${format ? format[1] : '(none)'}, not ApacheExtended`);
  const database = path.join(folder, 'QuorvelInfo', 'Databases', name);
  if (!fs.existsSync(database) || !fs.statSync(database).isDirectory())
    throw new Error(`no database folder ${database} after Save`);

  step = 'the page table';
  await page.goto(`${base}?rfcf+${encodeURIComponent(name)}+cm+vs+asv+1`);
  await page.screenshot({ path: path.join(shotDir, `${NAME}_pages.png`), fullPage: true });
  const rows = await tableRows();
  for (const [p, count] of PAGES) {
    const row = rows.find((cells) => cells.some((cell) => cell === p || cell.endsWith(` ${p}`)));
    if (!row) throw new Error(`the page table has no row for ${p}`);
    if (!row.includes(String(count)))
      throw new Error(`the row of ${p} shows no count ${count}: ${row.join(' | ')}`);
  }
}

async function stopServer() {
  if (!server || server.exitCode !== null) return;
  const exited = new Promise((resolve) => server.once('exit', resolve));
  process.kill(server.pid, 'SIGTERM');
  const timer = setTimeout(() => { if (server.exitCode === null) process.kill(server.pid, 'SIGKILL'); }, 3000);
  await exited;
  clearTimeout(timer);
}

let failure = null;
const timeout = new Promise((_, reject) =>
  setTimeout(() => reject(new Error(`the walk took longer than ${limitMs / 1000} s`)), limitMs).unref());
try {
  await Promise.race([walk(), timeout]);
} catch (e) {
  failure = e;
}
if (failure) {
  let shot = '';
  if (page) {
    shot = path.join(shotDir, `${NAME}_failure.png`);
    await page.screenshot({ path: shot, fullPage: true }).catch(() => { shot = '(no screenshot)'; });
  }
  const url = page ? page.url() : '';
  const body = page ? (await page.locator('body').innerText().catch(() => '')).slice(0, 600) : '';
  console.log(`${NAME}: FAILED at step "${step}": ${failure.message}`);
  if (url) console.log(`  page: ${url}`);
  if (body) console.log(`  page text: ${body.replace(/\n+/g, ' | ')}`);
  if (shot) console.log(`  screenshot: ${shot}`);
}
await browser?.close().catch(() => {});
await stopServer().catch(() => {});
if (folder && !failure) fs.rmSync(folder, { recursive: true, force: true });
else if (folder) console.log(`  folder kept: ${folder}`);
console.log(failure ? '0 passed, 1 failed' : `${NAME}: passed\n1 passed, 0 failed`);
process.exit(failure ? 1 : 0);
