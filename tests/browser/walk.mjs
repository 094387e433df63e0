// What every browser walk shares: the program and browser it is given, the
// server it starts in its own folder, finding fields by name, and the end of
// the walk (a time limit, the report of a failure with its step, a
// screenshot and the page's text, the server stopped, the exit status).
//
// Exit status of a walk: 0 passed, 1 failed, 77 skipped (no browser outside CI).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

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

// A combined log of a new user's site: 240 lines over 17 to 20 May 2026 from
// a dozen hosts, with today's browsers and crawlers, some referrers and a
// few 404s.
export function fourDaysLog() {
  const agents = [
    'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Safari/537.36',
    'Mozilla/5.0 (X11; Linux x86_64; rv:125.0) Gecko/20100101 Firefox/125.0',
    'Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) ' +
      'Version/17.4 Mobile/15E148 Safari/604.1',
    'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 ' +
      'Safari/537.36 Edg/124.0.2478.51',
    'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.6367.82 ' +
      'Mobile Safari/537.36',
    'Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)',
    'Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)',
    'curl/8.5.0',
  ];
  const pages = ['/', '/index.html', '/about.html', '/shop/cart.html', '/shop/item.html', '/blog/post1.html'];
  const referrers = ['-', 'http://www.example.com/', 'https://search.example.org/?q=shop+items'];
  const two = (n) => String(n).padStart(2, '0');
  const lines = [];
  for (let i = 0; i < 240; i++) {
    const time = `${two(17 + Math.floor(i / 60))}/May/2026:${two((i * 7) % 24)}:${two((i * 13) % 60)}:${two(i % 60)}`;
    lines.push(`192.0.2.${1 + (i % 12)} - - [${time} +0000] "GET ${pages[i % 6]} HTTP/1.1" ${i % 29 ? 200 : 404} ` +
      `${500 + 37 * i} "${referrers[i % 3]}" "${agents[i % 8]}"\n`);
  }
  return lines.join('');
}

export class Walk {
  // Usage of a walk: node WALK.mjs PATH/TO/quorvel [SHOT_DIR]
  constructor(name) {
    this.name = name;
    this.binary = path.resolve(process.argv[2] || path.join(here, '../../build/quorvel'));
    this.shotDir = path.resolve(process.argv[3] || path.dirname(this.binary));
    this.chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
    this.limitMs = 60000;
    this.step = 'start';
    this.page = null;
    this.server = null;
    this.browser = null;
    this.folder = null;
  }

  skipOrFail(reason) {
    if (process.env.CI === 'true') {
      console.log(`${this.name}: FAILED before the walk: ${reason}`);
      console.log('0 passed, 1 failed');
      process.exit(1);
    }
    console.log(`${this.name}: SKIPPED: ${reason}`);
    process.exit(77);
  }

  // Skips (or fails in CI) when the browser, its driver or the program is missing.
  async prepare() {
    try {
      ({ chromium: this.chromium } = await import('playwright-core'));
    } catch {
      this.skipOrFail('playwright-core is not installed (run npm ci in tests/browser)');
    }
    if (!fs.existsSync(this.chromiumPath)) this.skipOrFail(`no browser at ${this.chromiumPath}`);
    if (!fs.existsSync(this.binary)) this.skipOrFail(`no program at ${this.binary}`);
  }

  // The program copied into folder, run there as its own web server on
  // 127.0.0.1, and a browser page that reaches nothing else. Its address.
  async start(folder) {
    this.folder = folder;
    fs.copyFileSync(this.binary, path.join(folder, 'quorvel'));
    fs.chmodSync(path.join(folder, 'quorvel'), 0o755);
    const port = await freePort();
    this.step = 'starting the server';
    this.server = spawn('./quorvel', ['-wsp', String(port), '-sh', '127.0.0.1'], {
      cwd: folder,
      env: { PATH: process.env.PATH, HOME: process.env.HOME || folder, TZ: 'UTC' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let serverOutput = '';
    this.server.stdout.on('data', (d) => { serverOutput += d; });
    this.server.stderr.on('data', (d) => { serverOutput += d; });
    await waitForPort(port, this.server, 20000).catch((e) => {
      throw new Error(`${e.message}\n${serverOutput}`);
    });

    this.step = 'launching the browser';
    this.browser = await this.chromium.launch({
      executablePath: this.chromiumPath,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
    });
    const context = await this.browser.newContext();
    // Nothing leaves this machine's server.
    await context.route('**/*', (route) => {
      const url = new URL(route.request().url());
      if (url.hostname === '127.0.0.1') return route.continue();
      return route.abort();
    });
    this.page = await context.newPage();
    this.page.setDefaultTimeout(20000);
    return `http://127.0.0.1:${port}/`;
  }

  async has(name) {
    return (await this.page.locator(`[name="${name}"]`).count()) > 0;
  }

  async click(name) {
    await Promise.all([
      this.page.waitForLoadState('load'),
      this.page.locator(`[name="${name}"]`).first().click(),
    ]);
    await this.page.waitForLoadState('load');
  }

  async expectField(name, what) {
    if (!(await this.has(name))) throw new Error(`${what}: the page has no field or button named ${name}`);
  }

  // The first visit of a fresh install: choose the password and go on with
  // Quick Start, whose first page asks where the log is.
  async choosePasswordWithQuickStart(base, password) {
    this.step = 'first visit: the password and Quick Start';
    await this.page.goto(base);
    await this.expectField('password1', 'first visit');
    await this.page.fill('input[name="password1"]', password);
    await this.page.fill('input[name="password2"]', password);
    await this.expectField('quickstart', 'first visit');
    await this.click('quickstart');
    await this.expectField('lp', 'Quick Start\'s first page');
  }

  // From Quick Start's first page: the log's path, Next, Save under the
  // proposed name, and the statistics page it ends on. The name.
  async quickStart(log) {
    this.step = 'Quick Start: the log';
    const fileSource = this.page.locator('input[name="lst"][type="radio"][value="File"]');
    if ((await fileSource.count()) > 0) await fileSource.first().check();
    await this.page.locator('input[name="lp"]').first().fill(log);
    await this.click('next');
    this.step = 'Quick Start: the name';
    await this.expectField('cn', 'the name page (the log format not recognised?)');
    const name = await this.page.locator('input[name="cn"]').first().inputValue();
    this.step = 'Quick Start: Save';
    await this.click('save');
    await this.waitForStatisticsPage(30000);
    return name;
  }

  // A statistics page is told by its views menu, which neither an error page
  // nor a progress page carries. A page being replaced counts as not yet.
  async isStatisticsPage() {
    try {
      return (await this.page.locator('select[name="asv"]').count()) > 0;
    } catch {
      return false;
    }
  }

  // Waits for a statistics page, through the progress a long build shows first.
  async waitForStatisticsPage(ms) {
    const until = Date.now() + ms;
    while (!(await this.isStatisticsPage())) {
      if (Date.now() > until) {
        const title = (await this.page.title().catch(() => '')) || '(no title)';
        throw new Error(`no statistics page within ${ms / 1000} s: ${title}`);
      }
      await this.page.waitForLoadState('load').catch(() => {});
      await new Promise((r) => setTimeout(r, 250));
    }
    await this.page.waitForLoadState('load');
  }

  // The images of the page the browser could not show (not loaded, or
  // nothing drawn), and the sources of all of them.
  async images() {
    return this.page.evaluate(() => {
      const all = Array.from(document.images);
      return {
        sources: all.map((image) => image.getAttribute('src')),
        broken: all.filter((image) => !image.complete || image.naturalWidth === 0).map((image) => image.src),
      };
    });
  }

  async screenshot(name) {
    await this.page.screenshot({ path: path.join(this.shotDir, `${name}.png`), fullPage: true });
  }

  async stopServer() {
    const server = this.server;
    if (!server || server.exitCode !== null) return;
    const exited = new Promise((resolve) => server.once('exit', resolve));
    process.kill(server.pid, 'SIGTERM');
    const timer = setTimeout(() => { if (server.exitCode === null) process.kill(server.pid, 'SIGKILL'); }, 3000);
    await exited;
    clearTimeout(timer);
  }

  // Runs the walk within the time limit, reports how it ended and exits.
  async run(walk) {
    let failure = null;
    const timeout = new Promise((_, reject) =>
      setTimeout(() => reject(new Error(`the walk took longer than ${this.limitMs / 1000} s`)), this.limitMs).unref());
    try {
      await Promise.race([walk(), timeout]);
    } catch (e) {
      failure = e;
    }
    const page = this.page;
    if (failure) {
      let shot = '';
      if (page) {
        shot = path.join(this.shotDir, `${this.name}_failure.png`);
        await page.screenshot({ path: shot, fullPage: true }).catch(() => { shot = '(no screenshot)'; });
      }
      const url = page ? page.url() : '';
      const body = page ? (await page.locator('body').innerText().catch(() => '')).slice(0, 600) : '';
      console.log(`${this.name}: FAILED at step "${this.step}": ${failure.message}`);
      if (url) console.log(`  page: ${url}`);
      if (body) console.log(`  page text: ${body.replace(/\n+/g, ' | ')}`);
      if (shot) console.log(`  screenshot: ${shot}`);
    }
    await this.browser?.close().catch(() => {});
    await this.stopServer().catch(() => {});
    if (this.folder && !failure) fs.rmSync(this.folder, { recursive: true, force: true });
    else if (this.folder) console.log(`  folder kept: ${this.folder}`);
    console.log(failure ? '0 passed, 1 failed' : `${this.name}: passed\n1 passed, 0 failed`);
    process.exit(failure ? 1 : 0);
  }
}
