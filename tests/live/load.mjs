// The live-follow load test: simulated scorers and followers through a real mosquitto on this
// machine (loopback only), bounded in count and time, then the figures of BENCHMARKS.md.
//
//   node tests/live/load.mjs [SCORERS] [FOLLOWERS] [SECONDS]     (default 500 5000 60)
//
// Each scorer publishes its match's signed, retained board (ECDSA P-256, the app's message form)
// once a second; the followers are spread evenly over the matches and each one verifies and reads
// every message it gets, as the app's follower does. Reported: the latency from a publish to a
// follower's verified board (p50, p99), the broker's CPU and memory, the verification cost.
// The broker is started with scripts/live-broker in a folder of its own and stopped at the end.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const require = createRequire(path.join(root, 'build', 'web', 'live-npm', 'package.json'));
const mqtt = require('mqtt');

function b64url(buf) { return Buffer.from(buf).toString('base64url'); }

function makeMatch(i) {
  const { privateKey, publicKey } = crypto.generateKeyPairSync('ec', { namedCurve: 'P-256' });
  const raw = publicKey.export({ format: 'jwk' });
  const id = b64url(crypto.randomBytes(16));
  return { i, id, privateKey, publicPem: publicKey.export({ type: 'spki', format: 'pem' }), jwk: raw };
}

function body(m, seq) {
  const now = Date.now();
  return JSON.stringify({
    v: 1, id: m.id, seq, time: now, mode: 'NORMAL',
    teams: [{ name: 'RED', color: 0 }, { name: 'BLUE', color: 1 }], quarter: 2,
    goalShooter: [[5, seq % 7, 0, 0], [4, 3, 0, 0]], goalAttack: [[2, 1, 0, 0], [1, 0, 0, 0]], total: [8 + (seq % 7), 8],
    powerPlay: [false, false], centrePass: 'left',
    clock: { running: true, remaining: 43210, length: 90000, preset: 0, since: now }, finished: false,
  });
}

function seal(m, text) {
  const sig = crypto.sign('sha256', Buffer.from(text), { key: m.privateKey, dsaEncoding: 'ieee-p1363' });
  return JSON.stringify({ body: text, sig: b64url(sig) });
}

function percentile(sorted, p) { return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))] : NaN; }

if (!isMainThread) {
  // A group of followers: connections of their own, verification and reading of every message.
  const { url, matches, perMatch, seconds, first } = workerData;
  const keys = matches.map((m) => crypto.createPublicKey(m.publicPem));
  const lat = [];
  let verified = 0, refused = 0, verifyNs = 0n;
  const clients = [];
  let connected = 0;
  for (let k = 0; k < matches.length; ++k) {
    for (let f = 0; f < perMatch; ++f) {
      const c = mqtt.connect(url, { clientId: `load-f-${first + k}-${f}`, clean: true, keepalive: 30, reconnectPeriod: 1000 });
      const last = { seq: -1 };
      c.on('connect', () => { ++connected; c.subscribe('netball/v1/' + matches[k].id, { qos: 1 }); });
      c.on('message', (topic, payload) => {
        const t0 = process.hrtime.bigint();
        let ok = false, b = null;
        try {
          const env = JSON.parse(payload.toString());
          ok = crypto.verify('sha256', Buffer.from(env.body), { key: keys[k], dsaEncoding: 'ieee-p1363' }, Buffer.from(env.sig, 'base64url'));
          if (ok) b = JSON.parse(env.body);
        } catch (e) { ok = false; }
        verifyNs += process.hrtime.bigint() - t0;
        if (!ok || !b || b.id !== matches[k].id || b.seq <= last.seq) { ++refused; return; }
        last.seq = b.seq;
        ++verified;
        if (b.seq > 1) lat.push(Date.now() - b.time);  // the first is the retained one, older by design
      });
      clients.push(c);
    }
  }
  setTimeout(() => {
    for (const c of clients) c.end(true);
    parentPort.postMessage({ lat, verified, refused, verifyNs: Number(verifyNs), connected });
  }, seconds * 1000 + 3000);
} else {
  const scorers = Number(process.argv[2] || 500);
  const followers = Number(process.argv[3] || 5000);
  const seconds = Math.min(Number(process.argv[4] || 60), 300);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'netball-load-'));
  const env = execFileSync(path.join(root, 'scripts', 'live-broker'), ['start', dir], { encoding: 'utf8' });
  const url = env.match(/NETBALL_LIVE_BROKER=(\S+)/)[1];
  const pid = Number(fs.readFileSync(path.join(dir, 'pid'), 'utf8'));
  const ticks = () => { const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' '); return Number(f[11]) + Number(f[12]); };
  const rssKb = () => Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);
  const hz = 100;
  try {
    const matches = Array.from({ length: scorers }, (_, i) => makeMatch(i));
    const perMatch = Math.max(1, Math.round(followers / scorers));
    const groups = Math.min(8, os.cpus().length);
    const per = Math.ceil(scorers / groups);
    const workers = [];
    for (let g = 0; g < groups; ++g) {
      const part = matches.slice(g * per, (g + 1) * per).map((m) => ({ id: m.id, publicPem: m.publicPem }));
      if (part.length) workers.push(new Promise((resolve, reject) => {
        const w = new Worker(fileURLToPath(import.meta.url), { workerData: { url, matches: part, perMatch, seconds, first: g * per } });
        w.on('message', resolve);
        w.on('error', reject);
      }));
    }
    // The scorers, in this thread: one connection each, a message a second at its own phase.
    const rssBefore = rssKb();
    await new Promise((r) => setTimeout(r, 3000));  // followers connected and subscribed
    const t0 = ticks();
    const start = Date.now();
    let sent = 0;
    const pubs = matches.map((m) => {
      const c = mqtt.connect(url, { clientId: `load-s-${m.i}`, clean: true, keepalive: 30 });
      let seq = 0;
      c.on('connect', () => {
        const tick = () => {
          if (Date.now() - start > seconds * 1000) return;
          c.publish('netball/v1/' + m.id, seal(m, body(m, ++seq)), { qos: 1, retain: true }, () => ++sent);
          setTimeout(tick, 1000);
        };
        setTimeout(tick, Math.random() * 1000);
      });
      return c;
    });
    const results = await Promise.all(workers);
    const cpuSeconds = (ticks() - t0) / hz;
    const wall = (Date.now() - start) / 1000;
    const rssAfter = rssKb();
    for (const c of pubs) c.end(true);
    const lat = results.flatMap((r) => r.lat).sort((a, b) => a - b);
    const verified = results.reduce((a, r) => a + r.verified, 0);
    const refused = results.reduce((a, r) => a + r.refused, 0);
    const connected = results.reduce((a, r) => a + r.connected, 0);
    const verifyUs = results.reduce((a, r) => a + r.verifyNs, 0) / 1000 / Math.max(1, verified + refused);
    console.log(`load: ${scorers} scorers, ${connected} followers connected (${perMatch} per match), ${seconds} s`);
    console.log(`load: ${sent} messages published, ${verified} verified boards at followers, ${refused} refused`);
    console.log(`load: publish to verified board p50 ${percentile(lat, 0.5)} ms, p99 ${percentile(lat, 0.99)} ms, max ${lat[lat.length - 1]} ms`);
    console.log(`load: broker CPU ${(100 * cpuSeconds / wall).toFixed(1)} % of one core, memory ${(rssBefore / 1024).toFixed(1)} MiB with followers only, ${(rssAfter / 1024).toFixed(1)} MiB at the end`);
    console.log(`load: verification and reading per message in a follower ${verifyUs.toFixed(1)} us (node's crypto)`);
  } finally {
    execFileSync(path.join(root, 'scripts', 'live-broker'), ['stop', dir]);
    fs.rmSync(dir, { recursive: true, force: true });
  }
  process.exit(0);
}
