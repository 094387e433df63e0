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
