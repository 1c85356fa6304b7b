// Figures of the browser build (scripts/web/bench-web.sh runs this and the native side):
//  - what a phone downloads: every file of the site, as stored and gzip-compressed (what a
//    server that compresses sends);
//  - time from the start of the page to its first drawn menu frame, on a fresh profile
//    (nothing cached), served from this machine;
//  - a play scene's frames in headless Chromium: the mean of the game's steps 1-7 (engine,
//    game and drawing calls; WebGL finishes the picture afterwards, in software here) and the
//    mean time between frames the browser actually showed.
//
//   node tests/web/bench.mjs SITE_DIR
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const site = path.resolve(process.argv[2] || 'build-web/site');
const chromium = process.env.GQ_CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium']).toString().trim();

// ---- download size ----
let raw = 0;
let packed = 0;
for (const name of fs.readdirSync(site)) {
  const data = fs.readFileSync(path.join(site, name));
  const gz = zlib.gzipSync(data, { level: 9 }).length;
  raw += data.length;
  packed += gz;
  console.log(`${name.padEnd(22)} ${(data.length / 1e6).toFixed(2).padStart(7)} MB, gzip ${(gz / 1e6).toFixed(2).padStart(7)} MB`);
}
console.log(`${'download in all'.padEnd(22)} ${(raw / 1e6).toFixed(2).padStart(7)} MB, gzip ${(packed / 1e6).toFixed(2).padStart(7)} MB`);

// ---- the page ----
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((req, res) => {
  let file = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
  if (file.endsWith('/')) file += 'index.html';
  fs.readFile(path.join(site, path.normalize(file)), (err, data) => {
    if (err) return res.writeHead(404).end();
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' }).end(data);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');

async function session(page) {
  const cdp = await page.createCDPSession();
  const read = async (expression) => (await cdp.send('Runtime.evaluate', { expression, returnByValue: true })).result.value;
  const until = async (test) => {
    for (const start = Date.now(); ; await new Promise((r) => setTimeout(r, 20))) {
      const p = await read('window.Module && Module.gqProbe ? Module.gqProbe() : null');
      if (p && test(p)) return p;
      if (Date.now() - start > 60000) throw new Error('timed out');
    }
  };
  return { cdp, read, until };
}

const firstFrames = [];
for (let run = 0; run < 3; ++run) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gq-bench-'));
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile });
  const page = await browser.newPage();
  await page.setViewport({ width: 412, height: 915, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  const s = await session(page);
  await page.goto(`${origin}/`);
  await s.until((p) => p.frames >= 1);
  firstFrames.push(await s.read('Module.gqFirstFrameMs'));
  if (run === 2) {
    // Into theme 0's level through the page's touch input, then measure 600 frames.
    const tap = async (pt) => {
      await s.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: pt.x, y: pt.y }] });
      await new Promise((r) => setTimeout(r, 100));
      await s.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    };
    const menu = await s.until((p) => p.themes.length > 0 && p.frames > 10);
    await tap(menu.themes.find((t) => t.index === 0));
    await tap((await s.until((p) => p.start)).start);
    await s.until((p) => p.scene === 1 && p.hidden.length > 0);
    const a = await s.until((p) => p.frames > 0);
    await new Promise((r) => setTimeout(r, 2000));
    const t0 = Date.now();
    const b0 = await s.until(() => true);
    await s.until((p) => p.frames >= b0.frames + 600);
    const b1 = await s.until(() => true);
    const wall = Date.now() - t0;
    const n = b1.frames - b0.frames;
    console.log(`play scene in headless Chromium (${a.frames} frames in): steps 1-7 ${((b1.stepMs - b0.stepMs) / n).toFixed(2)} ms a frame; ` +
      `${(wall / n).toFixed(2)} ms between shown frames (${n} frames)`);
  }
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
firstFrames.sort((x, y) => x - y);
console.log(`page start to first drawn menu frame (fresh profile, served locally): median ${firstFrames[1].toFixed(0)} ms ` +
  `(${firstFrames.map((x) => x.toFixed(0)).join(', ')})`);
server.close();
