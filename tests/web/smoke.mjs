// The browser build, played in headless Chromium as a person would, through the page's own
// input: a phone (touch emulated) opens the menu, touches a theme and start, pinches to zoom,
// taps a hidden object, reloads the page and finds the find still there, plays the level to
// its end with taps and drags, continues, and after another reload the theme opens at its
// next level; then a desktop window (mouse and wheel) plays on from the same storage. Any console error, uncaught
// exception or game error line fails the run. Screenshots go to the output folder.
//
//   node tests/web/smoke.mjs SITE_DIR OUT_DIR [HTTP_CHECK_DIR]
//
// The page fetches its remote ad configuration (ads off) from an HTTPS host of the test's own,
// with a certificate made for the run. With HTTP_CHECK_DIR (build-web/game/http-check), the
// engine's HTTP client is also checked in the browser against that host.
//
// Chromium is found as $GQ_CHROMIUM, or `chromium` on PATH.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [siteArg, out, httpCheckArg] = process.argv.slice(2);
if (!siteArg || !out) {
  console.error('usage: node smoke.mjs SITE_DIR OUT_DIR');
  process.exit(2);
}
const site = path.resolve(siteArg);
const httpCheck = httpCheckArg ? path.resolve(httpCheckArg) : null;
fs.mkdirSync(out, { recursive: true });

function findChromium() {
  if (process.env.GQ_CHROMIUM) return process.env.GQ_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('no chromium on PATH (set GQ_CHROMIUM)');
}

// ---- a static server for the site, as any web server would serve it ----
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.json': 'application/json',
};
const server = http.createServer((req, res) => {
  let file = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
  if (file.endsWith('/')) file += 'index.html';
  let root = site;
  if (httpCheck && file.startsWith('/http-check/')) {
    root = httpCheck;
    file = file.slice('/http-check'.length);
  }
  const full = path.join(root, path.normalize(file));
  if (!full.startsWith(root + path.sep)) {
    res.writeHead(403).end();
    return;
  }
  fs.readFile(full, (err, data) => {
    if (err) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(full)] || 'application/octet-stream' });
    res.end(data);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
let gamePage = `${origin}/`;

// ---- an HTTPS host: the remote configuration and the HTTP client's check ----
let httpsHost = null;
let spki = null;
const certDir = fs.mkdtempSync(path.join(os.tmpdir(), 'gq-cert-'));
{
  const key = path.join(certDir, 'key.pem');
  const cert = path.join(certDir, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-days', '1',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'], { stdio: 'ignore' });
  // Chromium trusts exactly this certificate, by the hash of its public key.
  spki = execFileSync('sh', ['-c', `openssl x509 -in '${cert}' -pubkey -noout | openssl pkey -pubin -outform der | ` +
    'openssl dgst -sha256 -binary | base64']).toString().trim();
  const { default: https } = await import('node:https');
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  httpsHost = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, async (req, res) => {
    const cors = {
      'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Methods': 'GET, POST, PUT',
      'Access-Control-Allow-Headers': 'Content-Type',
    };
    if (req.method === 'OPTIONS') return res.writeHead(204, cors).end();
    const body = await new Promise((resolve) => {
      let b = '';
      req.on('data', (c) => (b += c));
      req.on('end', () => resolve(b));
    });
    let live = true;
    res.on('close', () => (live = false));
    switch (req.url) {
      case '/glimmerquest_show_ads_v2.5.json':
        return res.writeHead(200, { ...cors, 'Content-Type': 'application/json' }).end('{"Ios": false, "Android": false}');
      case '/ok': return res.writeHead(200, cors).end('{"hello":1}');
      case '/missing': return res.writeHead(404, cors).end('nope');
      case '/big': return res.writeHead(200, { ...cors, 'Content-Length': 2000 }).end('x'.repeat(2000));
      case '/cap': return res.writeHead(200, cors).end('y'.repeat(1000));
      case '/big-chunked':
        res.writeHead(200, cors);
        for (let i = 0; i < 5 && live; ++i) {
          res.write('z'.repeat(400));
          await sleep(30);
        }
        return res.end();
      case '/slow-headers':
        await sleep(2500);
        return live ? res.writeHead(200, cors).end('late') : undefined;
      case '/slow-body':
        res.writeHead(200, cors);
        for (let i = 0; i < 20 && live; ++i) {
          res.write('.');
          await sleep(200);
        }
        return res.end();
      case '/echo':
        return res.writeHead(200, cors).end(JSON.stringify({ method: req.method, type: req.headers['content-type'], body }));
      default: return res.writeHead(404, cors).end();
    }
  });
  await new Promise((resolve) => httpsHost.listen(0, '127.0.0.1', resolve));
  gamePage = `${origin}/?remote_host=127.0.0.1:${httpsHost.address().port}`;
}

// ---- the browser ----
const args = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
  // WebGL as a phone has it, drawn in software here.
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
if (spki) args.push(`--ignore-certificate-errors-spki-list=${spki}`);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gq-chromium-'));
const browser = await puppeteer.launch({
  executablePath: findChromium(), headless: true, args, userDataDir: profile, protocolTimeout: 120000,
});

const problems = [];
const steps = [];
function step(text) {
  steps.push(text);
  console.log(`- ${text}`);
}
function watch(page, label, network = true) {
  page.on('pageerror', (e) => problems.push(`${label}: uncaught: ${e.message}`));
  // The HTTP client's check fails requests on purpose: there only exceptions count.
  if (!network) return;
  page.on('console', (m) => {
    const text = m.text();
    if (m.type() === 'error') problems.push(`${label}: console error: ${text}`);
    // The game's error lines (stderr) reach the console as warnings.
    else if (text.startsWith('error: ')) problems.push(`${label}: game ${text}`);
  });
  page.on('requestfailed', (r) => problems.push(`${label}: request failed: ${r.url()} ${r.failure()?.errorText}`));
}

// The page is read through the DevTools protocol without a user gesture: puppeteer's own
// evaluate() counts as one, which would let sound start before the first touch.
const sessions = new Map();
async function read(page, expression) {
  if (!sessions.has(page)) sessions.set(page, await page.createCDPSession());
  const reply = await sessions.get(page).send('Runtime.evaluate', { expression, returnByValue: true });
  if (reply.exceptionDetails) throw new Error(`${expression}: ${reply.exceptionDetails.text}`);
  return reply.result.value;
}
const probe = (page) => read(page, 'window.Module && Module.gqProbe ? Module.gqProbe() : null');
async function until(page, what, test, timeout = 60000) {
  const start = Date.now();
  for (;;) {
    const p = await probe(page);
    if (p && test(p)) return p;
    if (Date.now() - start > timeout) throw new Error(`timed out waiting for ${what}; the page shows ${JSON.stringify(p)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
// A few frames of the game, so that each input event lands in a frame of its own.
async function frames(page, n) {
  const now = (await probe(page)).frames;
  await until(page, `${n} frames`, (p) => p.frames >= now + n, 20000);
}
function canvasPoint(p, screenX, screenY) {
  return { x: p.view.left + screenX * p.view.scale, y: p.view.top + (1920 - screenY) * p.view.scale };
}
const audioState = (page) =>
  read(page, "Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'");
const storeCopies = (page) => read(page, 'Module.gqStore.copying ? -1 : Module.gqStore.copies');

async function touch(cdp, type, points) {
  await cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map((p, i) => ({ x: p.x, y: p.y, id: i + 1, radiusX: 4, radiusY: 4, force: 1 })),
  });
}
async function tap(page, cdp, point) {
  await touch(cdp, 'touchStart', [point]);
  await frames(page, 2);
  await touch(cdp, 'touchEnd', []);
  await frames(page, 2);
}

async function openLevel(page, input, label) {
  const menu = await until(page, 'the menu', (p) => p.scene === 0 && p.themes.length > 0 && p.frames > 10);
  const theme = menu.themes.find((t) => t.index === 0);
  await input(theme);
  const intro = await until(page, 'the intro panel of theme 0', (p) => p.start);
  await page.screenshot({ path: path.join(out, `${label}-intro.png`) });
  await input(intro.start);
  return until(page, 'the play scene of theme 0', (p) => p.scene === 1 && p.count !== undefined && p.hidden.length > 0);
}

let failed = null;
try {
  // ---- a phone: touch only ----
  const phone = await browser.newPage();
  watch(phone, 'phone');
  await phone.setViewport({ width: 412, height: 915, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  const cdp = await phone.createCDPSession();
  const loadStart = Date.now();
  await phone.goto(gamePage);
  await until(phone, 'the first menu frame', (p) => p.scene === 0 && p.frames >= 1);
  step(`menu drawn ${Date.now() - loadStart} ms after the page was asked for`);
  await frames(phone, 10);
  await phone.screenshot({ path: path.join(out, 'phone-menu.png') });
  const silent = await audioState(phone);
  if (silent === 'running') throw new Error('sound ran before any gesture');
  if (silent === 'none') throw new Error('the page has no audio context');

  const tapOn = (point) => tap(phone, cdp, point);
  let level = await openLevel(phone, tapOn, 'phone');
  step('touched theme 0 and start: the level is open');
  const sound = await audioState(phone);
  if (sound !== 'running') throw new Error(`sound is "${sound}" after the first touch`);
  step('sound runs after the first touch');
  await frames(phone, 30);
  await phone.screenshot({ path: path.join(out, 'phone-level.png') });

  // Pinch: two fingers in the middle of the picture move apart.
  const sizeBefore = level.camera.size;
  const mid = canvasPoint(level, 540, 1250);
  const spread = (d) => [{ x: mid.x - d, y: mid.y }, { x: mid.x + d, y: mid.y }];
  await touch(cdp, 'touchStart', spread(40));
  await frames(phone, 2);
  for (let d = 55; d <= 160; d += 15) {
    await touch(cdp, 'touchMove', spread(d));
    await frames(phone, 1);
  }
  await touch(cdp, 'touchEnd', []);
  level = await until(phone, 'the zoom to settle', (p) => p.camera.size < sizeBefore);
  step(`pinched: the camera's size went from ${sizeBefore.toFixed(2)} to ${level.camera.size.toFixed(2)}`);
  await frames(phone, 10);
  await phone.screenshot({ path: path.join(out, 'phone-zoomed.png') });

  // Find: tap an unfound object the probe says a tap would hit.
  level = await until(phone, 'an object to tap', (p) => p.hidden.length > 0);
  const target = level.hidden[0];
  const copiesBefore = await storeCopies(phone);
  await tap(phone, cdp, target);
  level = await until(phone, `the find of ${target.name}`, (p) => p.found.includes(target.name) && p.count === 1);
  step(`tapped "${target.name}": found, count 1`);
  for (const start = Date.now(); (await storeCopies(phone)) <= copiesBefore;) {
    if (Date.now() - start > 20000) throw new Error('the find was not copied to the browser\'s storage');
    await new Promise((r) => setTimeout(r, 50));
  }
  step(`the find was copied to the browser's storage (the copy took ${(await read(phone, 'Module.gqStore.lastCopyMs')).toFixed(1)} ms)`);
  await frames(phone, 60);
  await phone.screenshot({ path: path.join(out, 'phone-found.png') });

  // Reload: the menu again, and the level still knows the find.
  await phone.reload();
  level = await openLevel(phone, tapOn, 'phone-reloaded');
  const counter = level.counters.find((c) => c.id === target.id);
  if (level.unfound.includes(target.name) || level.count !== 1 || !counter || counter.text !== '1') {
    throw new Error(`after a reload the level shows ${JSON.stringify({ count: level.count, counter, unfound: level.unfound })}`);
  }
  step(`reloaded: "${target.name}" is still found: count 1, its counter reads 1`);
  await frames(phone, 30);
  await phone.screenshot({ path: path.join(out, 'phone-reloaded-level.png') });

  // The rest of the level with touch: tap what shows, drag the picture toward what does not.
  let taps = 1;
  for (let rounds = 0; ; ++rounds) {
    if (rounds > 400) throw new Error(`the level did not complete; the page shows ${JSON.stringify(level)}`);
    level = await probe(phone);
    if (level.continue) break;
    if (level.hidden.length > 0) {
      const count = level.count;
      await tap(phone, cdp, level.hidden[0]);
      await until(phone, 'the find to count', (p) => p.count > count || p.continue, 10000);
      ++taps;
      continue;
    }
    if (level.window.length === 0) {
      await frames(phone, 5);  // the window refills, or the level completes, in a frame or two
      continue;
    }
    // Bring the nearest object toward the middle of the picture with one finger.
    const centre = canvasPoint(level, 540, 1250);
    const near = level.window.reduce((a, b) =>
      Math.hypot(a.x - centre.x, a.y - centre.y) <= Math.hypot(b.x - centre.x, b.y - centre.y) ? a : b);
    let dx = centre.x - near.x;
    let dy = centre.y - near.y;
    const len = Math.hypot(dx, dy);
    if (len > 150) {
      dx *= 150 / len;
      dy *= 150 / len;
    }
    const from = { x: centre.x - dx / 2, y: centre.y - dy / 2 };
    await touch(cdp, 'touchStart', [from]);
    await frames(phone, 1);
    for (let i = 1; i <= 5; ++i) {
      await touch(cdp, 'touchMove', [{ x: from.x + (dx * i) / 5, y: from.y + (dy * i) / 5 }]);
      await frames(phone, 1);
    }
    await touch(cdp, 'touchEnd', []);
    await frames(phone, 2);
  }
  step(`played the level to its end with touch (${taps} taps): the level-complete panel is up`);
  await frames(phone, 10);
  await phone.screenshot({ path: path.join(out, 'phone-level-complete.png') });
  await tap(phone, cdp, level.continue);
  level = await until(phone, 'the next level', (p) => p.scene === 1 && p.level === 1 && p.hidden.length > 0, 60000);
  step('continue: level 2 of theme 0 is open');
  await phone.screenshot({ path: path.join(out, 'phone-next-level.png') });

  // Reload again: the theme opens at its second level.
  await phone.reload();
  level = await openLevel(phone, tapOn, 'phone-reloaded-2');
  if (level.level !== 1 || level.count !== 0) {
    throw new Error(`after a reload theme 0 opens ${JSON.stringify({ level: level.level, count: level.count })}`);
  }
  step('reloaded: theme 0 opens at its second level');

  // The browser takes the WebGL context away and gives it back: the page starts afresh.
  await read(phone, "window.gqLose = GLctx.getExtension('WEBGL_lose_context'); gqLose.loseContext(); 1");
  await new Promise((r) => setTimeout(r, 300));
  await read(phone, 'gqLose.restoreContext(); 1');
  await phone.waitForNavigation({ timeout: 20000 });
  await until(phone, 'the menu after the context came back', (p) => p.scene === 0 && p.frames > 5);
  step('a lost and restored WebGL context starts the page afresh');
  await phone.close();

  // ---- a desktop window: mouse and wheel, the same storage ----
  const desk = await browser.newPage();
  watch(desk, 'desktop');
  await desk.setViewport({ width: 1280, height: 800, deviceScaleFactor: 1 });
  await desk.goto(gamePage);
  const click = async (point) => {
    await desk.mouse.move(point.x, point.y);
    await desk.mouse.down();
    await frames(desk, 2);
    await desk.mouse.up();
    await frames(desk, 2);
  };
  level = await openLevel(desk, click, 'desktop');
  if (level.level !== 1 || level.count !== 0) {
    throw new Error(`the desktop window opens ${JSON.stringify({ level: level.level, count: level.count })}, not the phone's second level`);
  }
  const wheelAt = canvasPoint(level, 540, 1250);
  const deskSize = level.camera.size;
  await desk.mouse.move(wheelAt.x, wheelAt.y);
  await desk.mouse.wheel({ deltaY: -300 });
  level = await until(desk, 'the wheel zoom', (p) => p.camera.size < deskSize);
  step(`wheel: the camera's size went from ${deskSize.toFixed(2)} to ${level.camera.size.toFixed(2)}`);
  level = await until(desk, 'an object to click', (p) => p.hidden.length > 0);
  const second = level.hidden[0];
  await click(second);
  level = await until(desk, `the find of ${second.name}`, (p) => p.found.includes(second.name) && p.count === 1);
  step(`clicked "${second.name}": found, count 1 on the second level`);
  await frames(desk, 30);
  await desk.screenshot({ path: path.join(out, 'desktop-found.png') });
  await desk.close();

  // ---- the engine's HTTP client on fetch(), against the HTTPS host ----
  if (httpCheck) {
    const check = await browser.newPage();
    watch(check, 'http-check', false);
    const host = `https://127.0.0.1:${httpsHost.address().port}`;
    await check.goto(`${origin}/http-check/http-check.html?${encodeURIComponent(host)}`);
    let results = null;
    for (const start = Date.now(); !results; await new Promise((r) => setTimeout(r, 100))) {
      results = await read(check, 'Module.gqHttpResults || null');
      if (Date.now() - start > 60000) throw new Error('the HTTP client check did not finish');
    }
    const expect = [
      ['ok', (r) => r.ok && r.status === 200 && r.body === '{"hello":1}'],
      ['not-found', (r) => r.ok && r.status === 404 && r.body === 'nope'],
      ['too-large-announced', (r) => !r.ok && r.status === 200 && r.body === '' && /larger than 1000 bytes/.test(r.error)],
      ['too-large-streamed', (r) => !r.ok && r.body === '' && /larger than 1000 bytes/.test(r.error)],
      ['exactly-the-cap', (r) => r.ok && r.body.length === 1000],
      ['slow-headers', (r) => !r.ok && r.status === 0 && /connection timed out/.test(r.error)],
      ['slow-body', (r) => !r.ok && r.status === 200 && r.body === '' && /timed out/.test(r.error)],
      ['plain-http', (r) => !r.ok && /only HTTPS/.test(r.error)],
      ['bad-header', (r) => !r.ok && r.error === 'malformed request header'],
      ['put-with-body', (r) => r.ok && r.body === JSON.stringify({ method: 'PUT', type: 'application/json', body: '{"x":1}' })],
      ['dropped', (r) => r.before === 1 && r.after === 0],
      ['client-gone', (r) => !r.ok && /cancelled/.test(r.error)],
    ];
    const wrong = expect.filter(([name, ok]) => !results[name] || !ok(results[name]));
    if (wrong.length) {
      throw new Error(`HTTP client in the browser: ${wrong.map(([n]) => `${n} gave ${JSON.stringify(results[n])}`).join('; ')}`);
    }
    step(`HTTP client on fetch(): ${expect.length} cases as on the desktop (status, cap, time-outs, HTTPS only, cancelling)`);
    await check.close();
  } else {
    step('HTTP client check skipped: no http-check page given');
  }
} catch (e) {
  failed = e;
} finally {
  await browser.close();
  server.close();
  if (httpsHost) httpsHost.close();
  fs.rmSync(certDir, { recursive: true, force: true });
  fs.rmSync(profile, { recursive: true, force: true });
}

for (const p of problems) console.log(`problem: ${p}`);
console.log(`screenshots in ${out}`);
if (failed) {
  console.log(`FAILED: ${failed.message}`);
  process.exit(1);
}
if (problems.length) {
  console.log(`FAILED: ${problems.length} console problem(s)`);
  process.exit(1);
}
console.log(`passed: ${steps.length} steps`);
