// The images of a fresh install, as a person sees them in headless Chromium:
// the built-in server in an empty folder, the first password chosen with
// Quick Start over a log of four days, then the statistics page Save ends on
// and the page table with its pie charts: every image there has loaded and
// drawn something (naturalWidth above 0).
// Usage: node images.mjs PATH/TO/quorvel [SHOT_DIR]
//
// Exit status: 0 passed, 1 failed (with the step, the reason and a
// screenshot), 77 skipped (no browser outside CI).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Walk, fourDaysLog } from './walk.mjs';

const w = new Walk('browser_images');
await w.prepare();

// Every image of the page has loaded; at least those whose source holds
// each of the given parts are there. The number of images.
async function expectImagesLoaded(what, parts) {
  const { sources, broken } = await w.images();
  if (broken.length > 0) throw new Error(`${what}: ${broken.length} images did not load: ${broken.join(' ')}`);
  for (const part of parts)
    if (!sources.some((source) => source && source.includes(part)))
      throw new Error(`${what} shows no image ${part} among ${sources.join(' ')}`);
  return sources.length;
}

async function walk() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel-images-'));
  const log = path.join(folder, 'site.log');
  fs.writeFileSync(log, fourDaysLog());
  const base = await w.start(folder);

  await w.choosePasswordWithQuickStart(base, 'im4ges');
  const name = await w.quickStart(log);

  w.step = 'the statistics page Save ends on';
  await w.screenshot('browser_images_saved');
  await expectImagesLoaded('the first statistics page', ['/picts/']);

  w.step = 'the page table';
  await w.page.goto(`${base}?rfcf+${encodeURIComponent(name)}+cm+vs+asv+1`);
  await w.page.waitForLoadState('load');
  await w.screenshot('browser_images_pages');
  const count = await expectImagesLoaded('the page table', ['/picts/', 'hpc.gif', 'bpc.gif']);
  if (count < 5) throw new Error(`the page table shows only ${count} images`);
}

await w.run(walk);
