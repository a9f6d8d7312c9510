// The browser tests of the web build: Debian's chromium driven by playwright-core at a phone's
// viewport (390 x 844 CSS pixels, device scale 3, touch), against build/web/site served on
// localhost. Real touches through pointer events where a user meets the app; the scenario
// scripts of tests/web/scripts/ run both natively and in the page, and their pictures are
// compared.
//   node tests/web/run.mjs [NAME...]      (NAME: run only the tests whose name contains it)
// Environment: NETBALL_NATIVE (the desktop binary, default build/default/netball-scoreboard),
// CHROMIUM (default: chromium from PATH).
import { chromium } from 'playwright-core';
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const scriptsDir = path.join(root, 'tests', 'web', 'scripts');
const native = process.env.NETBALL_NATIVE || path.join(root, 'build', 'default', 'netball-scoreboard');
const chromiumPath = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const W = 1170, H = 2532;  // the canvas at that viewport
// A desktop browser: a mouse, no touch, a window wider than tall.
const desktop = { viewport: { width: 1280, height: 720 }, deviceScaleFactor: 2 };
// Pictures of the same screen from both builds: at most this share of the pixels may differ by
// more than kLevel in a channel. Text is drawn by the same FreeType with the same hinting; the
// desktop's SDL2_ttf shapes with HarfBuzz and the page's does not, which moves a few glyph edges.
const kLevel = 24;
const kShare = 0.02;

// --- the server and the browser

async function startServer(more = []) {
  const child = spawn(process.execPath, [path.join(root, 'scripts', 'serve-web'), '0', '--extra', scriptsDir, ...more],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      const m = text.match(/http:\/\/localhost:(\d+)\//);
      if (m) resolve(m[0]);
    });
    child.on('exit', (code) => reject(new Error(`serve-web exited with ${code}`)));
  });
  return { url, stop: () => child.kill() };
}

class Page {
  constructor(page, base) {
    this.page = page;
    this.base = base;
    this.log = [];
    page.on('console', (m) => this.log.push(m.text()));
    page.on('pageerror', (e) => this.log.push('pageerror: ' + e.message));
  }
  async open(query = '') {
    await this.page.goto(this.base + query);
    await this.page.waitForFunction(() => window.netballFirstFrame !== undefined, null, { timeout: 20000 });
  }
  scene() { return this.page.evaluate(() => Module.netballScene()); }
  async waitScene(name, timeout = 15000) {
    await this.page.waitForFunction((n) => window.Module && Module.netballScene && Module.netballScene() === n,
      name, { timeout }).catch(async () => {
      throw new Error(`scene "${name}" not reached (on "${await this.scene()}")`);
    });
    await this.page.waitForTimeout(700);  // the fade in
  }
  text(target) { return this.page.evaluate((t) => Module.netballText(t), target); }
  // Where a script TARGET is on the page (CSS pixels): the point at FX, FY of its width and height
  // from its top-left (its middle unless told).
  async point(target, fx = 0.5, fy = 0.5) {
    const r = await this.page.waitForFunction((t) => Module.netballLocate(t), target, { timeout: 5000 })
      .then((h) => h.jsonValue()).catch(() => null);
    if (!r) throw new Error(`nothing at "${target}" on "${await this.scene()}"`);
    const box = await this.page.locator('#screen').boundingBox();
    const [cw, ch] = await this.page.evaluate(() => [document.getElementById('screen').width, document.getElementById('screen').height]);
    return [box.x + (r[0] + r[2] * fx) * box.width / cw, box.y + (r[1] + r[3] * fy) * box.height / ch];
  }
  // A real tap (touch through pointer events) at the middle of a script TARGET.
  async tap(target) {
    const [x, y] = await this.point(target);
    await this.page.touchscreen.tap(x, y);
    await this.page.waitForTimeout(150);
  }
  // A real mouse click at the middle of a script TARGET (BUTTON: left, right or middle).
  async click(target, button = 'left') {
    const [x, y] = await this.point(target);
    await this.page.mouse.click(x, y, { button });
    await this.page.waitForTimeout(150);
  }
  // The text shown, given a few frames to get there (a tap is handled on the next frame).
  async expectText(target, want) {
    const ok = await this.page.waitForFunction(([t, w]) => Module.netballText(t) === w, [target, want], { timeout: 5000 })
      .then(() => true).catch(() => false);
    if (!ok) throw new Error(`${target} shows "${await this.text(target)}", not "${want}"`);
  }
  errors() { return this.log.filter((l) => l.startsWith('[error]') || l.startsWith('pageerror')); }
}

// From the hub to the scoring screen with a quarter of `seconds` (at most 9) typed into the clock's
// window, started.
async function startShortQuarter(p, seconds = 3) {
  await p.waitScene('select');
  await p.tap('ModeNormal');
  await p.waitScene('main');
  await p.tap('Clock');
  await p.page.waitForTimeout(400);
  await p.tap('Time1/ButtonDown');
  for (let i = 0; i < 5; ++i) await p.tap('Time2/ButtonDown');
  for (let i = 0; i < seconds; ++i) await p.tap('Time4/ButtonUp');
  await p.tap('ButtonOK');
  await p.page.waitForTimeout(400);
  await p.expectText('Main.txtTime', ` ${seconds}.00`);
  await p.tap('ButtonStart');
  await p.expectText('Main.txtButtonStart', 'PAUSE');
}

let browser, server;
async function withPage(fn, context, base = server.url) {
  const ctx = context || await browser.newContext(phone);
  const page = new Page(await ctx.newPage(), base);
  try {
    await fn(page, ctx);
    const errors = page.errors();
    if (errors.length) throw new Error('errors in the console:\n  ' + errors.join('\n  '));
  } catch (e) {
    e.message += '\n  last console lines:\n    ' + page.log.slice(-12).join('\n    ');
    throw e;
  } finally {
    if (!context) await ctx.close();
  }
}

// --- pictures

// Compares two PNGs (bytes) in the page: the share of pixels that differ by more than kLevel.
async function compare(page, a, b) {
  return page.evaluate(async ([a, b, level]) => {
    const read = async (bytes) => {
      const bmp = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
      const c = new OffscreenCanvas(bmp.width, bmp.height);
      const g = c.getContext('2d');
      g.drawImage(bmp, 0, 0);
      return g.getImageData(0, 0, bmp.width, bmp.height);
    };
    const x = await read(a), y = await read(b);
    if (x.width !== y.width || x.height !== y.height) return { size: `${x.width}x${x.height} vs ${y.width}x${y.height}` };
    let differ = 0, max = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      const d = Math.max(Math.abs(x.data[i] - y.data[i]), Math.abs(x.data[i + 1] - y.data[i + 1]),
        Math.abs(x.data[i + 2] - y.data[i + 2]));
      if (d > level) ++differ;
      if (d > max) max = d;
    }
    return { share: differ / (x.width * x.height), max };
  }, [Array.from(a), Array.from(b), kLevel]);
}

function runNative(file, scene) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'netball-web-native-'));
  try {
    execFileSync(native, ['--headless', '--fixed-dt', '0.0333', '--screen', `${W}x${H}`, '--data-dir',
      path.join(dir, 'data'), '--scene', scene, '--script', file], {
      cwd: dir, env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' }, stdio: 'pipe' });
  } catch (e) {
    throw new Error(`native run of ${path.basename(file)} failed:\n${e.stderr}`);
  }
  const shots = {};
  for (const f of fs.readdirSync(dir)) if (f.endsWith('.png')) shots[f] = fs.readFileSync(path.join(dir, f));
  fs.rmSync(dir, { recursive: true, force: true });
  return shots;
}

// The page's dimmer element as it is shown: whether, in what colour, with what clip.
function dimmerNow(p) {
  return p.page.evaluate(() => {
    const el = document.getElementById('dimmer');
    if (!el) return { shown: false, colour: '', clip: '' };
    const s = getComputedStyle(el);
    return { shown: s.display !== 'none', colour: s.backgroundColor, clip: s.clipPath };
  });
}

// The page's pulse layer as it is shown: whether, at what opacity, where (canvas pixels
// [x, y, w, h] from the top-left).
function pulseNow(p) {
  return p.page.evaluate(([W, H]) => {
    const el = document.getElementById('pulse');
    if (!el) return { shown: false, opacity: '', rect: [] };
    const s = getComputedStyle(el);
    const pc = (v) => parseFloat(v) / 100;
    return { shown: s.display !== 'none', opacity: s.opacity,
      rect: [pc(el.style.left) * W, pc(el.style.top) * H, pc(el.style.width) * W, pc(el.style.height) * H] };
  }, [W, H]);
}

// The dimmer's clip: the whole canvas with holes (canvas pixels), each hole smaller than the
// canvas; each of `inside` (canvas rectangles [x, y, w, h]) within one hole.
function checkHoles(d, inside, what) {
  const m = d.clip.match(/^polygon\(evenodd, (.*)\)$/);
  if (!m) throw new Error(`${what}: the dimmer's clip is "${d.clip}"`);
  const pts = m[1].split(', ').map((q) => q.split(' ').map(parseFloat));
  if (pts.length < 11 || (pts.length - 5) % 6 !== 0) throw new Error(`${what}: the clip is not the canvas with holes: ${d.clip}`);
  const holes = [];
  for (let i = 5; i < pts.length; i += 6) {
    const xs = pts.slice(i, i + 4).map((q) => q[0] / 100 * W), ys = pts.slice(i, i + 4).map((q) => q[1] / 100 * H);
    holes.push([Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)]);
  }
  const open = holes.reduce((a, [x0, y0, x1, y1]) => a + (x1 - x0) * (y1 - y0), 0);
  if (open > 0.75 * W * H) throw new Error(`${what}: the dimmer is open over ${(open / (W * H) * 100).toFixed(1)} % of the canvas`);
  for (const r of inside) {
    if (!holes.some(([x0, y0, x1, y1]) => r[0] >= x0 - 1 && r[1] >= y0 - 1 && r[0] + r[2] <= x1 + 1 && r[1] + r[3] <= y1 + 1)) {
      throw new Error(`${what}: the window at ${r} is not in a hole of the dimmer (${JSON.stringify(holes.map((h) => h.map(Math.round)))})`);
    }
  }
}

// --- the tests

const scenarios = fs.readdirSync(scriptsDir).filter((f) => f.endsWith('.txt')).sort();
const measured = [];

const tests = [
  ['boot through the splash to the hub', () => withPage(async (p) => {
    await p.open();
    if (await p.scene() !== 'signature') throw new Error(`starts on "${await p.scene()}", not the splash`);
    await p.waitScene('select');
    await p.expectText('ModeNormal', 'NORMAL');
    const canvas = await p.page.evaluate(() => [screen.width, document.getElementById('screen').width,
      document.getElementById('screen').height, document.documentElement.scrollHeight, innerHeight]);
    if (canvas[1] !== W || canvas[2] !== H) throw new Error(`canvas is ${canvas[1]}x${canvas[2]}, not ${W}x${H}`);
    if (canvas[3] > canvas[4]) throw new Error('the page scrolls');
  })],

  ['turned sideways and back: the picture fitted whole, no scrolling, taps still land', () => withPage(async (p) => {
    await p.open();
    await p.waitScene('select');
    const turn = async (w, h) => {
      await p.page.setViewportSize({ width: w, height: h });
      await p.page.waitForTimeout(500);
      const box = await p.page.locator('#screen').boundingBox();
      const where = `at ${w}x${h} the canvas is ${box.width.toFixed(1)}x${box.height.toFixed(1)} at ${box.x.toFixed(1)},${box.y.toFixed(1)}`;
      if (box.x < -0.5 || box.y < -0.5 || box.x + box.width > w + 0.5 || box.y + box.height > h + 0.5) throw new Error(where + ', not all in view');
      if (Math.abs(box.width / box.height - W / H) > 0.01) throw new Error(where + ', out of shape');
      if (Math.abs(box.width - w) > 1 && Math.abs(box.height - h) > 1) throw new Error(where + ', smaller than it fits');
      // The fades are laid over exactly the canvas.
      const stage = await p.page.locator('#stage').boundingBox();
      if (['x', 'y', 'width', 'height'].some((k) => Math.abs(stage[k] - box[k]) > 1)) {
        throw new Error(`${where}, the cover's stage ${JSON.stringify(stage)}`);
      }
      const scroll = await p.page.evaluate(() => {
        const e = document.scrollingElement;
        scrollTo(500, 500);
        return [e.scrollWidth - innerWidth, e.scrollHeight - innerHeight, scrollX, scrollY];
      });
      if (scroll.some((v) => v > 0)) throw new Error(`at ${w}x${h} the page scrolls: ${scroll}`);
    };
    await turn(844, 390);
    await p.tap('ButtonOption');
    await p.waitScene('menu');
    await turn(390, 844);
    await p.tap('ButtonBack');
    await p.waitScene('select');
  })],

  ['every screen reached and left with touches', () => withPage(async (p) => {
    await p.open('?platform=android');
    await p.waitScene('select');
    for (const [button, scene, leave] of [['ModeNormal', 'main', 'ButtonMenu'], ['ModeSimple', 'main', 'ButtonMenu'],
      ['ModeFast5', 'main', 'ButtonMenu'], ['ModeCoinToss', 'cointoss', 'ButtonBack'],
      ['ButtonPosition', 'position', 'ButtonBack'], ['ButtonOption', 'menu', 'ButtonBack']]) {
      await p.tap(button);
      await p.waitScene(scene);
      if (button === 'ModeNormal') {
        // The button's sound opened Web Audio, which the touch before it unlocked.
        const state = await p.page.waitForFunction(() => Module.SDL2 && Module.SDL2.audioContext &&
          Module.SDL2.audioContext.state === 'running', null, { timeout: 5000 }).then(() => 'running')
          .catch(() => p.page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'));
        if (state !== 'running') throw new Error(`Web Audio is ${state} after the first touches`);
      }
      await p.tap(leave);
      await p.waitScene('select');
    }
    // The privacy page opens in a new tab (served here: this machine has no way out).
    await p.page.context().route('https://quorvel.app/**', (r) => r.fulfill({ body: 'privacy policy', contentType: 'text/plain' }));
    const [tab] = await Promise.all([p.page.context().waitForEvent('page', { timeout: 5000 }), p.tap('ButtonPolicy')]);
    await tab.waitForLoadState();
    if (!tab.url().startsWith('https://quorvel.app/')) throw new Error(`privacy page at ${tab.url()}`);
    await tab.close();
  })],

  ['scoring in all three modes with touches', () => withPage(async (p) => {
    await p.open();
    await p.waitScene('select');
    await p.tap('ModeNormal');
    await p.waitScene('main');
    // A scorer's taps, more than 250 ms apart (a second press of a score button sooner is a double tap).
    const press = async (t) => { await p.tap(t); await p.page.waitForTimeout(200); };
    for (const t of ['PointGSL', 'PointGSL', 'PointGAL', 'PointGAR']) await press(t);
    await p.expectText('Main.txtPointL', '3');
    await p.expectText('Main.txtPointGSL', 'GS 2');
    await p.expectText('Main.txtPointGAR', 'GA 1');
    await p.tap('ButtonMenu');
    await p.waitScene('select');
    await p.tap('ModeSimple');
    await p.waitScene('main');
    for (const t of ['Teams/PointL', 'Teams/PointL', 'Teams/PointR']) await press(t);
    await p.expectText('Main.txtPointL', '2');
    await p.expectText('Main.txtPointR', '1');
    await p.tap('ButtonMenu');
    await p.waitScene('select');
    await p.tap('ModeFast5');
    await p.waitScene('main');
    for (const t of ['PointF52L', 'PointF5PL', 'PointF53L', 'PointF51R']) await press(t);
    await p.expectText('Main.txtPointL', '8');
    await p.expectText('Main.txtPointR', '1');
  })],

  ['the keyboard: Tab moves the focus ring, Enter presses as a tap, digits book nothing', async () => {
    const ctx = await browser.newContext(desktop);
    await withPage(async (p) => {
      await p.open();
      await p.waitScene('select');
      await p.page.locator('#screen').focus();
      // The first control of the hub, pressed with Enter: the scoreboard in NORMAL.
      await p.page.keyboard.press('Tab');
      await p.page.keyboard.press('Enter');
      await p.waitScene('main');
      // Stray keys, digits above all, book no goal.
      for (const k of ['1', '2', '3', 'g', '5']) await p.page.keyboard.press(k);
      await p.page.waitForTimeout(300);
      await p.expectText('Main.txtPointL', '0');
      // No ring on a new screen until a key asks for it; then it is drawn on the canvas.
      await p.page.waitForTimeout(400);
      const noRing = await p.page.locator('#screen').screenshot({ type: 'png' });
      // The left goal shooter is fourth from the end in reading order (GS left, GS right, GA left,
      // GA right): Shift-Tab from no ring goes to the last, then back.
      for (let i = 0; i < 4; ++i) await p.page.keyboard.press('Shift+Tab');
      await p.page.waitForTimeout(400);
      const r = await compare(p.page, noRing, await p.page.locator('#screen').screenshot({ type: 'png' }));
      await p.page.keyboard.press('Enter');
      await p.expectText('Main.txtPointGSL', 'GS 1');
      // Space too; a quarter of a second later, as two presses closer together are a double tap.
      await p.page.waitForTimeout(400);
      await p.page.keyboard.press(' ');
      await p.expectText('Main.txtPointGSL', 'GS 2');
      await p.expectText('Main.txtPointL', '2');
      if (!(r.share > 0)) throw new Error('no focus ring to be seen');
    }, ctx);
    await ctx.close();
  }],

  ['reduced motion: the page\'s prefers-reduced-motion makes the fades cuts to the same screens', async () => {
    const covered = async (reduce) => {
      const ctx = await browser.newContext({ ...phone, reducedMotion: reduce ? 'reduce' : 'no-preference' });
      let shown = 0;
      await withPage(async (p) => {
        await p.open('?scene=select');
        await p.waitScene('select');
        await p.page.evaluate(() => {
          window.covers = 0;
          const el = document.getElementById('cover');
          const look = () => {
            if (getComputedStyle(el).display !== 'none') ++window.covers;
            if (!window.coversDone) requestAnimationFrame(look);
          };
          requestAnimationFrame(look);
        });
        await p.tap('ButtonOption');
        await p.waitScene('menu');
        await p.expectText('Menu.txtMotion', 'SYSTEM');
        shown = await p.page.evaluate(() => { window.coversDone = true; return window.covers; });
      }, ctx);
      await ctx.close();
      return shown;
    };
    const full = await covered(false), reduced = await covered(true);
    measured.push(`frames with a cover over them from the hub to the options: ${full} with full motion, ${reduced} with reduced motion`);
    if (full === 0) throw new Error('no fade with full motion');
    if (reduced !== 0) throw new Error(`${reduced} frames of fade with reduced motion`);
  }],

  ['pinch-zoom: the page zooms with two fingers, one finger scores and the pinch books nothing', () => withPage(async (p) => {
    await p.open();
    const meta = await p.page.evaluate(() => document.querySelector('meta[name=viewport]').content);
    if (/maximum-scale|user-scalable/.test(meta)) throw new Error(`the viewport forbids zooming: ${meta}`);
    await p.waitScene('select');
    await p.tap('ModeSimple');
    await p.waitScene('main');
    await p.tap('PointL');
    await p.expectText('Main.txtPointL', '1');
    const cdp = await p.page.context().newCDPSession(p.page);
    // Two real fingers on the canvas, moving apart.
    const fingers = (type, d) => cdp.send('Input.dispatchTouchEvent', { type,
      touchPoints: type === 'touchEnd' ? [] : [{ x: 195 - d, y: 420, id: 1 }, { x: 195 + d, y: 420, id: 2 }] });
    await fingers('touchStart', 20);
    for (let d = 30; d <= 120; d += 10) {
      await fingers('touchMove', d);
      await p.page.waitForTimeout(16);
    }
    await fingers('touchEnd', 0);
    await p.page.waitForTimeout(500);
    const scale = await p.page.evaluate(() => visualViewport.scale);
    measured.push(`a pinch: the page's scale is ${scale.toFixed(2)}`);
    if (!(scale > 1.2)) throw new Error(`a pinch left the page at scale ${scale}`);
    // The two fingers were the browser's: they booked nothing.
    await p.page.waitForTimeout(300);
    await p.expectText('Main.txtPointL', '1');
  })],

  ['screen readers: every screen\'s actions are named buttons in the accessibility tree; a goal pressed there counts and is announced', () => withPage(async (p) => {
    const cdp = await p.page.context().newCDPSession(p.page);
    await cdp.send('Accessibility.enable');
    // The accessibility tree as Chromium gives it to a screen reader: its named buttons and texts.
    const tree = async () => {
      await p.page.waitForTimeout(300);
      const { nodes } = await cdp.send('Accessibility.getFullAXTree');
      const live = nodes.filter((n) => !n.ignored);
      return {
        buttons: live.filter((n) => n.role && n.role.value === 'button').map((n) => ({ name: n.name ? n.name.value : '', id: n.backendDOMNodeId })),
        texts: live.filter((n) => n.role && n.role.value === 'StaticText').map((n) => n.name ? n.name.value : ''),
      };
    };
    const expectButtons = async (screen, names) => {
      const t = await tree();
      const unnamed = t.buttons.filter((b) => !b.name.trim());
      if (unnamed.length) throw new Error(`${screen}: ${unnamed.length} buttons without a name`);
      for (const n of names) {
        if (!t.buttons.some((b) => (n instanceof RegExp ? n.test(b.name) : b.name === n))) {
          throw new Error(`${screen}: no button "${n}" among ${JSON.stringify(t.buttons.map((b) => b.name))}`);
        }
      }
      return t;
    };
    await p.open('?platform=android');
    await p.waitScene('select');
    await expectButtons('hub', ['NORMAL GS / GA goals', 'SIMPLE one count per team', /^FAST5/, 'COIN TOSS', 'POSITIONS', 'OPTIONS', 'Privacy policy']);
    await p.tap('ButtonOption');
    await p.waitScene('menu');
    await expectButtons('options', ['◀ BACK', 'PRESET 1 15:00', /LEFT/, /RIGHT/, 'SOUND ON', 'MOTION SYSTEM', 'THEME DARK', 'POSITIONS', 'PRIVACY POLICY']);
    await p.tap('ButtonPosition');
    await p.waitScene('position');
    await expectButtons('positions', [/BACK/, 'GS', 'GA', 'WA', 'C', 'WD', 'GD', 'GK']);
    await p.tap('ButtonBack');
    await p.waitScene('select');
    await p.tap('ModeCoinToss');
    await p.waitScene('cointoss');
    await expectButtons('coin toss', [/BACK/]);
    await p.tap('ButtonBack');
    await p.waitScene('select');
    await p.tap('ModeNormal');
    await p.waitScene('main');
    let t = await expectButtons('scoreboard', ['Goal shooter, red team, 0 goals', 'Goal attack, red team, 0 goals',
      'Goal shooter, blue team, 0 goals', 'Goal attack, blue team, 0 goals', 'START', /UNDO/, 'MENU', 'POINT+', 'CLEAR', 'RESET']);
    await expectButtons('scoreboard', ['Clock 15:00, set the time', 'Red team total, 0', 'Blue team total, 0', 'Quarter 1, next quarter']);
    // Read-only texts (the quarter table) and the order a reader goes through them: the screen's
    // from the top down.
    const order = await p.page.evaluate(() => Array.from(document.getElementById('a11y').children).map((e) => e.textContent));
    const at = (x) => order.indexOf(x);
    for (const x of ['MENU', 'Clock 15:00, set the time', 'START', 'Q1', 'Q4', 'CENTRE PASS', 'Goal shooter, red team, 0 goals']) {
      if (at(x) < 0) throw new Error(`"${x}" is not in the mirror: ${JSON.stringify(order)}`);
    }
    if (!(at('MENU') < at('Clock 15:00, set the time') && at('Clock 15:00, set the time') < at('START') && at('START') < at('Q1') &&
      at('Q1') < at('Q4') && at('Q4') < at('CENTRE PASS') && at('CENTRE PASS') < at('Goal shooter, red team, 0 goals'))) {
      throw new Error(`the mirror is not in screen order: ${JSON.stringify(order)}`);
    }
    // The reader's press (the default action Chromium runs on the element): through the mirror.
    const gs = t.buttons.find((b) => b.name === 'Goal shooter, red team, 0 goals');
    const { object } = await cdp.send('DOM.resolveNode', { backendNodeId: gs.id });
    await cdp.send('Runtime.callFunctionOn', { objectId: object.objectId, functionDeclaration: 'function () { this.click(); }' });
    await p.expectText('Main.txtPointL', '1');
    await p.expectText('Main.txtPointGSL', 'GS 1');
    await p.page.waitForFunction(() => document.getElementById('a11y-live').textContent === 'Red 1, blue 0', null, { timeout: 3000 })
      .catch(async () => { throw new Error(`the live region says "${await p.page.evaluate(() => document.getElementById('a11y-live').textContent)}"`); });
    t = await expectButtons('scoreboard after a goal', ['Goal shooter, red team, 1 goal']);
    const live = await cdp.send('Accessibility.getFullAXTree');
    if (!live.nodes.some((n) => n.role && n.role.value === 'status')) throw new Error('no live region in the accessibility tree');
    // The mirror stands over the canvas but never takes a finger: a tap still scores.
    await p.tap('PointGSL');
    await p.expectText('Main.txtPointGSL', 'GS 2');
    // A paused clock is announced at the time it stopped.
    await p.tap('ButtonStart');
    await p.page.waitForTimeout(1300);
    await p.tap('ButtonStart');
    await p.page.waitForFunction(() => /^Clock paused at 14:5\d$/.test(document.getElementById('a11y-live').textContent), null, { timeout: 3000 })
      .catch(async () => { throw new Error(`after a pause the live region says "${await p.page.evaluate(() => document.getElementById('a11y-live').textContent)}"`); });
  })],

  ['scoring with a mouse on a desktop browser', async () => {
    const ctx = await browser.newContext(desktop);
    await withPage(async (p) => {
      await p.open();
      await p.waitScene('select');
      await p.click('ModeNormal');
      await p.waitScene('main');
      // The right button does nothing, nor opens the browser's menu over the canvas.
      await p.page.evaluate(() => {
        window.menus = [];
        addEventListener('contextmenu', (e) => window.menus.push(e.defaultPrevented));
      });
      await p.click('PointGSL', 'right');
      await p.page.waitForTimeout(300);
      await p.expectText('Main.txtPointL', '0');
      const menus = await p.page.evaluate(() => window.menus);
      if (JSON.stringify(menus) !== '[true]') throw new Error(`context menus on a right click: ${JSON.stringify(menus)}`);
      await p.click('PointGSL');
      await p.expectText('Main.txtPointL', '1');
      await p.expectText('Main.txtPointGSL', 'GS 1');
      await p.page.waitForTimeout(300);  // not a double tap
      // Pressed, moved within the button and let go on it: a press of it.
      const mouse = p.page.mouse;
      await mouse.move(...await p.point('PointGSL', 0.2, 0.3));
      await mouse.down();
      await mouse.move(...await p.point('PointGSL', 0.8, 0.7), { steps: 6 });
      await mouse.up();
      await p.expectText('Main.txtPointGSL', 'GS 2');
      // Pressed on one button and let go on another: neither.
      await mouse.move(...await p.point('PointGSL'));
      await mouse.down();
      await mouse.move(...await p.point('PointGAL'), { steps: 6 });
      await mouse.up();
      await p.page.waitForTimeout(300);
      await p.expectText('Main.txtPointGSL', 'GS 2');
      await p.expectText('Main.txtPointGAL', 'GA 0');
      await p.expectText('Main.txtPointL', '2');
      // Moved over the buttons with no button down: nothing.
      await mouse.move(...await p.point('PointGAL'), { steps: 4 });
      await mouse.move(...await p.point('PointGSL'), { steps: 4 });
      await p.page.waitForTimeout(300);
      await p.expectText('Main.txtPointL', '2');
      await p.click('PointGAL');
      await p.expectText('Main.txtPointGAL', 'GA 1');
      await p.expectText('Main.txtPointL', '3');
    }, ctx);
    await ctx.close();
  }],

  ['a fade between screens is laid over the canvas by the page, the banner left open', () => withPage(async (p) => {
    await p.open();
    await p.waitScene('select');
    // The cover as the page shows it, at every frame from the tap until the next screen has settled.
    await p.page.evaluate(() => {
      window.covers = [];
      const el = document.getElementById('cover');
      const look = () => {
        const s = getComputedStyle(el);
        window.covers.push([s.display, s.backgroundColor, s.clipPath]);
        if (!window.coversDone) requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    await p.tap('ButtonOption');
    await p.waitScene('menu');
    await p.page.waitForTimeout(500);
    const covers = await p.page.evaluate(() => { window.coversDone = true; return window.covers; });
    const seen = covers.filter(([display]) => display !== 'none');
    const alpha = (c) => { const m = c.match(/rgba?\(([^)]*)\)/); const v = m ? m[1].split(',').map(Number) : []; return v.length === 4 ? v[3] : 1; };
    const half = seen.filter(([, colour]) => alpha(colour) > 0 && alpha(colour) < 1);
    if (!half.length) throw new Error(`no part-faded cover in ${covers.length} frames (${seen.length} shown: ${[...new Set(seen.map((c) => c[1]))].join(' ')})`);
    for (const [, colour, clip] of half) {
      const m = clip.match(/^polygon\(evenodd, (.*)\)$/);
      if (!m) throw new Error(`the cover's clip is "${clip}"`);
      const pts = m[1].split(', ').map((q) => q.split(' ').map(parseFloat));
      // The whole canvas, then the banner's rectangle cut out of it: centred, at the top or the
      // bottom, a banner's shape (320 x 50) in canvas pixels.
      if (pts.length !== 11) throw new Error(`the cover's clip has ${pts.length} points, not the canvas and one hole: ${clip}`);
      const xs = pts.slice(5, 9).map((q) => q[0]), ys = pts.slice(5, 9).map((q) => q[1]);
      const [x0, x1, y0, y1] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
      const shape = ((x1 - x0) * W) / ((y1 - y0) * H);
      if (Math.abs(x0 + x1 - 100) > 0.1 || (y0 > 0.1 && y1 < 99.9) || Math.abs(shape - 320 / 50) > 0.1) {
        throw new Error(`the hole is ${x0}-${x1} % x ${y0}-${y1} % (${colour})`);
      }
    }
    if (covers[covers.length - 1][0] !== 'none') throw new Error(`the cover is still shown once the options have settled: ${covers[covers.length - 1]}`);
    // What is left on the canvas is the options screen as the desktop draws it.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'netball-fade-'));
    const script = path.join(dir, 'options.txt');
    fs.writeFileSync(script, 'frames 3\ntap ButtonOption\nwait 1.5\nshot options.png\n');
    const shots = runNative(script, 'select');
    fs.rmSync(dir, { recursive: true, force: true });
    const r = await compare(p.page, shots['options.png'], await p.page.screenshot({ type: 'png' }));
    if (r.size) throw new Error(`sizes differ, ${r.size}`);
    measured.push(`options after the fade on the canvas: ${(r.share * 100).toFixed(3)} % of pixels differ by more than ${kLevel} (largest ${r.max}); ` +
      `${half.length} of ${covers.length} frames part-faded`);
    if (r.share > kShare) throw new Error(`the options after the fade: ${(r.share * 100).toFixed(2)} % of the pixels differ from the desktop's`);
  })],

  ['a window\'s dimmer is laid over the canvas by the page, open over the window: the opening puts only its area, and it looks as the desktop draws it', () => withPage(async (p) => {
    await p.open();
    await p.waitScene('select');
    await p.tap('ModeNormal');
    await p.waitScene('main');
    await p.page.waitForTimeout(800);
    const score = await p.text('Main.txtPointL');
    if ((await dimmerNow(p)).shown) throw new Error('a dimmer over the scoreboard before any window opened');
    await p.page.evaluate(() => Module.netballCosts(true));
    await p.tap('Clock');
    await p.page.waitForTimeout(500);
    const opening = await p.page.evaluate(() => Module.netballCosts(true));
    const put = Math.max(...opening.map((c) => c[3]));
    measured.push(`time window opening on the page: ${put} pixels put in its largest frame (the canvas has ${W * H})`);
    if (put > 0.6 * W * H) throw new Error(`the opening put ${put} pixels on the canvas: more than the window's area`);
    const d = await dimmerNow(p);
    if (!d.shown) throw new Error('no dimmer laid by the page over the open time window');
    if (d.colour !== 'rgba(5, 13, 26, 0.8)') throw new Error(`the dimmer's colour is ${d.colour}`);
    const panel = await p.page.evaluate(() => Module.netballLocate('Window/Panel'));
    checkHoles(d, [panel], 'the time window');
    // A tap on the dimmed part (above the window) goes nowhere: no goal under it, the window open.
    await p.page.touchscreen.tap(195, 12);
    await p.page.waitForTimeout(300);
    if (await p.text('Main.txtPointL') !== score) throw new Error('a tap on the dimmer reached the screen under it');
    if (!(await dimmerNow(p)).shown) throw new Error('a tap on the dimmer closed the window');
    const open = await p.page.screenshot({ type: 'png' });
    // Hidden and shown again, and turned sideways and back: the same dimmer over the same picture.
    const other = await p.page.context().newPage();
    await other.bringToFront();
    await other.waitForTimeout(800);
    await p.page.bringToFront();
    await other.close();
    await p.page.setViewportSize({ width: 844, height: 390 });
    await p.page.waitForTimeout(500);
    await p.page.setViewportSize({ width: 390, height: 844 });
    await p.page.waitForTimeout(500);
    const again = await dimmerNow(p);
    if (again.colour !== d.colour || again.clip !== d.clip || !again.shown) throw new Error(`the dimmer after hiding and turning: ${JSON.stringify(again)}`);
    await p.page.evaluate(() => Module.netballCosts(true));
    await p.tap('ButtonOK');
    await p.page.waitForTimeout(500);
    const closing = await p.page.evaluate(() => Module.netballCosts(true));
    if ((await dimmerNow(p)).shown) throw new Error('the dimmer is still laid after the window closed');
    const closedPut = Math.max(...closing.map((c) => c[3]));
    if (closedPut > 0.6 * W * H) throw new Error(`the closing put ${closedPut} pixels on the canvas: more than the window's area`);
    const closed = await p.page.screenshot({ type: 'png' });
    // The same screens as the desktop draws them (its frame draws the dimmer itself).
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'netball-dimmer-'));
    const script = path.join(dir, 'window.txt');
    fs.writeFileSync(script, 'frames 3\ntap ModeNormal\nwait 1.5\ntap Clock\nwait 0.5\nshot open.png\ntap ButtonOK\nwait 0.5\nshot closed.png\n');
    const shots = runNative(script, 'select');
    fs.rmSync(dir, { recursive: true, force: true });
    for (const [name, seen] of [['open.png', open], ['closed.png', closed]]) {
      const r = await compare(p.page, shots[name], seen);
      if (r.size) throw new Error(`sizes differ, ${r.size}`);
      measured.push(`time window ${name}: ${(r.share * 100).toFixed(3)} % of pixels differ from the desktop's by more than ${kLevel} (largest ${r.max})`);
      if (r.share > kShare) throw new Error(`${name}: ${(r.share * 100).toFixed(2)} % of the pixels differ from the desktop's`);
    }
  })],

  ['the position guide\'s pulsing masks are a layer of the page\'s own: a new shade puts no pixels, and the layer comes and goes with the position', () => withPage(async (p) => {
    await p.open();
    await p.waitScene('select');
    await p.tap('ButtonPosition');
    await p.waitScene('position');
    await p.page.waitForTimeout(600);
    if ((await pulseNow(p)).shown) throw new Error('a pulse layer with no position chosen');
    await p.tap('ButtonC');
    await p.page.waitForTimeout(600);
    const c = await pulseNow(p);
    if (!c.shown) throw new Error('no pulse layer laid by the page with C chosen');
    // Over the three masks, and no further than them.
    const masks = await p.page.evaluate(() => ['Mask02', 'Mask03', 'Mask04'].map((m) => Module.netballLocate(m)));
    if (masks.some((m) => !m)) throw new Error(`the masks are not found: ${JSON.stringify(masks)}`);
    const x0 = Math.min(...masks.map((m) => m[0])), y0 = Math.min(...masks.map((m) => m[1]));
    const x1 = Math.max(...masks.map((m) => m[0] + m[2])), y1 = Math.max(...masks.map((m) => m[1] + m[3]));
    const [lx, ly, lw, lh] = c.rect;
    if (Math.abs(lx - x0) > 2 || Math.abs(ly - y0) > 2 || Math.abs(lx + lw - x1) > 2 || Math.abs(ly + lh - y1) > 2)
      throw new Error(`the layer lies at ${c.rect.map(Math.round)}, the masks at ${[x0, y0, x1 - x0, y1 - y0].map(Math.round)}`);
    // A second of pulse: new shades, and no frame puts more than the blinking direction text.
    await p.page.evaluate(() => Module.netballCosts(true));
    const shades = new Set();
    let text = null;  // the direction text, where it shows (it blinks)
    for (let i = 0; i < 20; ++i) {
      shades.add((await pulseNow(p)).opacity);
      text = text || await p.page.evaluate(() => Module.netballLocate('TxtDir'));
      await p.page.waitForTimeout(50);
    }
    const costs = await p.page.evaluate(() => Module.netballCosts(true));
    const most = Math.max(0, ...costs.map((k) => k[3]));
    measured.push(`position guide, C chosen, on the page: ${shades.size} shades in 1 s, ${costs.length} frames, the most pixels put by one ${most}`);
    if (shades.size < 4) throw new Error(`the layer's opacity took ${shades.size} values in a second: ${[...shades]}`);
    if (!text || most > 1.2 * text[2] * text[3] + 4000) throw new Error(`a pulse frame put ${most} pixels on the canvas (the direction text has ${text && text[2] * text[3]})`);
    if (Math.min(...[...shades].map(Number)) < 0.19 || Math.max(...[...shades].map(Number)) > 0.51) throw new Error(`shades ${[...shades]} outside the pulse's`);
    // Another position: the layer is made again over its masks; none, and it goes.
    await p.tap('ButtonWD');
    await p.page.waitForTimeout(500);
    const wd = await pulseNow(p);
    if (!wd.shown || !(wd.rect[1] > ly + 10)) throw new Error(`the layer with WD chosen: ${JSON.stringify(wd)} (with C at ${c.rect})`);
    await p.tap('ButtonWD');
    await p.page.waitForTimeout(500);
    if ((await pulseNow(p)).shown) throw new Error('the layer is still laid with no position chosen');
    // GS: its mask lies under the goal post, which is drawn over it: the frame blends it itself.
    await p.tap('ButtonGS');
    await p.page.waitForTimeout(500);
    if ((await pulseNow(p)).shown) throw new Error('a layer over GS\'s mask, under the goal post');
    await p.tap('ButtonC');
    await p.page.waitForTimeout(500);
    if (!(await pulseNow(p)).shown) throw new Error('no layer with C chosen again');
    // Hidden and shown again, turned sideways and back: laid again over the same masks.
    const other = await p.page.context().newPage();
    await other.bringToFront();
    await other.waitForTimeout(500);
    await p.page.bringToFront();
    await other.close();
    await p.page.setViewportSize({ width: 844, height: 390 });
    await p.page.waitForTimeout(500);
    await p.page.setViewportSize({ width: 390, height: 844 });
    await p.page.waitForTimeout(600);
    const again = await pulseNow(p);
    if (!again.shown || again.rect.some((v, i) => Math.abs(v - c.rect[i]) > 0.5)) throw new Error(`after hiding and turning: ${JSON.stringify(again)}, before ${c.rect}`);
    // The screen left: gone with it, through the fade.
    await p.tap('ButtonBack');
    await p.waitScene('select');
    if ((await pulseNow(p)).shown) throw new Error('the pulse layer is still laid over the hub');
    if (p.errors().length) throw new Error(p.errors().join('\n'));
  })],

  ['with reduced motion the position guide\'s masks are steady and no pulse layer is laid', async () => {
    const ctx = await browser.newContext({ ...phone, reducedMotion: 'reduce' });
    await withPage(async (p) => {
      await p.open();
      await p.waitScene('select');
      await p.tap('ButtonPosition');
      await p.waitScene('position');
      await p.tap('ButtonC');
      await p.page.waitForTimeout(800);
      if ((await pulseNow(p)).shown) throw new Error('a pulse layer under reduced motion');
    }, ctx);
    await ctx.close();
  }],

  ['every window with a dimmer opens with the page\'s dimmer over the rest and closes without it', () => withPage(async (p) => {
    await p.open();
    const opened = async (what, panelName) => {
      await p.page.waitForTimeout(500);
      const d = await dimmerNow(p);
      if (!d.shown) throw new Error(`${what}: no dimmer laid by the page over its window`);
      const panel = panelName ? await p.page.evaluate((t) => Module.netballLocate(t), panelName) : null;
      checkHoles(d, panel ? [panel] : [], what);
    };
    const closed = async (what) => {
      await p.page.waitForTimeout(500);
      if ((await dimmerNow(p)).shown) throw new Error(`${what}: the dimmer is still laid after its window closed`);
    };
    await p.waitScene('select');
    await p.tap('ButtonOption');
    await p.waitScene('menu');
    for (const [opener, panel, closer] of [['TimeSet2', 'TimeWindow/Panel', 'ButtonOK'], ['ColorL', 'ColorWindow/Panel', 'Color1']]) {
      await p.tap(opener);
      await opened(opener, panel);
      await p.tap(closer);
      await closed(opener);
    }
    await p.tap('ButtonBack');
    // The time-up's window, opened by the clock running out. (The live window opens only with a
    // broker set; the compositor's tests open it.)
    await startShortQuarter(p, 3);
    await p.page.waitForFunction(() => Module.netballText('Main.txtButtonStart') === 'TIME UP', null, { timeout: 8000 });
    await opened('the time-up window', null);
    await p.tap('ButtonClose');
    await closed('the time-up window');
  })],

  ['a typed length runs out while the page is frozen: time-up on return, the capture shared', async () => {
    const ctx = await browser.newContext(phone);
    await ctx.addInitScript(() => {
      window.calls = [];
      navigator.vibrate = (ms) => { window.calls.push('vibrate ' + ms); return true; };
      Object.defineProperty(navigator, 'wakeLock', { value: { request: async (kind) => {
        window.calls.push('wake lock ' + kind);
        const lock = new EventTarget();
        lock.release = async () => { window.calls.push('wake lock released'); };
        return lock;
      } } });
      window.shared = [];
      navigator.canShare = () => true;
      navigator.share = async (data) => {
        for (const f of data.files || []) window.shared.push({ name: f.name, type: f.type, size: f.size, title: data.title, text: data.text });
      };
    });
    await withPage(async (p) => {
      await p.open();
      await startShortQuarter(p);
      // The phone locked: the page frozen (no frames, no timers) past the end of the quarter.
      const cdp = await p.page.context().newCDPSession(p.page);
      await p.page.evaluate(() => Module.netballCosts(true));
      const other = await p.page.context().newPage();
      await other.bringToFront();
      await cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
      await new Promise((r) => setTimeout(r, 4500));
      await cdp.send('Page.setWebLifecycleState', { state: 'active' });
      await p.page.bringToFront();
      await other.close();
      const during = (await p.page.evaluate(() => Module.netballCosts(false))).length;
      if (during > 20) throw new Error(`the page ran ${during} frames while frozen`);
      await p.page.waitForFunction(() => Module.netballText('Main.txtButtonStart') === 'TIME UP', null, { timeout: 2000 })
        .catch(() => { throw new Error('no time-up on return from a frozen page'); });
      await p.expectText('Main.txtTime', ' 0.00');
      const calls = await p.page.evaluate(() => window.calls);
      const want = ['wake lock screen', 'wake lock released', 'vibrate 400'];
      if (JSON.stringify(calls) !== JSON.stringify(want)) throw new Error(`services: ${JSON.stringify(calls)}, not ${JSON.stringify(want)}`);
      await p.page.waitForTimeout(600);
      await p.tap('ButtonShare');
      await p.page.waitForFunction(() => window.shared.length > 0, null, { timeout: 5000 });
      const s = (await p.page.evaluate(() => window.shared))[0];
      if (s.name !== 'ss.png' || s.type !== 'image/png' || !(s.size > 10000)) throw new Error('shared ' + JSON.stringify(s));
      const png = await p.page.evaluate(() => Array.from(Module.FS.readFile('/data/ss.png').slice(0, 8)));
      if (png[1] !== 0x50 || png[2] !== 0x4e || png[3] !== 0x47) throw new Error('the capture is no PNG');
      const capture = p.log.find((l) => l.includes('capture:'));
      if (capture) measured.push(capture);
    }, ctx);
    await ctx.close();
  }],

  ['the sound output is suspended while silent and resumes for the time-up without a new tap', async () => {
    const ctx = await browser.newContext(phone);
    await ctx.addInitScript(() => {
      // Every audio context's states, its resume calls, and how often its script processor is fed.
      window.audio = { states: [], resumes: [], fed: 0 };
      const Base = window.AudioContext;
      window.AudioContext = class extends Base {
        constructor(...a) {
          super(...a);
          window.audio.states.push([this.state, performance.now()]);
          this.addEventListener('statechange', () => window.audio.states.push([this.state, performance.now()]));
        }
        resume() {
          window.audio.resumes.push(performance.now());
          return super.resume();
        }
        createScriptProcessor(...a) {
          const node = super.createScriptProcessor(...a);
          let handler = null;
          Object.defineProperty(node, 'onaudioprocess', {
            get: () => handler,
            set: (f) => {
              handler = f;
              node.addEventListener('audioprocess', () => { window.audio.fed += 1; });
            },
          });
          node.addEventListener('audioprocess', (e) => { if (handler) handler(e); });
          return node;
        }
      };
    });
    await withPage(async (p) => {
      await p.open();
      await p.waitScene('select');
      const state = () => p.page.evaluate(() => window.audio.states.length ? window.audio.states[window.audio.states.length - 1][0] : 'none');
      await startShortQuarter(p, 8);
      const started = Date.now();
      await p.page.waitForFunction(() => window.audio.states.some((s) => s[0] === 'running'), null, { timeout: 2000 })
        .catch(() => { throw new Error('no audio context runs after the taps'); });
      await p.page.waitForFunction(() => {
        const s = window.audio.states;
        return s.length && s[s.length - 1][0] === 'suspended';
      }, null, { timeout: 6000 }).catch(async () => { throw new Error(`the output is still "${await state()}" after silence`); });
      const restedAfter = (Date.now() - started) / 1000;
      const fed0 = await p.page.evaluate(() => window.audio.fed);
      await p.page.waitForTimeout(1000);
      const fed1 = await p.page.evaluate(() => window.audio.fed);
      if (fed1 !== fed0) throw new Error(`a suspended output was fed ${fed1 - fed0} times in a second`);
      if (await p.text('Main.txtButtonStart') === 'TIME UP') throw new Error('the quarter ended before the output rested');
      // No touch from here on: the time-up's sound resumes the output by itself.
      const resumesBefore = await p.page.evaluate(() => window.audio.resumes.length);
      await p.page.waitForFunction(() => Module.netballText('Main.txtButtonStart') === 'TIME UP', null, { timeout: 8000 });
      await p.page.waitForFunction(() => {
        const s = window.audio.states;
        return s[s.length - 1][0] === 'running';
      }, null, { timeout: 2000 }).catch(async () => { throw new Error(`the time-up did not resume the output ("${await state()}")`); });
      const a = await p.page.evaluate(() => window.audio);
      if (a.resumes.length <= resumesBefore) throw new Error('the output runs again without a resume');
      const asked = a.resumes[a.resumes.length - 1];
      const running = a.states.filter((s) => s[0] === 'running' && s[1] >= asked)[0];
      if (!running) throw new Error('no running state after the last resume');
      await p.page.waitForTimeout(300);
      const fed2 = await p.page.evaluate(() => window.audio.fed);
      if (!(fed2 > fed1)) throw new Error('the resumed output is not fed');
      measured.push(`sound output: suspended ${restedAfter.toFixed(1)} s after START's click; resumed for the time-up ` +
        `${(running[1] - asked).toFixed(1)} ms after the resume was asked`);
    }, ctx);
    await ctx.close();
  }],

  ['a touch that resumes the suspended sound output but plays nothing lets it be suspended again', async () => {
    const ctx = await browser.newContext(phone);
    await ctx.addInitScript(() => {
      window.audioStates = [];
      const Base = window.AudioContext;
      window.AudioContext = class extends Base {
        constructor(...a) {
          super(...a);
          this.addEventListener('statechange', () => window.audioStates.push(this.state));
        }
      };
    });
    await withPage(async (p) => {
      await p.open();
      await p.waitScene('select');
      await p.tap('ModeNormal');  // its click makes the audio context
      await p.waitScene('main');
      const last = () => p.page.evaluate(() => window.audioStates[window.audioStates.length - 1]);
      await p.page.waitForFunction(() => window.audioStates[window.audioStates.length - 1] === 'suspended', null,
        { timeout: 6000 }).catch(async () => { throw new Error(`not suspended after the click ("${await last()}")`); });
      // The first touch after the context was made resumes it (the page's own unlock), on a spot
      // of the board that plays no sound.
      const box = await p.page.locator('#screen').boundingBox();
      await p.page.touchscreen.tap(box.x + box.width * 0.5, box.y + box.height * 0.02);
      await p.page.waitForFunction(() => window.audioStates[window.audioStates.length - 1] === 'running', null,
        { timeout: 2000 }).catch(async () => { throw new Error(`the touch did not resume the context ("${await last()}")`); });
      await p.page.waitForFunction(() => window.audioStates[window.audioStates.length - 1] === 'suspended', null,
        { timeout: 6000 }).catch(async () => { throw new Error(`the context resumed by a touch stays "${await last()}"`); });
    }, ctx);
    await ctx.close();
  }],

  ['team names typed into a real <input> over the canvas, a match, its report handed over by Web Share', async () => {
    const ctx = await browser.newContext(phone);
    await ctx.addInitScript(() => {
      window.shared = [];
      navigator.canShare = (data) => !!(data && data.files);
      navigator.share = async (data) => {
        const files = (data.files || []).map((f) => ({ name: f.name, type: f.type, size: f.size }));
        window.shared.push({ title: data.title, text: data.text, files });
      };
    });
    await withPage(async (p) => {
      await p.open();
      await p.waitScene('select');
      await p.tap('ButtonOption');
      await p.waitScene('menu');
      // A tap on the field puts a real text field over the canvas, focused, where the phone's
      // keyboard types; Enter keeps the name.
      await p.tap('NameL');
      await p.page.waitForSelector('#netball-entry', { timeout: 3000 });
      if (!(await p.page.evaluate(() => document.activeElement && document.activeElement.id === 'netball-entry')))
        throw new Error('the text field has no focus');
      const field = await p.page.locator('#netball-entry').boundingBox();
      const name = await p.point('NameL');
      if (Math.abs(field.x + field.width / 2 - name[0]) > 3 || Math.abs(field.y + field.height / 2 - name[1]) > 3)
        throw new Error(`the text field is not over the name: ${JSON.stringify(field)} vs ${name}`);
      await p.page.keyboard.type('Hawks');
      await p.page.keyboard.press('Enter');
      await p.expectText('NameL/Label', 'Hawks');
      if (await p.page.$('#netball-entry')) throw new Error('the text field stays after Enter');
      // The other name with IME-style text that the page's input commits whole; left by a tap elsewhere.
      await p.tap('NameR');
      await p.page.waitForSelector('#netball-entry', { timeout: 3000 });
      await p.page.keyboard.insertText('北京 Owls');
      await p.tap('ButtonBack');
      await p.waitScene('select');
      await p.tap('ModeNormal');
      await p.waitScene('main');
      await p.expectText('PointL/Caption', 'Hawks');
      for (const t of ['PointGSL', 'PointGSL', 'PointGAR']) { await p.tap(t); await p.page.waitForTimeout(300); }
      await p.tap('ButtonMenu');
      await p.waitScene('select');
      await p.tap('ButtonMatches');
      await p.waitScene('history');
      await p.expectText('MatchRow0/Score', 'Hawks 2 - 1 北京 Owls');
      await p.tap('MatchRow0');
      await p.waitScene('report');
      await p.expectText('ReportScore', 'Hawks 2 - 1 北京 Owls');
      await p.tap('ReportShare');
      await p.page.waitForFunction(() => window.shared.length === 1, null, { timeout: 5000 });
      const text = (await p.page.evaluate(() => window.shared))[0];
      if (text.files.length || !text.text.includes('\nHawks 2 - 1 北京 Owls (in progress, Q1)\nQ1 2-1 | Q2 0-0 | Q3 0-0 | Q4 0-0\n'))
        throw new Error('shared ' + JSON.stringify(text));
      await p.tap('ReportPicture');
      await p.page.waitForFunction(() => window.shared.length === 2, null, { timeout: 5000 });
      const sheet = (await p.page.evaluate(() => window.shared))[1];
      if (sheet.files.length !== 1 || sheet.files[0].name !== 'scoresheet.png' || sheet.files[0].type !== 'image/png' || !(sheet.files[0].size > 10000))
        throw new Error('shared ' + JSON.stringify(sheet));
      await p.page.waitForTimeout(300);
      await p.tap('Sheet');
      await p.page.waitForTimeout(300);
      await p.tap('ReportCsv');
      await p.page.waitForFunction(() => window.shared.length === 3, null, { timeout: 5000 });
      const csv = (await p.page.evaluate(() => window.shared))[2];
      if (csv.files.length !== 1 || csv.files[0].name !== 'matches.csv' || csv.files[0].type !== 'text/csv')
        throw new Error('shared ' + JSON.stringify(csv));
      const rows = await p.page.evaluate(() => new TextDecoder().decode(Module.FS.readFile('/data/matches.csv')).split('\r\n').filter((l) => l));
      if (rows.length !== 5 || !rows[1].includes(',NORMAL,Hawks,北京 Owls,')) throw new Error('matches.csv: ' + JSON.stringify(rows));
      const picture = await p.page.screenshot();
      fs.writeFileSync(path.join(os.tmpdir(), 'netball-web-report.png'), picture);
    }, ctx);
    await ctx.close();
  }],

  ['without file sharing the time-up capture is downloaded', async () => {
    const ctx = await browser.newContext(phone);
    await ctx.addInitScript(() => {
      delete Navigator.prototype.share;
      delete Navigator.prototype.canShare;
    });
    await withPage(async (p) => {
      await p.open();
      if (await p.page.evaluate(() => 'share' in navigator || 'canShare' in navigator)) throw new Error('the page still has navigator.share');
      await startShortQuarter(p);
      await p.page.waitForFunction(() => Module.netballText('Main.txtButtonStart') === 'TIME UP', null, { timeout: 6000 })
        .catch(() => { throw new Error('no time-up'); });
      await p.page.waitForTimeout(600);
      const [download] = await Promise.all([p.page.waitForEvent('download', { timeout: 5000 }), p.tap('ButtonShare')]);
      if (download.suggestedFilename() !== 'ss.png') throw new Error(`downloaded as "${download.suggestedFilename()}"`);
      const bytes = fs.readFileSync(await download.path());
      if (!bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) throw new Error('the download is no PNG');
      if (bytes.length < 10000) throw new Error(`the download is ${bytes.length} bytes`);
      const capture = Buffer.from(await p.page.evaluate(() => Array.from(Module.FS.readFile('/data/ss.png'))));
      if (!bytes.equals(capture)) throw new Error(`the download (${bytes.length} bytes) is not the capture (${capture.length} bytes)`);
      if (!p.log.some((l) => l === '[info] share: no file sharing in this browser; ss.png downloaded')) throw new Error('no word of the download in the console');
    }, ctx);
    await ctx.close();
  }],

  ['an option changed is still there after a reload', () => withPage(async (p) => {
    await p.open();
    await p.waitScene('select');
    await p.tap('ButtonOption');
    await p.waitScene('menu');
    await p.expectText('Menu.txtSound', 'ON');
    await p.tap('SoundSet');
    await p.page.waitForTimeout(400);
    await p.expectText('Menu.txtSound', 'OFF');
    await p.page.waitForTimeout(500);  // the write reaches IndexedDB
    await p.page.reload();
    await p.page.waitForFunction(() => window.netballFirstFrame !== undefined);
    await p.waitScene('select');
    await p.tap('ButtonOption');
    await p.waitScene('menu');
    await p.expectText('Menu.txtSound', 'OFF');
    const prefs = await p.page.evaluate(() => new TextDecoder().decode(Module.FS.readFile('/data/prefs.json')));
    JSON.parse(prefs);
  })],

  ['a tab closed with the clock running comes back with the clock run on', async () => {
    const ctx = await browser.newContext(phone);
    try {
      await withPage(async (p) => {
        await p.open();
        await p.waitScene('select');
        await p.tap('ModeSimple');
        await p.waitScene('main');
        await p.tap('Teams/PointL');
        await p.tap('ButtonStart');
        await p.expectText('Main.txtButtonStart', 'PAUSE');
        await p.page.waitForTimeout(2500);  // stored once a second while it runs, then put in IndexedDB
      }, ctx);
      for (const pg of ctx.pages()) await pg.close();
      const closedAt = Date.now();
      await new Promise((r) => setTimeout(r, 6000));
      await withPage(async (p) => {
        await p.open();
        await p.waitScene('select');
        const line = await p.text('ResumeSimple');
        // The line counts the time away, however long the page took to open again.
        const lm = /^1-0 Q1 (\d+):(\d\d)$/.exec(line);
        const awayThen = (Date.now() - closedAt) / 1000;
        const ranThen = lm ? 900 - (Number(lm[1]) * 60 + Number(lm[2])) : NaN;
        if (!lm || ranThen < awayThen - 2 || ranThen > awayThen + 6)
          throw new Error(`the resume line reads "${line}" after ${awayThen.toFixed(1)} s away`);
        await p.tap('ResumeSimple');
        await p.waitScene('main');
        await p.expectText('Main.txtPointL', '1');
        await p.expectText('Main.txtButtonStart', 'PAUSE');
        await p.tap('ButtonStart');
        await p.expectText('Main.txtButtonStart', 'START');
        const shown = await p.text('Main.txtTime');
        const m = /^(\d+):(\d\d)$/.exec(shown.trim());
        if (!m) throw new Error(`the clock shows "${shown}"`);
        const ran = 900 - (Number(m[1]) * 60 + Number(m[2]));
        const away = (Date.now() - closedAt) / 1000;
        // It ran while the tab was closed: at least the time away, at most that and the time before.
        if (ran < away - 1 || ran > away + 6) throw new Error(`the clock ran ${ran} s, away ${away.toFixed(1)} s`);
        if (!p.log.some((l) => /clock ran on 0:\d\d/.test(l))) throw new Error('no "clock ran on"');
      }, ctx);
    } finally {
      await ctx.close();
    }
  }],

  ['the back gesture leaves the coin toss for the hub', () => withPage(async (p) => {
    await p.open('?platform=android');
    await p.waitScene('select');
    await p.tap('ModeCoinToss');
    await p.waitScene('cointoss');
    const before = p.page.url();
    await p.page.goBack({ waitUntil: 'commit' }).catch(() => {});
    await p.waitScene('select');
    if (p.page.url() !== before) throw new Error(`the back gesture left the page for ${p.page.url()}`);
    // Escape on a keyboard is the back key too.
    await p.tap('ModeCoinToss');
    await p.waitScene('cointoss');
    await p.page.keyboard.press('Escape');
    await p.waitScene('select');
  })],

  ['the back gesture on the splash leaves the page; on the hub it is the app\'s', () => withPage(async (p) => {
    const first = server.url + 'manifest.webmanifest';
    const left = async (what) => {
      if (await p.scene() !== 'signature') throw new Error(`on "${await p.scene()}", not the splash`);
      await p.page.goBack({ waitUntil: 'commit' }).catch(() => {});
      await p.page.waitForURL(first, { timeout: 5000 }).catch(() => {});
      if (p.page.url() !== first) throw new Error(`the back gesture ${what} stayed at ${p.page.url()} (on "${await p.scene()}")`);
    };
    await p.page.goto(first);
    await p.open('?platform=android');
    if (await p.scene() !== 'signature') throw new Error(`starts on "${await p.scene()}", not the splash`);
    await left('on the splash at the start');
    // The hub's back key leads to the splash, in the page; from there the gesture leaves.
    await p.open('?platform=android');
    await p.waitScene('select');
    const app = p.page.url();
    await p.page.goBack({ waitUntil: 'commit' }).catch(() => {});
    await p.waitScene('signature', 3000);
    if (p.page.url() !== app) throw new Error(`the back gesture on the hub left the page for ${p.page.url()}`);
    await left('on the splash after the hub');
  })],

  ['the back gesture on the scoreboard does nothing: the quarter goes on', () => withPage(async (p) => {
    await p.open('?platform=android');
    await p.waitScene('select');
    await p.tap('ModeNormal');
    await p.waitScene('main');
    await p.tap('PointGSL');
    await p.expectText('Main.txtPointGSL', 'GS 1');
    await p.tap('ButtonStart');
    await p.expectText('Main.txtButtonStart', 'PAUSE');
    const app = p.page.url();
    // Twice: the gesture leaves a history entry of the app's behind for the next one.
    for (let i = 0; i < 2; ++i) {
      await p.page.goBack({ waitUntil: 'commit' }).catch(() => {});
      await p.page.waitForTimeout(800);
      if (p.page.url() !== app) throw new Error(`the back gesture left the page for ${p.page.url()}`);
      if (await p.scene() !== 'main') throw new Error(`the back gesture led to "${await p.scene()}"`);
    }
    await p.expectText('Main.txtPointGSL', 'GS 1');
    await p.expectText('Main.txtButtonStart', 'PAUSE');
  })],

  ['an offline reload starts from the service worker', async () => {
    const ctx = await browser.newContext(phone);
    // The cache of an older build, which the new worker must replace.
    await ctx.addInitScript(() => { if (!sessionStorage.seeded) { sessionStorage.seeded = 1; caches.open('netball-0123456789abcdef'); } });
    await withPage(async (p) => {
    await p.open();
    await p.page.evaluate(() => navigator.serviceWorker.ready);
    await p.page.waitForFunction(() => navigator.serviceWorker.controller !== null || caches.keys().then((k) => k.length > 0));
    await p.page.reload();  // now under the worker's control
    await p.page.waitForFunction(() => window.netballFirstFrame !== undefined);
    if (!await p.page.evaluate(() => navigator.serviceWorker.controller !== null)) throw new Error('no service worker in control');
    // Installable as Chrome sees it (manifest, icons, worker).
    const cdp = await ctx.newCDPSession(p.page);
    // (A test browser's context is incognito, which alone keeps Chrome from offering it.)
    const installabilityErrors = (await cdp.send('Page.getInstallabilityErrors')).installabilityErrors
      .filter((e) => e.errorId !== 'in-incognito');
    if (installabilityErrors.length) throw new Error('not installable: ' + JSON.stringify(installabilityErrors));
    const manifest = await cdp.send('Page.getAppManifest');
    if (manifest.errors && manifest.errors.length) throw new Error('manifest: ' + JSON.stringify(manifest.errors));
    await ctx.setOffline(true);
    await p.page.reload();
    await p.page.waitForFunction(() => window.netballFirstFrame !== undefined, null, { timeout: 20000 });
    await p.waitScene('select');
    await p.tap('ModeNormal');
    await p.waitScene('main');
    await ctx.setOffline(false);
    const version = fs.readFileSync(path.join(root, 'build', 'web', 'site', 'sw.js'), 'utf8').match(/netball-([0-9a-f]+)/)[1];
    const names = await p.page.evaluate(() => caches.keys());
    if (JSON.stringify(names) !== JSON.stringify(['netball-' + version])) throw new Error('caches: ' + JSON.stringify(names));
    }, ctx);
    await ctx.close();
  }],

  ['live follow through a real broker: a scorer page, two followers, a late one, forged, replayed and garbage messages, the broker away for 20 s, the clock over 2 minutes', async () => {
    // The run's broker (scripts/run-tests starts it with scripts/live-broker and builds the site
    // with its address in the page's Content-Security-Policy, the one other origin the page may
    // reach); this test stops it and starts it again on the same ports.
    const brokerDir = process.env.NETBALL_LIVE_BROKER_DIR;
    const ws = process.env.NETBALL_LIVE_BROKER_WS;
    if (!brokerDir || !ws) throw new Error('no live broker: run through scripts/run-tests, or start one with scripts/live-broker ' +
      'start DIR, export its NETBALL_LIVE_BROKER_WS and NETBALL_LIVE_BROKER_DIR=DIR, and build the site with them');
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'netball-live-'));
    const broker = (cmd) => execFileSync(path.join(root, 'scripts', 'live-broker'), [cmd, brokerDir], { encoding: 'utf8' });
    const tcpPort = fs.readFileSync(path.join(brokerDir, 'env'), 'utf8').match(/NETBALL_LIVE_BROKER=mqtt:\/\/127\.0\.0\.1:(\d+)/)[1];
    const contexts = [];
    const page = async () => {
      const ctx = await browser.newContext(phone);
      contexts.push(ctx);
      return new Page(await ctx.newPage(), server.url);
    };
    const pub = (topic, payload) => {
      const f = path.join(dir, 'payload');
      fs.writeFileSync(f, payload);
      execFileSync('mosquitto_pub', ['-h', '127.0.0.1', '-p', tcpPort, '-q', '1', '-r', '-t', topic, '-f', f]);
      execFileSync('sleep', ['0.4']);  // a follower keeps only the newest message between two frames
    };
    const retained = (topic) => execFileSync('mosquitto_sub', ['-h', '127.0.0.1', '-p', tcpPort, '-t', topic, '-C', '1', '-W', '3'], { encoding: 'utf8' }).trim();
    // Until every follower shows `want` at `target`: the milliseconds it took.
    const allShow = async (pages, target, want, timeout) => {
      const t0 = Date.now();
      await Promise.all(pages.map((f) => f.page.waitForFunction(([t, w]) => Module.netballText(t) === w, [target, want], { timeout })
        .catch(async () => { throw new Error(`${target} shows "${await f.text(target)}", not "${want}"`); })));
      return Date.now() - t0;
    };
    try {
      const scorer = await page();
      await scorer.open(`?live-broker=${encodeURIComponent(ws)}`);
      await scorer.waitScene('select');
      await scorer.tap('ModeNormal');
      await scorer.waitScene('main');
      if (scorer.log.some((l) => l.includes('mqtt.min.js'))) throw new Error('the MQTT client was loaded before live follow was used');
      await scorer.tap('ButtonLive');
      await scorer.tap('LiveSwitch');
      await scorer.page.waitForFunction(() => performance.getEntriesByType('resource').some((r) => r.name.endsWith('mqtt.min.js')), null, { timeout: 5000 });
      const linkLine = await (async () => {
        for (let i = 0; i < 50; ++i) {
          const l = scorer.log.find((x) => x.includes('live: follow '));
          if (l) return l;
          await scorer.page.waitForTimeout(100);
        }
        throw new Error('no "live: follow" line');
      })();
      const link = linkLine.match(/live: follow (\S+)/)[1];
      if (!link.startsWith(server.url)) throw new Error(`the follow link ${link} is not this site's`);
      const target = link.split('#follow=')[1];
      const topic = 'netball/v1/' + target.split('.')[0];
      await scorer.expectText('LiveWindow/State/Text', 'connected');
      await scorer.tap('LiveClose');

      const followers = [await page(), await page()];
      for (const f of followers) await f.open(`?live-broker=${encodeURIComponent(ws)}#follow=${target}`);
      await allShow(followers, 'Main.txtPointL', '0', 5000);
      const first = retained(topic);  // the 0-0 board, for a replay below
      const tapped = Date.now();
      await scorer.tap('PointGSL');  // the touch, and 150 ms for the page to take it
      await allShow(followers, 'Main.txtPointL', '1', 3000);
      const ms = Date.now() - tapped;
      measured.push(`live: a goal on the scorer's page shown on both followers ${ms} ms after the touch began`);
      await followers[0].page.screenshot({ path: path.join(root, 'build', 'web', 'live-follower-phone.png') });
      if (ms > 1000) throw new Error(`the goal took ${ms} ms to reach the followers (at most 1 s)`);
      for (const f of followers) if (!(await f.text('LiveStatus/Text')).startsWith('LIVE')) throw new Error('no LIVE status');

      // The link carries the key compressed (44 characters); the late follower opens a link of
      // the older form, with the whole point, as an old QR code gives it.
      const [id, key] = target.split('.');
      if (key.length !== 44) throw new Error(`the link's key ${key} is not the compressed point`);
      const oldKey = crypto.ECDH.convertKey(key, 'prime256v1', 'base64url', 'base64url', 'uncompressed');
      const late = await page();
      await late.open(`?live-broker=${encodeURIComponent(ws)}#follow=${id}.${oldKey}`);
      await allShow([late], 'Main.txtPointL', '1', 5000);

      // Someone who knows the topic: a good-looking board signed with another key, the first board
      // again, garbage.
      const genuine = JSON.parse(retained(topic));
      const forged = JSON.parse(genuine.body);
      forged.seq += 1000;
      forged.goalShooter[1] = [40, 0, 0, 0];
      const { privateKey } = crypto.generateKeyPairSync('ec', { namedCurve: 'P-256' });
      const forgedBody = JSON.stringify(forged);
      pub(topic, JSON.stringify({ body: forgedBody, sig: crypto.sign('sha256', Buffer.from(forgedBody), { key: privateKey, dsaEncoding: 'ieee-p1363' }).toString('base64url') }));
      pub(topic, first);
      pub(topic, Buffer.from([0, 0xff, 0x7b, 0x22, 0x62]));
      await scorer.page.waitForTimeout(1000);
      for (const f of [...followers, late]) {
        if (await f.text('Main.txtPointR') !== '0' || await f.text('Main.txtPointL') !== '1') throw new Error('a bad message changed a follower');
        for (const why of ['the signature does not match', 'not newer than the board shown', 'not a signed message'])
          if (!f.log.some((l) => l.includes('a message was ignored (' + why))) throw new Error(`no "${why}" in a follower's log`);
      }

      // The broker away for 20 s: the followers say so and keep the board; the scorer scores meanwhile;
      // both come back by themselves.
      broker('stop');
      await allShow(followers, 'Main.txtPointL', '1', 1000);
      await followers[0].page.waitForFunction(() => Module.netballText('LiveStatus/Text').startsWith('connection lost'), null, { timeout: 15000 });
      await scorer.tap('PointGAL');
      await scorer.page.waitForTimeout(20000 - 1000);
      broker('restart');
      const back = await allShow([...followers, late], 'Main.txtPointL', '2', 15000);
      measured.push(`live: after the broker's 20 s away, the goal scored meanwhile reached the followers ${back} ms after it was back`);

      // The clock: started on the scorer's board, run by the followers from the message alone
      // (heartbeats only, every 30 s); after 2 minutes both turn to the next second within 0.5 s.
      await scorer.tap('ButtonStart');
      await scorer.expectText('Main.txtButtonStart', 'PAUSE');
      await scorer.page.waitForTimeout(120000);
      // The digits alone: the colon blinks every half second.
      const turn = async (p) => {
        const from = (await p.text('Main.txtTime')).replace(/\D/g, '');
        await p.page.waitForFunction((f) => Module.netballText('Main.txtTime').replace(/\D/g, '') !== f, from, { timeout: 3000, polling: 10 });
        return Date.now();
      };
      // Both watched from the same moment, so each reports the instant its second turns.
      const [ts, tf] = await Promise.all([turn(scorer), turn(followers[1])]);
      measured.push(`live: after 2 minutes on heartbeats the follower's clock turned ${tf - ts} ms after the scorer's`);
      if (Math.abs(tf - ts) > 500) throw new Error(`the follower's clock is ${tf - ts} ms off the scorer's after 2 minutes`);
      if (await followers[1].text('Main.txtTime') !== await scorer.text('Main.txtTime') &&
          (await followers[1].text('Main.txtTime')).replace(/\D/g, '') !== (await scorer.text('Main.txtTime')).replace(/\D/g, ''))
        throw new Error(`the follower shows ${await followers[1].text('Main.txtTime')}, the scorer ${await scorer.text('Main.txtTime')}`);
      for (const p of [scorer, ...followers, late]) {
        const errors = p.errors();
        if (errors.length) throw new Error('errors in the console:\n  ' + errors.join('\n  '));
      }
    } finally {
      for (const c of contexts) await c.close();
      // The broker is left running for whatever comes after, as the run started it.
      try { broker('restart'); } catch (e) { /* running already */ }
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }],
  ['a follow link with a damaged id or key says so in place of the board', () => withPage(async (p) => {
    const id = 'AAAAAAAAAAAAAAAAAAAAAA';
    const { publicKey } = crypto.generateKeyPairSync('ec', { namedCurve: 'P-256' });
    const jwk = publicKey.export({ format: 'jwk' });
    const point = Buffer.concat([Buffer.from([4]), Buffer.from(jwk.x, 'base64url'), Buffer.from(jwk.y, 'base64url')]);
    const small = crypto.ECDH.convertKey(point, 'prime256v1', undefined, undefined, 'compressed');
    const edit = (b, f) => { const c = Buffer.from(b); f(c); return c.toString('base64url'); };
    const key = small.toString('base64url');
    const bad = [
      ['an x with no point of the curve', id + '.' + edit(Buffer.alloc(33), (c) => { c[0] = 2; c[32] = 1; })],
      ['prefix 0x04 on a compressed key', id + '.' + edit(small, (c) => { c[0] = 4; })],
      ['a compressed key a byte short', id + '.' + small.subarray(0, 32).toString('base64url')],
      ['an old key off the curve', id + '.' + edit(point, (c) => { c[64] ^= 1; })],
      ['a key of three characters', id + '.abc'],
      ['a character outside base64url', id + '.' + key.slice(0, 40) + '+' + key.slice(41)],
      ['an id a character short', id.slice(1) + '.' + key],
    ];
    for (const [what, target] of bad) {
      await p.page.goto('about:blank');
      await p.page.goto(server.url + '#follow=' + target);
      const shown = await p.page.waitForFunction(() => {
        const el = document.getElementById('loading');
        return el && el.textContent.includes('This follow link is damaged') ? el.textContent : null;
      }, null, { timeout: 15000 }).then((h) => h.jsonValue()).catch(() => null);
      if (!shown) throw new Error(`${what}: the page says "${await p.page.evaluate(() => (document.getElementById('loading') || {}).textContent)}"`);
      if (!p.log.some((l) => l.includes('--follow needs the ID.KEY'))) throw new Error(`${what}: the refusal is not in the log`);
      p.log.length = 0;  // the refusal's error line, expected
    }
    // The same link with the good key, compressed or whole, opens the follower's board.
    const ws = process.env.NETBALL_LIVE_BROKER_WS || 'ws://127.0.0.1:1';
    for (const key of [small.toString('base64url'), point.toString('base64url')]) {
      await p.page.goto('about:blank');
      await p.page.goto(server.url + '?live-broker=' + encodeURIComponent(ws) + '#follow=' + id + '.' + key);
      await p.page.waitForFunction(() => window.Module && Module.netballText && (Module.netballText('LiveStatus/Text') || '').includes('waiting for the scorer'), null, { timeout: 20000 });
    }
  })],
  ['a broker typed in the options on another origin than the site was built for: a goal reaches a follower', async () => {
    // The site is built for the run's broker at ws://127.0.0.1:PORT; the same mosquitto reached as
    // ws://localhost:PORT is another origin, which the page's policy must let through.
    const ws = process.env.NETBALL_LIVE_BROKER_WS;
    if (!ws || !/^ws:\/\/127\.0\.0\.1:\d+$/.test(ws)) throw new Error('no live broker: run through scripts/run-tests, or start one with ' +
      'scripts/live-broker start DIR, export its NETBALL_LIVE_BROKER_WS and build the site with it');
    const other = ws.replace('127.0.0.1', 'localhost');
    const contexts = [];
    const page = async () => {
      const ctx = await browser.newContext(phone);
      contexts.push(ctx);
      return new Page(await ctx.newPage(), server.url);
    };
    try {
      const scorer = await page();
      await scorer.open();
      await scorer.waitScene('select');
      await scorer.tap('ButtonOption');
      await scorer.waitScene('menu');
      await scorer.tap('LiveBroker');
      await scorer.page.waitForSelector('#netball-entry', { timeout: 3000 });
      await scorer.page.keyboard.press('Control+A');
      await scorer.page.keyboard.type(other);
      await scorer.page.keyboard.press('Enter');
      await scorer.expectText('LiveBroker/Label', other);
      if (await scorer.page.evaluate(() => !!Module.netballLocate('BrokerProblem')))
        throw new Error(`the options say "${await scorer.text('BrokerProblem')}" under a broker the page can reach`);
      await scorer.tap('ButtonBack');
      await scorer.waitScene('select');
      await scorer.tap('ModeNormal');
      await scorer.waitScene('main');
      await scorer.tap('ButtonLive');
      await scorer.tap('LiveSwitch');
      await scorer.page.waitForFunction(() => Module.netballText('LiveWindow/State/Text') === 'connected', null, { timeout: 10000 })
        .catch(async () => { throw new Error(`the live window says "${await scorer.text('LiveWindow/State/Text')}", not "connected"`); });
      const line = scorer.log.find((x) => x.includes('live: follow '));
      if (!line) throw new Error('no "live: follow" line');
      if (!scorer.log.some((x) => x.includes('live: connected to ' + other))) throw new Error(`the scorer did not connect to ${other}`);
      const target = line.match(/live: follow (\S+)/)[1].split('#follow=')[1];
      await scorer.tap('LiveClose');
      const follower = await page();
      await follower.open(`?live-broker=${encodeURIComponent(other)}#follow=${target}`);
      await follower.page.waitForFunction(() => Module.netballText('Main.txtPointL') === '0', null, { timeout: 10000 });
      await scorer.tap('PointGSL');
      await follower.page.waitForFunction(() => Module.netballText('Main.txtPointL') === '1', null, { timeout: 3000 })
        .catch(async () => { throw new Error(`the follower shows ${await follower.text('Main.txtPointL')} after the goal`); });
      for (const p of [scorer, follower]) {
        const refused = p.log.filter((l) => /Refused to connect|is refused/.test(l));
        if (refused.length) throw new Error('the page refused the broker:\n  ' + refused.join('\n  '));
        if (p.errors().length) throw new Error('errors in the console:\n  ' + p.errors().join('\n  '));
      }
    } finally {
      for (const c of contexts) await c.close();
    }
  }],
  ['a broker the page cannot reach is refused in the options and said on screen, not tried in silence', async () => {
    // Which addresses the page may open, from an http and an https page under a policy.
    let ours = '';
    await withPage(async (p) => {
      await p.open();
      const policy = ours = await p.page.evaluate(() => document.querySelector('meta[http-equiv="Content-Security-Policy"]').content);
      const cases = [
        // [broker, page, policies, the start of the reason ('' when the page may try)]
        ['wss://broker.club.example/mqtt', 'https://site.example/', [policy], ''],
        ['wss://broker.club.example:8081/', 'http://localhost:8000/', [policy], ''],
        ['ws://localhost:9001/', 'https://site.example/', [policy], ''],
        ['ws://127.0.0.1:9001/', 'https://site.example/', [policy], ''],
        ['ws://192.0.2.7:9001/', 'https://site.example/', [policy], 'an https page reaches ws:// only on this device'],
        ['ws://192.0.2.7:9001/', 'http://192.0.2.7:8000/', [policy], "the page's security policy does not allow this address: use wss://"],
        ['ws://site.example/mqtt', 'http://site.example/', [policy], ''],
        ['wss://broker.club.example/', 'https://site.example/', ["default-src 'self'"], "the page's security policy does not allow this address"],
        ['wss://broker.club.example/', 'https://site.example/', ["default-src 'self'; connect-src 'self' wss://*.club.example"], ''],
        ['wss://broker.club.example:8081/', 'https://site.example/', ["connect-src wss://broker.club.example"], "the page's security policy"],
        ['wss://broker.club.example:8081/', 'https://site.example/', ["connect-src wss://broker.club.example:*"], ''],
        ['wss://broker.club.example/', 'https://site.example/', [policy, "connect-src 'self'"], "the page's security policy"],
        ['wss://site.example/mqtt', 'https://site.example/', ["connect-src 'self'"], ''],
        ['ws://site.example/mqtt', 'https://site.example/', ["connect-src 'self'"], 'an https page reaches ws://'],
      ];
      const wrong = await p.page.evaluate((cases) => cases.map(([uri, pageUrl, policies, want]) => {
        const got = netballBrokerPolicy.refusal(uri, pageUrl, policies);
        return (want ? got.startsWith(want) : got === '') ? null : `${uri} from ${pageUrl} under ${JSON.stringify(policies)}: "${got}"`;
      }).filter(Boolean), cases);
      if (wrong.length) throw new Error('wrong refusals:\n  ' + wrong.join('\n  '));

      // In the options: said under the field before the user leaves, and not kept.
      await p.waitScene('select');
      await p.tap('ButtonOption');
      await p.waitScene('menu');
      const before = await p.text('LiveBroker/Label');
      await p.tap('LiveBroker');
      await p.page.waitForSelector('#netball-entry', { timeout: 3000 });
      await p.page.keyboard.press('Control+A');
      await p.page.keyboard.type('ws://192.0.2.7:9001/mqtt');
      await p.page.keyboard.press('Enter');
      await p.expectText('BrokerProblem', "\u26a0 Not kept: the page's security policy does not allow this address: use wss://");
      await p.expectText('LiveBroker/Label', before);
      const stored = await p.page.evaluate(() => { try { return Module.FS.readFile('/data/prefs.json', { encoding: 'utf8' }); } catch (e) { return ''; } });
      if (stored.includes('192.0.2.7')) throw new Error('a refused broker was stored: ' + stored);
      await p.page.screenshot({ path: path.join(root, 'build', 'web', 'options-broker-refused.png') });
    });

    // Given by the address (the settings' broker likewise): said at the LIVE control's tap.
    await withPage(async (p) => {
      await p.open('?live-broker=' + encodeURIComponent('ws://192.0.2.7:9001/'));
      await p.waitScene('select');
      await p.tap('ModeNormal');
      await p.waitScene('main');
      await p.tap('ButtonLive');
      const notice = await p.page.evaluate(() => Module.netballNotice());
      if (!notice.startsWith("The live broker's address is refused: the page's security policy")) throw new Error(`the notice is "${notice}"`);
    });

    // A host that sends a stricter policy of its own in a header, which the page cannot read: the
    // browser refuses the connection, and the live window and a notice say so; nothing is tried again.
    const ws = process.env.NETBALL_LIVE_BROKER_WS || 'ws://127.0.0.1:1';
    const ctx = await browser.newContext(phone);
    await ctx.route((url) => url.pathname === '/' || url.pathname.endsWith('/index.html'), async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, headers: { ...response.headers(), 'content-security-policy': "connect-src 'self'" } });
    });
    await withPage(async (p) => {
      await p.open('?live-broker=' + encodeURIComponent(ws));
      await p.waitScene('select');
      await p.tap('ModeNormal');
      await p.waitScene('main');
      await p.tap('ButtonLive');
      await p.tap('LiveSwitch');
      await p.page.waitForFunction(() => Module.netballText('LiveWindow/State/Text') === 'the broker is refused here', null, { timeout: 10000 })
        .catch(async () => { throw new Error(`the live window says "${await p.text('LiveWindow/State/Text')}"`); });
      const notice = await p.page.evaluate(() => Module.netballNotice());
      if (notice !== "Live follow cannot connect: the page's security policy does not allow this address") throw new Error(`the notice is "${notice}"`);
      await p.page.screenshot({ path: path.join(root, 'build', 'web', 'live-window-refused.png') });
      const tries = p.log.filter((l) => /Refused to connect/.test(l)).length;
      await p.page.waitForTimeout(4000);
      const later = p.log.filter((l) => /Refused to connect/.test(l)).length;
      if (later !== tries) throw new Error(`the refused broker was tried again (${tries} refusals, then ${later})`);
      if (await p.text('LiveWindow/State/Text') !== 'the broker is refused here') throw new Error('the refusal did not stay');
      // A follower's page on such a host says it in its status line.
      await p.page.goto('about:blank');
      await p.open('?live-broker=' + encodeURIComponent(ws) + '#follow=AAAAAAAAAAAAAAAAAAAAAA.' +
        crypto.ECDH.convertKey(crypto.createECDH('prime256v1').generateKeys(), 'prime256v1', undefined, 'base64url', 'compressed'));
      await p.page.waitForFunction(() => Module.netballText('LiveStatus/Text') === 'cannot reach the broker', null, { timeout: 10000 })
        .catch(async () => { throw new Error(`the follower says "${await p.text('LiveStatus/Text')}"`); });
      await p.page.screenshot({ path: path.join(root, 'build', 'web', 'follower-refused.png') });
    }, ctx);
    await ctx.close();
    if (!/connect-src [^;]*\bwss:/.test(ours)) throw new Error(`the page's policy ${ours} does not let wss:// through`);
  }],
  ['the crypto helpers give the same bytes on libcrypto and on mbed TLS', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'netball-crypto-'));
    try {
      const prefix = execFileSync(path.join(root, 'scripts', 'web-deps'), { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
        .trim().split('\n').pop();
      const src = (f) => path.join(root, 'src', 'platform', f);
      const vectors = path.join(root, 'tests', 'web', 'crypto_vectors.cpp');
      execFileSync('g++', ['-std=c++20', '-O1', '-I' + path.join(root, 'src'), vectors, src('io/crypto.cpp'), src('backends/sdl/crypto_openssl.cpp'), src('base/log.cpp'),
        '-lcrypto', '-o', path.join(dir, 'native')]);
      execFileSync('em++', ['-std=c++20', '-O1', '-fwasm-exceptions', '-I' + path.join(root, 'src'), '-I' + path.join(prefix, 'include'),
        vectors, src('io/crypto.cpp'), src('backends/web/crypto.cpp'), src('base/log.cpp'), path.join(prefix, 'lib', 'libmbedcrypto.a'), '-o', path.join(dir, 'web.js')],
      { env: { ...process.env, NODE_PATH: process.env.NODE_PATH || '/usr/share/nodejs', EM_FROZEN_CACHE: '1' } });
      const a = execFileSync(path.join(dir, 'native'), { encoding: 'utf8' });
      const b = execFileSync(process.execPath, ['--no-experimental-fetch', path.join(dir, 'web.js')], { encoding: 'utf8' });
      if (!a.includes('pbkdf2 0c60c80f961f0e71f3a9b524af6012062fe037a6\n')) throw new Error('libcrypto misses the RFC 6070 vector');
      if (a !== b) {
        const la = a.split('\n'), lb = b.split('\n');
        const i = la.findIndex((l, k) => l !== lb[k]);
        throw new Error(`line ${i + 1} differs:\n  libcrypto: ${la[i]}\n  mbed TLS:  ${lb[i]}`);
      }
      measured.push(`crypto: ${a.trim().split('\n').length} results byte-identical on both libraries`);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }],

  // --- links, storage, tabs and updates

  ['a link takes a test script of this site only, and says what it does not take', () => withPage(async (p) => {
    const other = server.url.replace('localhost', '127.0.0.1');  // the same server, another origin
    const refused = [
      ['?script=' + encodeURIComponent(other + 'extra/hub.txt'), 'from another site'],
      ['?script=' + encodeURIComponent('data:text/plain,tap ButtonOption'), 'not a page of this site'],
      ['?script=' + encodeURIComponent('javascript:alert(1)'), 'not a page of this site'],
      ['?script=/extra/no-such-script.txt', 'could not be read (HTTP 404)'],
      ['?script=/extra/hub.txt&screen=99999x99999', 'screen size "99999x99999" is not one the app can show'],
      ['?script=/extra/hub.txt&fixed-dt=0', 'frame time "0" is not from 0.001 to 1 seconds'],
      ['?script=/extra/hub.txt&scene=nowhere', 'first screen "nowhere" is not one of the app\'s'],
      ['?platform=ios', 'platform "ios" is not one the app knows'],
    ];
    for (const [query, says] of refused) {
      p.log.length = 0;
      await p.page.goto(server.url + query);
      const shown = await p.page.waitForFunction((s) => {
        const el = document.getElementById('loading');
        return el && el.textContent.includes(s) ? el.textContent : null;
      }, says, { timeout: 10000 }).then((h) => h.jsonValue()).catch(async () => null);
      if (!shown) throw new Error(`${query}: the page says "${await p.page.evaluate(() => (document.getElementById('loading') || {}).textContent)}", not "${says}"`);
      await p.page.waitForTimeout(300);
      if (await p.page.evaluate(() => !!(window.Module && Module.calledRun))) throw new Error(`${query}: the app started`);
      if (p.log.some((l) => l.startsWith('script: passed'))) throw new Error(`${query}: the script ran`);
    }
    p.log.length = 0;  // the refusals above are errors on purpose

    // Test parameters without a script are left out: the real app, saving, in the phone's size.
    await p.open('?scene=demo&fixed-dt=0.1&screen=100x100');
    if (await p.scene() !== 'signature') throw new Error(`?scene=demo without a script opened "${await p.scene()}"`);
    const [w, h, testRun] = await p.page.evaluate(() => [document.getElementById('screen').width,
      document.getElementById('screen').height, !document.getElementById('testrun').hidden]);
    if (w !== W || h !== H) throw new Error(`?screen=100x100 without a script made the canvas ${w}x${h}`);
    if (testRun) throw new Error('TEST RUN shows without a script');
    if (!p.log.some((l) => l.includes('fixed-dt, screen, scene taken only with a test script'))) throw new Error('no word of what was left out');
    // The frame time too: the splash takes its two seconds of real time, not a third of them.
    const t0 = Date.now();
    await p.waitScene('select');
    if (Date.now() - t0 < 1200) throw new Error(`the splash left after ${Date.now() - t0} ms: the frame time was taken`);

    // The page's policy keeps it from reaching another site, the script of another site too.
    const reach = await p.page.evaluate((u) => fetch(u + 'extra/hub.txt', { mode: 'no-cors' }).then(() => 'reached', () => 'blocked'), other);
    if (reach !== 'blocked') throw new Error('the page reached another origin');

    // The site's own script runs, and says TEST RUN on the page while it does.
    p.log.length = 0;
    await p.page.goto(`${server.url}?scene=signature&fixed-dt=0.0333&script=/extra/hub.txt`);
    await p.page.waitForFunction(() => window.netballFirstFrame !== undefined, null, { timeout: 30000 });
    const badge = await p.page.locator('#testrun');
    if (!await badge.isVisible() || await badge.textContent() !== 'TEST RUN') throw new Error('no TEST RUN on the page');
    await p.page.waitForFunction(() => Module.netballScene() === 'select', null, { timeout: 10000 });
    await p.page.waitForTimeout(2000);
    const ended = p.log.filter((l) => l.startsWith('script')).pop();
    if (ended !== 'script: passed') throw new Error(`the site's own script ended with "${ended}"`);
    if (!await badge.isVisible()) throw new Error('TEST RUN went while the test run goes on');
  })],

  ['the installed app\'s shortcuts open their scoring mode', () => withPage(async (p) => {
    for (const [mode, button] of [['normal', 'PointGSL'], ['simple', 'Teams/PointL'], ['fast5', 'PointF53L']]) {
      await p.open('?mode=' + mode);
      await p.waitScene('main');
      await p.tap(button);
      await p.expectText('Main.txtPointL', mode === 'fast5' ? '3' : '1');
    }
    const manifest = JSON.parse(fs.readFileSync(path.join(root, 'build', 'web', 'site', 'manifest.webmanifest'), 'utf8'));
    const urls = manifest.shortcuts.map((s) => s.url).sort();
    if (JSON.stringify(urls) !== JSON.stringify(['./?mode=fast5', './?mode=normal', './?mode=simple'])) throw new Error('shortcuts ' + urls);
    for (const f of ['icon-192.png', 'icon-512.png']) {
      const b = fs.readFileSync(path.join(root, 'build', 'web', 'site', f));
      if (b[24] > 8) throw new Error(`${f} is ${b[24]}-bit`);
    }
  })],

  ['two tabs: one is the app, the other waits and takes over with what the first saved', async () => {
    const ctx = await browser.newContext(phone);
    const a = new Page(await ctx.newPage(), server.url);
    const b = new Page(await ctx.newPage(), server.url);
    try {
      await a.open();
      await a.waitScene('select');
      await a.tap('ModeNormal');
      await a.waitScene('main');
      for (let i = 0; i < 3; ++i) await a.tap('PointGSL');
      await a.expectText('Main.txtPointL', '3');
      await a.page.waitForTimeout(500);
      // The second tab does not start: it says where the app is.
      await b.page.goto(server.url);
      const waiting = await b.page.waitForFunction(() => {
        const el = document.getElementById('elsewhere');
        return el && !el.hidden ? document.getElementById('elsewhere-text').textContent : null;
      }, null, { timeout: 8000 }).then((h) => h.jsonValue()).catch(() => null);
      if (waiting !== 'The scoreboard is open in another tab') throw new Error(`the second tab says "${waiting}"`);
      if (await b.page.evaluate(() => !!Module.calledRun)) throw new Error('the second tab started the app');
      // Use it here: the first tab saves, stops and says so; the second starts with its match.
      await b.page.locator('#elsewhere-use').tap();
      await b.page.waitForFunction(() => window.netballFirstFrame !== undefined, null, { timeout: 20000 });
      const said = await a.page.waitForFunction(() => {
        const el = document.getElementById('elsewhere');
        return el && !el.hidden ? document.getElementById('elsewhere-text').textContent : null;
      }, null, { timeout: 5000 }).then((h) => h.jsonValue()).catch(() => null);
      if (!said || !said.includes('This tab has stopped saving')) throw new Error(`the first tab says "${said}"`);
      await b.waitScene('select');
      await b.tap('ModeNormal');
      await b.waitScene('main');
      await b.page.waitForFunction(() => Module.netballText('Main.txtUndo').includes('3-0'), null, { timeout: 5000 })
        .catch(async () => { throw new Error(`the second tab's UNDO says "${await b.text('Main.txtUndo')}", not the first tab's 3-0`); });
      // What the first tab's app writes from now on stays in that tab.
      await a.page.evaluate(() => {
        Module.FS.writeFile('/data/after-hand-over.tmp', 'x');
        Module.FS.rename('/data/after-hand-over.tmp', '/data/after-hand-over.json');
      });
      await a.page.waitForTimeout(800);
      const keys = await b.page.evaluate(() => new Promise((resolve, reject) => {
        const r = indexedDB.open('/data');
        r.onsuccess = () => {
          const q = r.result.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
          q.onsuccess = () => { resolve(q.result); r.result.close(); };
          q.onerror = () => reject(q.error);
        };
        r.onerror = () => reject(r.error);
      }));
      if (keys.includes('/data/after-hand-over.json')) throw new Error('the first tab still saves: ' + JSON.stringify(keys));
      if (!keys.some((k) => /^\/data\/matches\/m-\d{13}-[\w-]{22}\.json$/.test(k))) throw new Error('no match saved: ' + JSON.stringify(keys));
      for (const page of [a, b]) {
        const errors = page.errors();
        if (errors.length) throw new Error('errors in the console:\n  ' + errors.join('\n  '));
      }
    } catch (e) {
      e.message += '\n  first tab:\n    ' + a.log.slice(-8).join('\n    ') + '\n  second tab:\n    ' + b.log.slice(-8).join('\n    ');
      throw e;
    } finally {
      await ctx.close();
    }
  }],

  ['a tab waiting for the app starts by itself when the other tab closes', async () => {
    const ctx = await browser.newContext(phone);
    try {
      const a = new Page(await ctx.newPage(), server.url);
      await a.open();
      const b = new Page(await ctx.newPage(), server.url);
      await b.page.goto(server.url);
      await b.page.waitForFunction(() => !document.getElementById('elsewhere').hidden, null, { timeout: 8000 })
        .catch(() => { throw new Error('the second tab does not wait'); });
      await a.page.close();
      await b.page.waitForFunction(() => window.netballFirstFrame !== undefined, null, { timeout: 15000 })
        .catch(() => { throw new Error('the waiting tab did not start when the other closed'); });
      if (await b.page.evaluate(() => !document.getElementById('elsewhere').hidden)) throw new Error('it still says the app is elsewhere');
      await b.waitScene('select');
      if (b.errors().length) throw new Error('errors in the console:\n  ' + b.errors().join('\n  '));
    } finally {
      await ctx.close();
    }
  }],

  ...[
    // name, init script (before the page), seed (on the site's origin before the app's first
    // visit), the notice while it fails, whether saving comes back (sessionStorage.storageMended)
    ['a full quota aborts every save', () => {
      const transaction = IDBDatabase.prototype.transaction;
      IDBDatabase.prototype.transaction = function (names, mode) {
        const tx = transaction.apply(this, arguments);
        if (mode === 'readwrite' && !sessionStorage.getItem('storageMended')) {
          Object.defineProperty(tx, 'error', { get: () => new DOMException('The quota has been exceeded.', 'QuotaExceededError') });
          queueMicrotask(() => tx.abort());
        }
        return tx;
      };
    }, null, 'full', true],
    ['storage refused (SecurityError)', () => {
      IDBFactory.prototype.open = function () { throw new DOMException('The operation is insecure.', 'SecurityError'); };
    }, null, 'blocked', false],
    ['no IndexedDB at all', () => {
      Object.defineProperty(window, 'indexedDB', { get: () => undefined, configurable: true });
    }, null, 'blocked', false],
    ['an open that never answers', () => {
      IDBFactory.prototype.open = function () { return {}; };
    }, null, 'blocked', false],
    ['a stored record with a wrong field type', null, async (page) => {
      await page.evaluate(() => new Promise((resolve, reject) => {
        const r = indexedDB.open('/data', 21);
        r.onupgradeneeded = () => r.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp', { unique: false });
        r.onsuccess = () => {
          const tx = r.result.transaction('FILE_DATA', 'readwrite');
          const store = tx.objectStore('FILE_DATA');
          store.put({ timestamp: 'yesterday', mode: 33206, contents: new TextEncoder().encode('{"optSE": 0}') }, '/data/prefs.json');
          store.put({ timestamp: new Date(), mode: 33206, contents: 'not bytes' }, '/data/match.json');
          tx.oncomplete = () => { r.result.close(); resolve(); };
          tx.onerror = () => reject(tx.error);
        };
        r.onerror = () => reject(r.error);
      }));
    }, null, true],
  ].map(([what, init, seed, notice, mends]) => [`storage: ${what}: the app runs on, says so and saves when it can`, async () => {
    const ctx = await browser.newContext(phone);
    if (init) await ctx.addInitScript(init);
    const want = notice ? `Not saving: the browser's storage is ${notice}` : '';
    await withPage(async (p) => {
      if (seed) {
        await p.page.goto(server.url + 'manifest.webmanifest');
        await seed(p.page);
      }
      await p.open();
      await p.waitScene('select');
      const loading = await p.page.evaluate(() => (document.getElementById('loading') || { textContent: '' }).textContent);
      if (loading) throw new Error(`the page still says "${loading}"`);
      const noticeIs = async (w, when) => {
        await p.page.waitForFunction((x) => Module.netballNotice() === x, w, { timeout: 5000 })
          .catch(async () => { throw new Error(`${when} the notice is "${await p.page.evaluate(() => Module.netballNotice())}", not "${w}"`); });
      };
      // Storage that cannot be opened is said at once; a save that fails, once one is tried.
      if (notice === 'blocked') await noticeIs(want, 'at the start');
      // A change of the options: in a stored record with a wrong type the sound was already off.
      await p.tap('ButtonOption');
      await p.waitScene('menu');
      const before = await p.text('Menu.txtSound');
      if (seed && before !== 'OFF') throw new Error(`the well-formed file of the seeded records was not read (sound ${before})`);
      await p.tap('SoundSet');
      await p.expectText('Menu.txtSound', before === 'ON' ? 'OFF' : 'ON');
      await noticeIs(want, 'after a change');
      await p.page.waitForTimeout(1500);
      await noticeIs(want, 'a while after a change');
      if (!mends) return;
      // Storage back: the change is saved by a later try, the notice goes, a reload keeps it.
      await p.page.evaluate(() => sessionStorage.setItem('storageMended', '1'));
      await p.page.waitForFunction(() => Module.netballNotice() === '', null, { timeout: 8000 })
        .catch(() => { throw new Error('the notice stays after storage came back'); });
      await p.page.reload();
      await p.page.waitForFunction(() => window.netballFirstFrame !== undefined);
      await p.waitScene('select');
      await p.tap('ButtonOption');
      await p.waitScene('menu');
      await p.expectText('Menu.txtSound', before === 'ON' ? 'OFF' : 'ON');
      // Later changes are saved too (the failed save did not stop them).
      await p.tap('SoundSet');
      await p.page.waitForTimeout(700);
      await p.page.reload();
      await p.page.waitForFunction(() => window.netballFirstFrame !== undefined);
      await p.waitScene('select');
      await p.tap('ButtonOption');
      await p.waitScene('menu');
      await p.expectText('Menu.txtSound', before);
    }, ctx);
    await ctx.close();
  }]),

  ['a new build behind a host caching for 600 s arrives whole and is offered on the hub', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'netball-update-'));
    const site = path.join(dir, 'site');
    fs.cpSync(path.join(root, 'build', 'web', 'site'), site, { recursive: true });
    const caching = await startServer(['--site', site, '--max-age', '600']);
    const ctx = await browser.newContext(phone);
    try {
      await withPage(async (p) => {
        await p.open();
        await p.page.evaluate(() => navigator.serviceWorker.ready);
        await p.page.reload();
        await p.page.waitForFunction(() => window.netballFirstFrame !== undefined);
        if (!await p.page.evaluate(() => navigator.serviceWorker.controller !== null)) throw new Error('no service worker in control');
        // The browser's HTTP cache now holds this build's files, fresh for 600 s.
        const stamp = () => execFileSync('python3', [path.join(root, 'scripts', 'web', 'stamp-site'), site,
          path.join(root, 'src', 'platform', 'backends', 'web')], { encoding: 'utf8' }).trim();
        const oldJs = fs.readFileSync(path.join(site, 'netball-scoreboard.js'));
        const newJs = Buffer.concat([oldJs, Buffer.from('\n// build two\n')]);
        fs.writeFileSync(path.join(site, 'index.html'), fs.readFileSync(path.join(site, 'index.html'), 'utf8')
          .replace('</body>', '<!-- build two -->\n</body>'));
        // First a host that serves files of two builds: the new list, the old JavaScript.
        fs.writeFileSync(path.join(site, 'netball-scoreboard.js'), newJs);
        const version = stamp();
        fs.writeFileSync(path.join(site, 'netball-scoreboard.js'), oldJs);
        await p.page.reload();
        await p.page.waitForFunction(() => window.netballFirstFrame !== undefined);
        await p.waitScene('select');
        await p.page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()).catch(() => {}));
        await p.page.waitForTimeout(2500);
        if (await p.page.evaluate(() => Module.netballLocate('UpdateReady'))) throw new Error('an update of mixed files was offered');
        if (await p.page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => !!r.waiting))) throw new Error('a worker of mixed files waits');
        // The whole new build: taken past the HTTP cache, offered on the hub.
        fs.writeFileSync(path.join(site, 'netball-scoreboard.js'), newJs);
        await p.page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
        await p.page.waitForFunction(() => Module.netballLocate('UpdateReady') !== null, null, { timeout: 15000 })
          .catch(() => { throw new Error('no "Update ready" on the hub'); });
        await p.expectText('UpdateReady', 'Update ready: tap to restart');
        // Never on a running board.
        await p.tap('ModeNormal');
        await p.waitScene('main');
        if (await p.page.evaluate(() => Module.netballLocate('UpdateReady'))) throw new Error('the update line shows on the board');
        await p.tap('ButtonMenu');
        await p.waitScene('select');
        await Promise.all([p.page.waitForEvent('load', { timeout: 15000 }), p.tap('UpdateReady')]);
        await p.page.waitForFunction(() => window.netballFirstFrame !== undefined, null, { timeout: 20000 });
        const html = await p.page.evaluate(() => document.documentElement.outerHTML);
        if (!html.includes('build two')) throw new Error('the restarted page is the old build\'s');
        const names = await p.page.evaluate(() => caches.keys());
        if (JSON.stringify(names) !== JSON.stringify(['netball-' + version])) throw new Error('caches: ' + JSON.stringify(names));
        const kept = await p.page.evaluate(async (v) => (await (await caches.open('netball-' + v)).match('netball-scoreboard.js')).text(), version);
        if (!kept.endsWith('// build two\n')) throw new Error('the new cache holds the old JavaScript');
        await p.waitScene('select');
        if (await p.page.evaluate(() => Module.netballLocate('UpdateReady'))) throw new Error('"Update ready" after the restart');
      }, ctx, caching.url);
    } finally {
      await ctx.close();
      caching.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }],

  ['a first visit and a first follow each stay within the first-load budget (1.5 MB sent)', async () => {
    // Everything the server sends, the service worker's own fetches included, from a host that
    // sends Cache-Control: max-age=600 as most static hosts do (a first visit then takes each
    // file once); bodies as sent, gzip where the browser asks for it. NETBALL_WEB_SITE: another
    // built site than build/web/site.
    const kBudget = 1.5e6;
    const child = spawn(process.execPath, [path.join(root, 'scripts', 'serve-web'), '0', '--log-sent', '--max-age', '600',
      ...(process.env.NETBALL_WEB_SITE ? ['--site', process.env.NETBALL_WEB_SITE] : [])],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    const sent = [];
    const url = await new Promise((resolve, reject) => {
      let head = '', rest = '';
      child.stdout.on('data', (d) => {
        head += d;
        const m = head.match(/http:\/\/localhost:\d+\//);
        if (m) resolve(m[0]);
        rest += d;
        const lines = rest.split('\n');
        rest = lines.pop();
        for (const l of lines) { const x = /^sent (\S+) (\d+)$/.exec(l); if (x) sent.push([x[1], parseInt(x[2], 10)]); }
      });
      child.on('exit', (code) => reject(new Error(`serve-web exited with ${code}`)));
    });
    const visit = async (query, ready) => {
      sent.length = 0;
      const ctx = await browser.newContext(phone);
      try {
        await withPage(async (p) => {
          await p.open(query);
          await ready(p);
          await p.page.evaluate(() => navigator.serviceWorker.ready);
          await p.page.waitForTimeout(1500);  // the worker's copies of what the page did not fetch
        }, ctx, url);
      } finally {
        await ctx.close();
      }
      const total = sent.reduce((a, [, n]) => a + n, 0);
      const top = [...sent].sort((a, b) => b[1] - a[1]).slice(0, 4).map(([f, n]) => `${f} ${(n / 1e3).toFixed(1)} kB`).join(', ');
      return { total, files: sent.map(([f]) => f), line: `${(total / 1e6).toFixed(3)} MB in ${sent.length} responses (${top})` };
    };
    try {
      const first = await visit('', (p) => p.waitScene('select'));
      measured.push('first visit: ' + first.line);
      if (!first.files.some((f) => f.endsWith('.wasm')) || !first.files.some((f) => f.endsWith('.data'))) throw new Error('not counted: ' + first.line);
      if (first.files.some((f) => f.includes('mqtt'))) throw new Error('a first visit fetched the MQTT client: ' + first.line);
      if (first.total > kBudget) throw new Error(`a first visit sent ${first.line}: over the 1.5 MB budget`);

      // A follow link opened on a phone that has never been here: the app, then the MQTT client.
      const ws = process.env.NETBALL_LIVE_BROKER_WS;
      if (!ws) throw new Error('no live broker for the first follow: run through scripts/run-tests, or export the NETBALL_LIVE_BROKER_WS ' +
        'of scripts/live-broker start DIR and build the site with it');
      const key = crypto.generateKeyPairSync('ec', { namedCurve: 'P-256' }).publicKey.export({ format: 'jwk' });
      const target = crypto.randomBytes(16).toString('base64url') + '.' +
        Buffer.concat([Buffer.from([4]), Buffer.from(key.x, 'base64url'), Buffer.from(key.y, 'base64url')]).toString('base64url');
      const follow = await visit(`?live-broker=${encodeURIComponent(ws)}#follow=${target}`, async (p) => {
        await p.waitScene('main');
        await p.expectText('LiveStatus/Text', 'waiting for the scorer');
      });
      measured.push('first follow: ' + follow.line);
      if (!follow.files.some((f) => f.includes('mqtt.min.js'))) throw new Error('the follow did not fetch the MQTT client: ' + follow.line);
      if (follow.total > kBudget) throw new Error(`a first follow sent ${follow.line}: over the 1.5 MB budget`);
    } finally {
      child.kill();
    }
  }],

  ['the first load shows the bytes of the wasm and data as they arrive', async () => {
    const ctx = await browser.newContext(phone);
    await withPage(async (p) => {
      const cdp = await ctx.newCDPSession(p.page);
      await cdp.send('Network.enable');
      // A slow connection: about 4 Mbit/s.
      await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 40, downloadThroughput: 500000, uploadThroughput: 500000 });
      await p.page.addInitScript(() => {
        window.progressSeen = [];
        const look = () => {
          const el = document.getElementById('loading-text');
          if (el && window.progressSeen[window.progressSeen.length - 1] !== el.textContent) window.progressSeen.push(el.textContent);
          if (window.netballFirstFrame === undefined) setTimeout(look, 50);
        };
        document.addEventListener('DOMContentLoaded', look);
      });
      await p.page.goto(server.url);
      await p.page.waitForFunction(() => window.netballFirstFrame !== undefined, null, { timeout: 60000 });
      const seen = await p.page.evaluate(() => window.progressSeen);
      const figures = seen.map((t) => /Loading… ([\d.]+) of ([\d.]+) MB/.exec(t)).filter(Boolean).map((m) => [+m[1], +m[2]]);
      if (figures.length < 4) throw new Error('progress shown: ' + JSON.stringify(seen));
      for (let i = 1; i < figures.length; ++i) if (figures[i][0] < figures[i - 1][0]) throw new Error('progress went back: ' + JSON.stringify(seen));
      const total = figures[figures.length - 1][1];
      if (!(total > 2 && total < 5)) throw new Error(`the total is ${total} MB`);
      measured.push(`first load at 4 Mbit/s: ${figures.length} progress steps, ${seen[0]} ... ${seen[seen.length - 1]}`);
    }, ctx);
    await ctx.close();
  }],

  ...scenarios.map((file) => [`script ${file} natively and in the page, same pictures`, () => withPage(async (p) => {
    const full = path.join(scriptsDir, file);
    const text = fs.readFileSync(full, 'utf8');
    const scene = (text.match(/^# scene: (\w+)/m) || [])[1] || 'signature';
    const comparePictures = !/^# pictures: not compared/m.test(text);
    const shots = runNative(full, scene);
    await p.page.goto(`${server.url}?scene=${scene}&fixed-dt=0.0333&screen=${W}x${H}&script=/extra/${file}`);
    await p.page.waitForFunction(() => window.netballFirstFrame !== undefined, null, { timeout: 60000 });
    const ended = p.log.filter((l) => l.startsWith('script')).pop();
    if (ended !== 'script: passed') throw new Error(`the page's script ended with "${ended}"`);
    // What the canvas shows after the script (through the page's own present) is the last
    // picture too, where the script ends with it.
    const last = text.trim().match(/\nshot (\S+)$/);
    if (last && shots[last[1]]) {
      const canvas = await p.page.screenshot({ type: 'png' });
      const r = await compare(p.page, shots[last[1]], canvas);
      if (r.size) throw new Error(`the canvas: sizes differ, ${r.size}`);
      measured.push(`${last[1]} on the canvas: ${(r.share * 100).toFixed(3)} % of pixels differ by more than ${kLevel} (largest ${r.max})` +
        (comparePictures ? '' : ', not compared'));
      if (comparePictures && r.share > kShare) throw new Error(`the canvas: ${(r.share * 100).toFixed(2)} % of the pixels differ from ${last[1]}`);
    }
    for (const [name, bytes] of Object.entries(shots)) {
      const web = await p.page.evaluate((n) => Array.from(Module.FS.readFile('/' + n)), name);
      const r = await compare(p.page, bytes, web);
      if (r.size) throw new Error(`${name}: sizes differ, ${r.size}`);
      if (process.env.NETBALL_WEB_SHOTS) {
        fs.writeFileSync(path.join(process.env.NETBALL_WEB_SHOTS, 'native-' + name), bytes);
        fs.writeFileSync(path.join(process.env.NETBALL_WEB_SHOTS, 'web-' + name), Buffer.from(web));
      }
      measured.push(`${name}: ${(r.share * 100).toFixed(3)} % of pixels differ by more than ${kLevel} (largest ${r.max})` +
        (comparePictures ? '' : ', not compared'));
      if (comparePictures && r.share > kShare) throw new Error(`${name}: ${(r.share * 100).toFixed(2)} % of the pixels differ (at most ${kShare * 100} %)`);
    }
  })]),
];

const only = process.argv.slice(2);
server = await startServer();
// Audio as phones have it: silent until the page is touched.
browser = await chromium.launch({ executablePath: chromiumPath,
  args: ['--no-sandbox', '--autoplay-policy=document-user-activation-required'] });
let failed = 0;
for (const [name, fn] of tests) {
  if (only.length && !only.some((o) => name.includes(o))) continue;
  const t0 = Date.now();
  try {
    await fn();
    console.log(`ok    ${name} (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
  } catch (e) {
    ++failed;
    console.log(`FAIL  ${name}\n  ${e.message}`);
  }
}
for (const m of measured) console.log('  ' + m);
await browser.close();
server.stop();
console.log(failed ? `browser tests: ${failed} failed` : 'browser tests: all passed');
process.exit(failed ? 1 : 0);
