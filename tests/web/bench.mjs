// The web build's figures for BENCHMARKS.md, in Debian's chromium at the phone viewport
// (390 x 844, device scale 3), side by side with the desktop binary where both can run the same
// thing:
//   first load (bytes over the wire, gzip as served), first frame after navigation (cold, from the
//   service worker, both with the CPU throttled 4x through CDP), frame costs of real frames on the
//   page (the hub, the clock above and below a minute, a fade, the coin toss), the time-up capture,
//   memory over 1,000 scene changes, and the same scripts run by both builds (ms per frame).
//   node tests/web/bench.mjs [RUNS]     (RUNS: repetitions for medians, default 5)
// Environment: NETBALL_NATIVE (a release build of the desktop binary is the fair foil);
// NETBALL_WEB_SITE serves another built site than build/web/site (an earlier build's, for a
// before-and-after); NETBALL_WEB_MAX_AGE=S has the server send Cache-Control: max-age=S, as
// many hosts do; NETBALL_BENCH_FIRST_LOAD_ONLY=1 stops after the first load's bytes;
// NETBALL_BENCH_TIME_WINDOW_ONLY=1 measures the time window's opening frame (1x and 4x) after them and stops.
import { chromium } from 'playwright-core';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const native = process.env.NETBALL_NATIVE || path.join(root, 'build', 'release', 'netball-scoreboard');
const runs = parseInt(process.argv[2] || '5', 10);
const chromiumPath = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const W = 1170, H = 2532;
const benchDir = fs.mkdtempSync(path.join(os.tmpdir(), 'netball-web-bench-'));

const median = (a) => { const s = [...a].sort((x, y) => x - y); return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN; };
const pct = (a, p) => { const s = [...a].sort((x, y) => x - y); return s.length ? s[Math.min(s.length - 1, Math.floor(s.length * p))] : NaN; };
const f1 = (x) => x.toFixed(1), f2 = (x) => x.toFixed(2);

const child = spawn(process.execPath, [path.join(root, 'scripts', 'serve-web'), '0', '--extra', benchDir, '--log-sent',
  ...(process.env.NETBALL_WEB_SITE ? ['--site', process.env.NETBALL_WEB_SITE] : []),
  ...(process.env.NETBALL_WEB_MAX_AGE ? ['--max-age', process.env.NETBALL_WEB_MAX_AGE] : [])],
  { stdio: ['ignore', 'pipe', 'inherit'] });
// What the server sent, file by file (body bytes, gzip where asked for).
const sent = [];
const base = await new Promise((resolve) => {
  let t = '', rest = '';
  child.stdout.on('data', (d) => {
    t += d;
    const m = t.match(/http:\/\/localhost:\d+\//);
    if (m) resolve(m[0]);
    rest += d;
    const lines = rest.split('\n');
    rest = lines.pop();
    for (const l of lines) { const x = /^sent (\S+) (\d+)$/.exec(l); if (x) sent.push([x[1], parseInt(x[2], 10)]); }
  });
});
const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });

async function newPage(ctx, throttle) {
  const page = await ctx.newPage();
  page.log = [];
  page.on('console', (m) => page.log.push(m.text()));
  if (throttle > 1) {
    const cdp = await ctx.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
  }
  return page;
}
const firstFrame = (page) => page.waitForFunction(() => window.netballFirstFrame, null, { timeout: 60000 })
  .then((h) => h.jsonValue());
const scene = (page, name) => page.waitForFunction((n) => window.Module && Module.netballScene && Module.netballScene() === n,
  name, { timeout: 60000 });
// Starts the clock (the tap is retried while the window before it is still closing).
async function startClock(page) {
  for (let i = 0; i < 5; ++i) {
    await tap(page, 'ButtonStart');
    const ok = await page.waitForFunction(() => Module.netballText('Main.txtButtonStart') === 'PAUSE', null, { timeout: 1500 })
      .then(() => true).catch(() => false);
    if (ok) return;
  }
  throw new Error('the clock does not start');
}
async function tap(page, target) {
  const r = await page.evaluate((t) => Module.netballLocate(t), target);
  if (!r) throw new Error('no ' + target);
  const box = await page.locator('#screen').boundingBox();
  await page.touchscreen.tap(box.x + (r[0] + r[2] / 2) * box.width / W, box.y + (r[1] + r[3] / 2) * box.height / H);
}
// Real frames on the page for `ms`: [frame ms, present ms, drawn] each.
async function frames(page, ms) {
  await page.evaluate(() => Module.netballCosts(true));
  const t0 = Date.now();
  await page.waitForTimeout(ms);
  const c = await page.evaluate(() => Module.netballCosts(true));
  return { costs: c, wall: Date.now() - t0 };
}

const out = [];
const say = (line) => { out.push(line); console.log(line); };

// --- first load and first frame
{
  const ctx = await browser.newContext(phone);
  const page = await newPage(ctx, 1);
  let bytes = 0;
  // Everything the server sent: the page's requests and its service worker's (the icons it keeps,
  // any file not in the browser's HTTP cache).
  sent.length = 0;
  const sizes = sent;
  await page.goto(base);
  await firstFrame(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForTimeout(1500);
  for (const [, s] of sizes) bytes += s;
  say(`first load: ${(bytes / 1e6).toFixed(3)} MB sent by the server (gzip bodies), ${sizes.length} files (the worker's own fetches included)`);
  for (const [p, s] of sizes.sort((a, b) => b[1] - a[1]).slice(0, 4)) say(`  ${p} ${(s / 1e3).toFixed(1)} kB`);
  const icons = sizes.filter(([p]) => p.includes('icon-')).reduce((a, [, s]) => a + s, 0);
  say(`  icons ${(icons / 1e3).toFixed(1)} kB in ${sizes.filter(([p]) => p.includes('icon-')).length} requests`);
  await ctx.close();
}
// The time window's opening frame (the page's own cost of each frame, the window's tap to 0.6 s
// after), with the CPU at 1x and throttled 4x: RUNS openings each, each on a fresh page's scoreboard.
if (process.env.NETBALL_BENCH_TIME_WINDOW_ONLY) {
  for (const throttle of [1, 4]) {
    const opening = [], others = [], put = [];
    for (let i = 0; i < runs; ++i) {
      const ctx = await browser.newContext(phone);
      const page = await newPage(ctx, throttle);
      await page.goto(base);
      await firstFrame(page);
      await scene(page, 'select');
      await page.waitForTimeout(1000);
      await tap(page, 'ModeNormal');
      await scene(page, 'main');
      await page.waitForTimeout(1500);
      await page.evaluate(() => Module.netballCosts(true));
      await tap(page, 'Clock');
      await page.waitForTimeout(600);
      const all = await page.evaluate(() => Module.netballCosts(true));
      if (process.env.NETBALL_BENCH_VERBOSE) console.log(JSON.stringify(all.filter((x) => x[0] > 10)));
      const c = all.map((x) => x[0]);
      const slowest = c.indexOf(Math.max(...c));
      opening.push(c[slowest]);
      put.push(all[slowest][3]);
      others.push(...c.filter((_, k) => k !== slowest));
      await ctx.close();
    }
    say(`CPU ${throttle}x time window opening: slowest frame median ${f1(median(opening))} ms (runs: ${opening.map(f1).join(', ')}; ` +
      `${f1(median(put) / 1e6)} M pixels put), the other frames p99 ${f2(pct(others, 0.99))} ms`);
  }
}
if (process.env.NETBALL_BENCH_FIRST_LOAD_ONLY || process.env.NETBALL_BENCH_TIME_WINDOW_ONLY) {
  await browser.close();
  child.kill();
  fs.rmSync(benchDir, { recursive: true, force: true });
  process.exit(0);
}
for (const throttle of [1, 4]) {
  const cold = [], warm = [];
  for (let i = 0; i < runs; ++i) {
    const ctx = await browser.newContext(phone);
    const page = await newPage(ctx, throttle);
    await page.goto(base);
    cold.push(await firstFrame(page));
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller || caches.keys().then((k) => k.length));
    await page.waitForTimeout(500);
    await page.reload();
    warm.push(await firstFrame(page));
    await ctx.close();
  }
  say(`first frame, CPU ${throttle}x: cold ${f1(median(cold))} ms (${cold.map(f1).join(', ')}); from the service worker ${f1(median(warm))} ms (${warm.map(f1).join(', ')})`);
}

// --- real frames on the page
for (const throttle of [1, 4]) {
  const ctx = await browser.newContext(phone);
  const page = await newPage(ctx, throttle);
  await page.goto(base);
  await firstFrame(page);
  await scene(page, 'select');
  await page.waitForTimeout(1500);
  const hub = await frames(page, 3000);
  const hubMs = hub.costs.reduce((s, c) => s + c[0], 0);
  say(`CPU ${throttle}x hub idle: ${hub.costs.length} frames in ${hub.wall} ms, ${f2(hubMs / hub.wall * 100)} % of a core`);
  // A fade into the scoreboard.
  await page.evaluate(() => Module.netballCosts(true));
  await tap(page, 'ModeNormal');
  await scene(page, 'main');
  await page.waitForTimeout(800);
  const fade = (await page.evaluate(() => Module.netballCosts(true))).filter((c) => c[2]).map((c) => c[0]);
  say(`CPU ${throttle}x fade hub -> scoreboard: ${fade.length} drawn frames, median ${f1(median(fade))} ms, p95 ${f1(pct(fade, 0.95))} ms, max ${f1(Math.max(...fade))} ms`);
  // The clock above a minute (5:00 by default).
  await startClock(page);
  await page.waitForTimeout(1000);
  const above = await frames(page, 4000);
  const aboveMs = above.costs.reduce((s, c) => s + c[0], 0);
  const aboveDrawn = above.costs.filter((c) => c[2]).map((c) => c[0]);
  say(`CPU ${throttle}x clock above a minute: ${f2(aboveMs / above.wall * 100)} % of a core (${above.costs.length} frames, ${aboveDrawn.length} drawn, drawn median ${f2(median(aboveDrawn))} ms)`);
  // Below a minute (the hundredths run) on a fresh scoreboard, typed 0:15, then its time-up.
  await page.reload();
  await firstFrame(page);
  await scene(page, 'select');
  await page.waitForTimeout(1000);
  await tap(page, 'ModeNormal');
  await scene(page, 'main');
  await page.waitForTimeout(800);
  await tap(page, 'Clock');
  await page.waitForTimeout(500);
  await tap(page, 'Time1/ButtonDown');
  for (let i = 0; i < 5; ++i) await tap(page, 'Time2/ButtonDown');
  await tap(page, 'Time3/ButtonUp');
  for (let i = 0; i < 5; ++i) await tap(page, 'Time4/ButtonUp');
  await tap(page, 'ButtonOK');
  await page.waitForTimeout(500);
  const shown = await page.evaluate(() => Module.netballText('Main.txtTime'));
  await startClock(page);
  await page.waitForTimeout(500);
  const below = await frames(page, 3000);
  const belowDrawn = below.costs.filter((c) => c[2]);
  say(`CPU ${throttle}x clock below a minute (from "${shown}"): ${belowDrawn.length} drawn frames of ${below.costs.length}, median ${f2(median(belowDrawn.map((c) => c[0])))} ms (present ${f2(median(belowDrawn.map((c) => c[1])))} ms), p95 ${f2(pct(belowDrawn.map((c) => c[0]), 0.95))} ms`);
  // Time-up: the frame that captures the screen.
  await page.evaluate(() => Module.netballCosts(true));
  await page.waitForFunction(() => Module.netballText('Main.txtButtonStart') === 'TIME UP', null, { timeout: 60000 });
  await page.waitForTimeout(300);
  const tu = (await page.evaluate(() => Module.netballCosts(true))).map((c) => c[0]);
  say(`CPU ${throttle}x time-up frame (capture, PNG, file, IndexedDB write queued): ${f1(Math.max(...tu))} ms (other frames median ${f2(median(tu))} ms)`);
  // The coin toss: its flight and zoom.
  await tap(page, 'ButtonClose');
  await page.waitForTimeout(500);
  await tap(page, 'ButtonMenu');
  await scene(page, 'select');
  await page.waitForTimeout(800);
  await tap(page, 'ModeCoinToss');
  await scene(page, 'cointoss');
  await page.waitForTimeout(1000);
  const box = await page.locator('#screen').boundingBox();
  const cdp = await ctx.newCDPSession(page);
  const x = box.x + box.width / 2, y0 = box.y + box.height * 0.75;
  await page.evaluate(() => Module.netballCosts(true));
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y: y0 }] });
  for (let i = 1; i <= 4; ++i) {
    await page.waitForTimeout(16);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y: y0 - i * 60 }] });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await page.waitForTimeout(6000);
  const coin = (await page.evaluate(() => Module.netballCosts(true))).filter((c) => c[2]).map((c) => c[0]);
  say(`CPU ${throttle}x coin toss: ${coin.length} drawn frames, median ${f1(median(coin))} ms, p95 ${f1(pct(coin, 0.95))} ms, max ${f1(Math.max(...coin))} ms`);
  await ctx.close();
}

// --- the same scripts in both builds: milliseconds per frame
const scripts = {
  'fades (hub <-> scoreboard, 10 times)': ['select', 'frames 3\n' + 'tap ModeNormal\nwait 1.0\ntap ButtonMenu\nwait 1.0\n'.repeat(10), 3 + 10 * 60],
  'clock below a minute': ['select', 'frames 3\ntap ModeNormal\nwait 1.0\ntap Clock\nwait 0.3\ntap Time1/ButtonDown\n' +
    'tap Time2/ButtonDown\n'.repeat(5) + 'tap Time3/ButtonUp\n'.repeat(5) + 'tap ButtonOK\nwait 0.4\ntap ButtonStart\nwait 10\n', 3 + 30 + 9 + 12 + 300],
  'coin toss': ['cointoss', 'frames 5\ndown 360 300\nframes 3\nmove 360 340\nframes 1\nmove 360 420\nframes 1\nmove 360 520\nup\nframes 1\nwait 6\n', 11 + 180],
  'nothing (start-up only)': ['select', 'frames 1\n', 1],
};
const nativeOk = fs.existsSync(native);
const perScript = {};
for (const [name, [sc, text]] of Object.entries(scripts)) {
  const file = path.join(benchDir, name.replace(/\W+/g, '-') + '.txt');
  fs.writeFileSync(file, text);
  const web = [], nat = [];
  for (let i = 0; i < runs; ++i) {
    const ctx = await browser.newContext(phone);
    await ctx.addInitScript(() => {
      window.Module = { onRuntimeInitialized() { window.mainAt = performance.now(); } };
      const log = console.log.bind(console);
      console.log = (...a) => { if (String(a[0]).startsWith('script')) window.scriptDone = performance.now(); log(...a); };
    });
    const page = await newPage(ctx, 1);
    await page.goto(`${base}?scene=${sc}&fixed-dt=0.0333&screen=${W}x${H}&script=/extra/${path.basename(file)}`);
    const t = await page.waitForFunction(() => window.scriptDone && window.scriptDone - window.mainAt, null, { timeout: 300000 });
    web.push(await t.jsonValue());
    await ctx.close();
    if (nativeOk) {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'netball-native-'));
      const t0 = process.hrtime.bigint();
      execFileSync(native, ['--headless', '--fixed-dt', '0.0333', '--screen', `${W}x${H}`, '--data-dir', dir, '--scene', sc, '--script', file],
        { env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' }, stdio: 'ignore' });
      nat.push(Number(process.hrtime.bigint() - t0) / 1e6);
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }
  perScript[name] = [median(web), median(nat)];
}
const [web0, nat0] = perScript['nothing (start-up only)'];
for (const [name, [, , n]] of Object.entries(scripts)) {
  if (n <= 1) continue;
  const [w, nt] = perScript[name];
  const wf = (w - web0) / n, nf = (nt - nat0) / n;
  say(`script "${name}" (${n} frames): wasm ${f2(wf)} ms per frame, native ${nativeOk ? f2(nf) : '-'} ms per frame` +
    (nativeOk ? `, ratio ${f2(wf / nf)}` : ''));
}

// --- memory over 1,000 scene changes (hub <-> scoreboard): the wasm heap after 100 and after 1,000
{
  const heap = [];
  for (const changes of [100, 1000]) {
    const file = path.join(benchDir, `changes-${changes}.txt`);
    fs.writeFileSync(file, 'frames 3\n' + 'tap ModeNormal\nwait 0.8\ntap ButtonMenu\nwait 0.8\n'.repeat(changes / 2));
    const ctx = await browser.newContext(phone);
    const page = await newPage(ctx, 1);
    await page.goto(`${base}?scene=select&fixed-dt=0.2&screen=${W}x${H}&script=/extra/changes-${changes}.txt`);
    for (let t = 0; t < 6000 && !page.log.some((l) => l.startsWith('script')); ++t) await page.waitForTimeout(100);
    const last = page.log.filter((l) => l.startsWith('script')).pop();
    heap.push([changes, await page.evaluate(() => Module.HEAP8.length), last]);
    await ctx.close();
  }
  say('memory: wasm heap ' + heap.map(([n, b, l]) => `after ${n} scene changes ${(b / 1048576).toFixed(0)} MiB (${l})`).join(', '));
}

fs.writeFileSync(path.join(root, 'build', 'web', 'bench.txt'), out.join('\n') + '\n');
await browser.close();
child.kill();
fs.rmSync(benchDir, { recursive: true, force: true });
