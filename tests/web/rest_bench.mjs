// The page at rest, in Debian's chromium at the phone viewport (390 x 844, device scale 3): per
// screen (hub, options, paused scoreboard, running scoreboard, coin toss result and hint, position
// guide, and the guide with C chosen),
// the page's main-thread CPU (CDP Performance.getMetrics TaskDuration over the window) and the
// app's frames a second, with the CPU at 1x and throttled 4x. Two built sites are measured
// alternately, before and after, RUNS times; medians are printed as a Markdown table.
//   node tests/web/rest_bench.mjs BEFORE_SITE AFTER_SITE [SECONDS] [RUNS]   (default 10 s, 3 runs)
//   REST_ONLY=TEXT measures only the screens whose name holds TEXT
import { chromium } from 'playwright-core';
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const [beforeSite, afterSite] = [process.argv[2], process.argv[3]].map((p) => p && path.resolve(p));
if (!beforeSite || !afterSite) {
  console.error('usage: node tests/web/rest_bench.mjs BEFORE_SITE AFTER_SITE [SECONDS] [RUNS]');
  process.exit(2);
}
const seconds = parseFloat(process.argv[4] || '10');
const runs = parseInt(process.argv[5] || '3', 10);
const chromiumPath = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const W = 1170, H = 2532;
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN; };

async function serve(site) {
  const child = spawn(process.execPath, [path.join(root, 'scripts', 'serve-web'), '0', '--site', site],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const base = await new Promise((resolve) => {
    let t = '';
    child.stdout.on('data', (d) => {
      t += d;
      const m = t.match(/http:\/\/localhost:\d+\//);
      if (m) resolve(m[0]);
    });
  });
  return { child, base };
}

const scene = (page, name) => page.waitForFunction((n) => window.Module && Module.netballScene && Module.netballScene() === n,
  name, { timeout: 60000 });
async function tap(page, target) {
  const r = await page.evaluate((t) => Module.netballLocate(t), target);
  if (!r) throw new Error('no ' + target);
  const [x, y, w, h] = r;
  const box = await page.locator('#screen').boundingBox();
  await page.touchscreen.tap(box.x + (x + w / 2) * box.width / W, box.y + (y + h / 2) * box.height / H);
}
async function flick(page, ctx) {
  const box = await page.locator('#screen').boundingBox();
  const cdp = await ctx.newCDPSession(page);
  const x = box.x + box.width / 2, y0 = box.y + box.height * 0.75;
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y: y0 }] });
  for (let i = 1; i <= 4; ++i) {
    await page.waitForTimeout(16);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y: y0 - i * 60 }] });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// Screen: what brings the hub to the state measured (the page starts on the splash, then the hub).
const open = (button, sceneName) => async (page) => {
  await tap(page, button);
  await scene(page, sceneName);
  await page.waitForTimeout(1000);
};
const screens = [
  ['hub', async () => {}],
  ['options', open('ButtonOption', 'menu')],
  ['scoreboard paused', async (page) => {
    await open('ModeNormal', 'main')(page);
    await tap(page, 'ButtonStart');
    await page.waitForTimeout(800);
    await tap(page, 'ButtonStart');
  }],
  ['scoreboard running', async (page) => { await open('ModeNormal', 'main')(page); await tap(page, 'ButtonStart'); }],
  ['coin toss result', async (page, ctx) => {
    await open('ModeCoinToss', 'cointoss')(page);
    await flick(page, ctx);
    await page.waitForTimeout(7000);
  }],
  // Before the throw: the hint slides and the coin turns.
  ['coin toss hint', open('ModeCoinToss', 'cointoss')],
  ['position guide', open('ButtonPosition', 'position')],
  // Three masks pulse (the centre's areas) and the direction text blinks.
  ['position guide, C chosen', async (page) => {
    await open('ButtonPosition', 'position')(page);
    await tap(page, 'ButtonC');
  }],
].filter(([name]) => name.includes(process.env.REST_ONLY || ''));

const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
const servers = { before: await serve(beforeSite), after: await serve(afterSite) };

async function measure(base, setup, throttle) {
  const ctx = await browser.newContext(phone);
  const page = await ctx.newPage();
  const cdp = await ctx.newCDPSession(page);
  if (throttle > 1) await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
  await cdp.send('Performance.enable');
  await page.goto(base);
  await scene(page, 'select');
  await page.waitForTimeout(1500);
  await setup(page, ctx);
  await page.waitForTimeout(2000);
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  await page.evaluate(() => Module.netballCosts(true));
  const t0 = Date.now(), c0 = await task();
  await page.waitForTimeout(seconds * 1000);
  const c1 = await task(), t1 = Date.now();
  const frames = (await page.evaluate(() => Module.netballCosts(true))).length;
  await ctx.close();
  const wall = (t1 - t0) / 1000;
  return { cpu: (c1 - c0) / wall * 100, fps: frames / wall };
}

const results = {};
for (let i = 0; i < runs; ++i) {
  for (const throttle of [1, 4]) {
    for (const [name, setup] of screens) {
      const order = i % 2 === 0 ? ['before', 'after'] : ['after', 'before'];
      for (const label of order) {
        const r = await measure(servers[label].base, setup, throttle);
        (results[`${name}|${throttle}|${label}`] ||= []).push(r);
        console.error(`run ${i + 1} ${throttle}x ${name.padEnd(20)} ${label.padEnd(6)} ${r.cpu.toFixed(2)} % core, ${r.fps.toFixed(1)} frames/s`);
      }
    }
  }
}
console.log(`\n${seconds} s per screen, ${runs} runs, medians (before -> after):\n`);
console.log('| Screen | Page main thread, CPU 1x | Frames/s, 1x | Page main thread, CPU 4x | Frames/s, 4x |');
console.log('|---|---|---|---|---|');
for (const [name] of screens) {
  const cell = (t, k, d) => {
    const b = median(results[`${name}|${t}|before`].map((r) => r[k]));
    const a = median(results[`${name}|${t}|after`].map((r) => r[k]));
    return `${b.toFixed(d)} -> ${a.toFixed(d)}`;
  };
  console.log(`| ${name} | ${cell(1, 'cpu', 2)} % | ${cell(1, 'fps', 1)} | ${cell(4, 'cpu', 2)} % | ${cell(4, 'fps', 1)} |`);
}
await browser.close();
for (const s of Object.values(servers)) s.child.kill();
