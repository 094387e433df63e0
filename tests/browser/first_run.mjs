// A first run as a person makes it, in headless Chromium: the first visit
// chooses the password, Create New Configuration makes site1 from a small
// log, its configuration page builds the database, and View Statistics
// shows the log's pages. Usage: node first_run.mjs PATH/TO/quorvel [SHOT_DIR]
//
// Exit status: 0 passed, 1 failed (with the step, the reason and a
// screenshot), 77 skipped (no browser outside CI).
import { spawn } from 'node:child_process';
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

function skipOrFail(reason) {
  if (inCI) {
    console.log(`browser_first_run: FAILED before the walk: ${reason}`);
    console.log('0 passed, 1 failed');
    process.exit(1);
  }
  console.log(`browser_first_run: SKIPPED: ${reason}`);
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

function makeFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-browser-'));
  fs.copyFileSync(binary, path.join(folder, 'quorvel'));
  fs.chmodSync(path.join(folder, 'quorvel'), 0o755);
  fs.mkdirSync(path.join(folder, 'logs'));
  const log = path.join(folder, 'logs', 'access.log');
  fs.writeFileSync(log, LOG_LINES.map(([host, time, page, status, bytes]) =>
    `${host} - - [${time} +0000] "GET ${page} HTTP/1.1" ${status} ${bytes} "-" "Mozilla/5.0"\n`).join(''));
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

  step = 'first visit';
  await page.goto(base);
  await expectField('password1', 'first visit');
  await expectField('password2', 'first visit');

  step = 'choosing the password';
  await page.fill('input[name="password1"]', PASSWORD);
  await page.fill('input[name="password2"]', PASSWORD);
  await Promise.all([page.waitForLoadState('load'), page.locator('input[name="finish"]').first().click()]);
  await page.waitForLoadState('load');
  if (!fs.existsSync(path.join(folder, 'QuorvelInfo', 'QuorvelPassword')))
    throw new Error('no password file after choosing the password');
  await expectField('create', 'administrative menu');

  step = 'Create New Configuration';
  await click('create');
  await walkCreatePages(made.log);
  const config = path.join(folder, 'QuorvelInfo', 'Configs', CONFIG);
  if (!fs.existsSync(config)) throw new Error(`no ${config} after Save`);
  const mode = fs.statSync(config).mode & 0o777;
  if (mode !== 0o600) throw new Error(`Configs/${CONFIG} has mode ${mode.toString(8)}, not 600`);

  step = 'Build Database From Log Source';
  await click('rebuilddb');
  // A long build may answer with its progress first; the page then comes back.
  await page.locator('[name="viewstats"]').first().waitFor({ timeout: 30000 });
  const database = path.join(folder, 'QuorvelInfo', 'Databases', CONFIG);
  if (!fs.existsSync(database)) throw new Error(`no database folder ${database} after the build`);

  step = 'View Statistics';
  await click('viewstats');
  let text = await page.locator('body').innerText();
  if (!text.includes(TOP_PAGE)) {
    // The first view may be another; the page table is the views menu's first.
    step = 'View Statistics: the page table (asv 1)';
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
    shot = path.join(shotDir, 'browser_first_run_failure.png');
    await page.screenshot({ path: shot, fullPage: true }).catch(() => { shot = '(no screenshot)'; });
  }
  const url = page ? page.url() : '';
  const body = page ? (await page.locator('body').innerText().catch(() => '')).slice(0, 600) : '';
  console.log(`browser_first_run: FAILED at step "${step}": ${failure.message}`);
  if (url) console.log(`  page: ${url}`);
  if (body) console.log(`  page text: ${body.replace(/\n+/g, ' | ')}`);
  if (shot) console.log(`  screenshot: ${shot}`);
}
await browser?.close().catch(() => {});
await stopServer().catch(() => {});
if (folder && !failure) fs.rmSync(folder, { recursive: true, force: true });
else if (folder) console.log(`  folder kept: ${folder}`);
console.log(failure ? '0 passed, 1 failed' : 'browser_first_run: passed\n1 passed, 0 failed');
process.exit(failure ? 1 : 0);
