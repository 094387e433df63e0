// The whole road of a new user, in headless Chromium, with a screenshot of
// every step: the built-in server in an empty folder, the first password
// chosen with Quick Start over a log of four days with today's browsers and
// crawlers, the build Save starts, the statistics page it ends on, the page
// table with its pies, a drill-down into a folder, the date graph and the
// browser table. Every image of every step has loaded.
// Usage: node new_user.mjs PATH/TO/quorvel [SHOT_DIR]
//
// Exit status: 0 passed, 1 failed (with the step, the reason and a
// screenshot), 77 skipped (no browser outside CI).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Walk, fourDaysLog } from './walk.mjs';

const w = new Walk('browser_new_user');
await w.prepare();

let shots = 0;
async function shot(name) {
  shots += 1;
  await w.screenshot(`browser_new_user_${String(shots).padStart(2, '0')}_${name}`);
}

// Every image of the page has loaded and drawn something; those whose
// source holds each of the given parts are among them.
async function expectImages(what, parts) {
  const { sources, broken } = await w.images();
  if (broken.length > 0) throw new Error(`${what}: ${broken.length} images did not load: ${broken.join(' ')}`);
  for (const part of parts)
    if (!sources.some((source) => source && source.includes(part)))
      throw new Error(`${what} shows no image ${part} among ${sources.join(' ')}`);
}

async function text() {
  return w.page.locator('body').innerText();
}

async function expectText(what, parts) {
  const body = await text();
  for (const part of parts) if (!body.includes(part)) throw new Error(`${what} does not show "${part}"`);
  return body;
}

// Chooses the view whose label matches in the view menu and waits for it.
async function chooseView(label) {
  const menu = w.page.locator('select[name="asv"]').first();
  const options = await menu.locator('option').allInnerTexts();
  const chosen = options.find((option) => label.test(option));
  if (!chosen) throw new Error(`the view menu offers no view like ${label}: ${options.join(' | ')}`);
  await menu.selectOption({ label: chosen });
  await w.click('changeview');
  await w.waitForStatisticsPage(20000);
}

async function walk() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-new-user-'));
  const log = path.join(folder, 'access.log');
  fs.writeFileSync(log, fourDaysLog());
  const base = await w.start(folder);
  const page = w.page;

  w.step = 'the first visit';
  await page.goto(base);
  await w.expectField('password1', 'the first visit');
  await shot('first_visit');
  await w.choosePasswordWithQuickStart(base, 'n3w-user');
  await shot('where_is_the_log');

  w.step = 'Quick Start';
  const name = await w.quickStart(log);
  if (name !== 'access.log') throw new Error(`Quick Start proposed the name "${name}", not access.log`);

  w.step = 'the statistics page Save ends on';
  await shot('built');
  await expectImages('the first statistics page', ['/picts/']);
  const first = await text();
  if (/\d+% done/.test(first)) throw new Error('the statistics page still shows a progress line');

  w.step = 'the page table';
  await chooseView(/pages and directories/i);
  await shot('pages');
  await expectImages('the page table', ['/picts/', 'hpc.gif', 'bpc.gif']);
  await expectText('the page table', ['/shop/', '/blog/']);

  w.step = 'a drill-down into /shop/';
  const shop = page.locator('a', { hasText: /^\/shop\/$/ }).first();
  if ((await shop.count()) === 0) throw new Error('the page table has no link for /shop/');
  await Promise.all([page.waitForLoadState('load'), shop.click()]);
  await w.waitForStatisticsPage(20000);
  await shot('drill_down');
  await expectImages('the drill-down', ['/picts/']);
  await expectText('the drill-down', ['/shop/cart.html', '/shop/item.html']);

  w.step = 'the date graph';
  await page.goto(`${base}?rfcf+${encodeURIComponent(name)}+cm+vs`);
  await w.waitForStatisticsPage(20000);
  await chooseView(/traffic over time/i);
  await shot('date_graph');
  await expectImages('the date graph', ['lg.gif']);
  const graph = await page.locator('img[src*="lg.gif"]').first().boundingBox();
  if (!graph || graph.width < 300) throw new Error(`the date graph is ${graph ? graph.width : 0} pixels wide`);

  w.step = 'the browsers';
  await chooseView(/web browser types/i);
  await shot('browsers');
  await expectImages('the browser table', ['/picts/']);
  const browsers = await expectText('the browser table', ['Chrome', 'Firefox', 'Safari', 'Edge', 'Googlebot',
    'bingbot']);
  if (browsers.includes('Netscape')) throw new Error('today\'s browsers are named Netscape');
}

await w.run(walk);
