// What a first follow costs: a phone that has never opened the site opens a follow link on a
// throttled connection, and the time until it shows the scorer's board is measured, with the
// bytes it took (gzip, as scripts/serve-web serves them). The scorer is the desktop binary,
// publishing through a broker of scripts/live-broker; Debian's chromium is the follower.
//   node tests/live/first-follow.mjs   (a broker's NETBALL_LIVE_BROKER(_WS) exported, then scripts/build-web
//                                      and a default build)
import { execFileSync, spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
// The browser tests' driver, as tests/web's lock file has it.
const { chromium } = createRequire(path.join(root, 'tests', 'web', 'package.json'))('playwright-core');
const binary = process.env.NETBALL_NATIVE || path.join(root, 'build', 'default', 'netball-scoreboard');
const chromiumPath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
// Chrome's own throttling presets (DevTools): "Fast 4G" and "Slow 4G"; RTT in ms, rates in bytes/s.
const profiles = [
  { name: 'Fast 4G (9 Mbit/s down, 1.5 up, 60 ms)', latency: 60, down: 9e6 / 8, up: 1.5e6 / 8 },
  { name: 'Slow 4G (1.6 Mbit/s down, 0.75 up, 150 ms)', latency: 150, down: 1.6e6 / 8, up: 0.75e6 / 8 },
];
const runs = 3;

// The broker the site was built for (its address is in the page's Content-Security-Policy):
// NETBALL_LIVE_BROKER and NETBALL_LIVE_BROKER_WS of scripts/live-broker start, as for build-web.
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'netball-first-follow-'));
const ws = process.env.NETBALL_LIVE_BROKER_WS;
const tcp = process.env.NETBALL_LIVE_BROKER;
if (!ws || !tcp) throw new Error('start a broker (scripts/live-broker start DIR), export its two addresses and build the site with them');
const server = spawn(process.execPath, [path.join(root, 'scripts', 'serve-web'), '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const base = await new Promise((resolve) => {
  let t = '';
  server.stdout.on('data', (d) => { t += d; const m = t.match(/http:\/\/localhost:\d+\//); if (m) resolve(m[0]); });
});
// The scorer: a match that goes live as the board opens, 3-1 on it.
const scorerData = path.join(dir, 'scorer');
fs.mkdirSync(scorerData, { recursive: true });
fs.writeFileSync(path.join(dir, 'scorer.txt'), 'wait 0.5\ntap PointF53L\ntap PointF51R\nwait 1\n');
const keys = crypto.generateKeyPairSync('ec', { namedCurve: 'P-256' });
const jwk = keys.privateKey.export({ format: 'jwk' });
const pub = Buffer.concat([Buffer.from([4]), Buffer.from(jwk.x, 'base64url'), Buffer.from(jwk.y, 'base64url')]);
const id = crypto.randomBytes(16).toString('base64url');
fs.writeFileSync(path.join(scorerData, 'live.json'), JSON.stringify({ version: 1, modes: [null, null,
  { id, private: jwk.d, public: pub.toString('base64url'), on: true }] }), { mode: 0o600 });
execFileSync(binary, ['--headless', '--data-dir', scorerData, '--scene', 'main', '--live-broker', tcp, '--script', path.join(dir, 'scorer.txt')],
  { env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' }, stdio: 'ignore' });

const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
try {
  for (const p of profiles) {
    const times = [], bytes = [];
    for (let r = 0; r < runs; ++r) {
      // A phone that has never been here; the service worker's own copies for later visits are not
      // counted (it is kept out, so that every byte the board needs is throttled and counted).
      const ctx = await browser.newContext({ ...phone, serviceWorkers: 'block' });
      const page = await ctx.newPage();
      const cdp = await ctx.newCDPSession(page);
      await cdp.send('Network.enable');
      await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
      await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: p.latency, downloadThroughput: p.down, uploadThroughput: p.up });
      let total = 0;
      cdp.on('Network.loadingFinished', (e) => { total += e.encodedDataLength; });
      const t0 = Date.now();
      await page.goto(`${base}?live-broker=${encodeURIComponent(ws)}#follow=${id}.${pub.toString('base64url')}`);
      await page.waitForFunction(() => window.Module && Module.netballText && Module.netballText('Main.txtPointL') === '3' &&
        Module.netballText('LiveStatus/Text').startsWith('LIVE'), null, { timeout: 120000, polling: 50 });
      times.push(Date.now() - t0);
      await page.waitForTimeout(300);
      bytes.push(total);
      await ctx.close();
    }
    console.log(`first follow, ${p.name}: the board after ${median(times)} ms (${times.join(', ')}), ${(median(bytes) / 1e6).toFixed(3)} MB`);
  }
} finally {
  await browser.close();
  server.kill();
  fs.rmSync(dir, { recursive: true, force: true });
}
