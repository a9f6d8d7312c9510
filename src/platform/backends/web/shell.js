// The page's side of the browser backend (linked after links.js, storage.js, updates.js and
// progress.js): the canvas in device pixels, the command line from the checked address, the data
// directory, pointer events, the back gesture, and the browser's services.
//
// Address parameters: see links.js (script=URL of this site, with fixed-dt=S, screen=WxH and
// scene=NAME; platform=android|desktop; mode=normal|simple|fast5).
// live-broker=URL: live follow's broker instead of the settings' one (one the page cannot reach,
// see broker_policy.js, is said on screen instead of tried). The
// fragment #follow=ID.KEY opens the read-only board of that match (a follow link).

var netballParams = new URLSearchParams(location.search);
var netballCanvas = document.getElementById('screen');
var netballDataDir = '/data';

Module.print = function (line) { console.log(line); };
var netballFollowing = /^#follow=/.test(location.hash);
Module.printErr = function (line) {
  if (line.startsWith('netball-scoreboard: ')) {
    // The app refused what the page passed it (on the web only a link passes anything): said in
    // place of "Loading…", as the page's own refusals are.
    console.error('[error] page: ' + line);
    netballProgress.fail(netballFollowing && line.includes('--follow needs the ID.KEY')
      ? 'This follow link is damaged: its match id or key is not right. Open it again from the scorer\'s QR code or link.'
      : line.slice('netball-scoreboard: '.length));
  } else if (line.startsWith('[error]')) console.error(line);
  else if (line.startsWith('[warning]')) console.warn(line);
  else console.log(line);
};

(function () {
  var links = netballLinks;
  var dpr = window.devicePixelRatio || 1;
  var W, H;
  if (links.screen) {
    W = links.screen[0];
    H = links.screen[1];
  } else {
    // The phone held upright, in device pixels, whichever way it is held now.
    var vw = document.documentElement.clientWidth || window.innerWidth;
    var vh = document.documentElement.clientHeight || window.innerHeight;
    W = Math.round(Math.min(vw, vh) * dpr);
    H = Math.round(Math.max(vw, vh) * dpr);
  }
  netballCanvas.width = W;
  netballCanvas.height = H;
  var ctx = netballCanvas.getContext('2d', { alpha: false });

  // CSS scales the canvas to fit the page (rotation and resizing refit it).
  function fit() {
    var vw = document.documentElement.clientWidth || window.innerWidth;
    var vh = document.documentElement.clientHeight || window.innerHeight;
    var k = Math.min(vw / W, vh / H);
    netballCanvas.style.width = W * k + 'px';
    netballCanvas.style.height = H * k + 'px';
  }
  fit();
  window.addEventListener('resize', fit);
  window.addEventListener('orientationchange', fit);

  var args = ['--screen', W + 'x' + H].concat(links.args);
  var script = links.script;
  // A test run starts from empty data, as the desktop's test runs do, and keeps nothing.
  if (script) netballDataDir = '/tmp/script-data';
  args.push('--data-dir', netballDataDir);
  if (script) args.push('--script', '/tmp/script.txt');
  var broker = netballParams.get('live-broker');
  if (broker) args.push('--live-broker', broker);
  // The follow link names this page; a follower's page is opened with the match in the fragment.
  args.push('--live-site', location.origin + location.pathname);
  // Any follow link goes to the app, which checks its id and key and refuses a damaged one.
  var follow = (location.hash.match(/^#follow=(.+)$/) || [])[1];
  if (follow) args.push('--follow', follow);
  Module.arguments = args;
  if (script) {
    // Said on the page for as long as it runs: nothing of a test run is kept.
    var badge = document.getElementById('testrun');
    if (badge) badge.hidden = false;
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    if (links.error) {
      // A link the page does not take: said in place of "Loading…", and the app does not start.
      addRunDependency('netball-refused');
      netballProgress.fail(links.error);
      return;
    }
    if (script) {
      addRunDependency('netball-script');
      fetch(script, { credentials: 'same-origin' }).then(function (r) {
        if (!r.ok) throw new Error('HTTP ' + r.status);
        return r.text();
      }).then(function (text) {
        FS.writeFile('/tmp/script.txt', text);
        removeRunDependency('netball-script');
      }).catch(function (e) {
        console.error('[error] page: cannot read the test script ' + script + ': ' + e.message);
        console.log('script: cannot read ' + script);
        netballProgress.fail('The test script ' + script.slice(0, 120) + ' could not be read (' + e.message + ').');
      });
      return;
    }
    FS.mkdir(netballDataDir);
    addRunDependency('netball-data');
    netballStorage.start(netballDataDir, function () { removeRunDependency('netball-data'); });
  });

  // --- pointer events: the first finger (or the mouse) is the app's one touch
  var active = null;
  function at(e) {
    var r = netballCanvas.getBoundingClientRect();
    return [(e.clientX - r.left) * W / r.width, (e.clientY - r.top) * H / r.height];
  }
  function send(kind, e) {
    var p = at(e);
    if (running()) Module._netball_pointer(kind, p[0], p[1]);
  }
  netballCanvas.addEventListener('pointerdown', function (e) {
    e.preventDefault();
    unlockAudio();
    if (active !== null) return;
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    active = e.pointerId;
    try { netballCanvas.setPointerCapture(e.pointerId); } catch (x) { /* no capture: events still come */ }
    send(0, e);
  }, { passive: false });
  netballCanvas.addEventListener('pointermove', function (e) {
    if (e.pointerId !== active) return;
    e.preventDefault();
    send(1, e);
  }, { passive: false });
  netballCanvas.addEventListener('pointerup', function (e) {
    if (e.pointerId !== active) return;
    e.preventDefault();
    active = null;
    send(2, e);
  }, { passive: false });
  netballCanvas.addEventListener('pointercancel', function (e) {
    if (e.pointerId !== active) return;
    active = null;
    if (running()) Module._netball_pointer(3, 0, 0);
  });
  // The canvas's touch-action leaves the browser only the pinch: one finger is the app's (no
  // scrolling, no double-tap zoom), two zoom the page. A one-finger touch makes no mouse events after
  // it; a touch that starts a pinch is left alone, so the browser can zoom.
  netballCanvas.addEventListener('touchend', function (e) {
    if (e.cancelable && e.touches.length === 0 && e.changedTouches.length === 1) e.preventDefault();
  }, { passive: false });
  ['contextmenu', 'dblclick', 'selectstart'].forEach(function (t) {
    netballCanvas.addEventListener(t, function (e) { e.preventDefault(); }, { passive: false });
  });
  window.addEventListener('keydown', function (e) {
    unlockAudio();
    if (e.key === 'Escape' && !e.repeat && running()) Module._netball_key_back();
    // The focus keys, as on the desktop: Tab and Shift-Tab move the ring over the controls, Enter
    // and Space press the one in it. Every other key does nothing. The page keeps Tab while the app
    // has the keyboard (the screen reader's mirror takes it when one of its buttons has the focus).
    if (!running() || e.altKey || e.ctrlKey || e.metaKey) return;
    if (e.target && e.target.closest && e.target.closest('#a11y')) return;
    if (e.key === 'Tab') {
      e.preventDefault();
      Module._netball_key_focus(e.shiftKey ? 1 : 0);
    } else if ((e.key === 'Enter' || e.key === ' ') && !e.repeat) {
      e.preventDefault();
      Module._netball_key_focus(2);
    }
  });

  // --- sound: Web Audio starts only after a touch
  function unlockAudio() {
    var sdl = Module.SDL2;
    if (sdl && sdl.audioContext && sdl.audioContext.state !== 'running') sdl.audioContext.resume();
  }

  // --- the back gesture: one history entry of our own while a screen reads the back key
  var armed = false;
  var entryField = null;
  window.addEventListener('popstate', function () {
    if (!armed) return;
    armed = false;
    if (running()) Module._netball_back();
  });

  // --- the page hidden and shown again: the clock is read afresh, the wake lock taken again
  var wantAwake = false, wakeLock = null, hiddenTimer = null;
  function takeWakeLock() {
    if (!wantAwake || wakeLock || document.visibilityState !== 'visible') return;
    if (!('wakeLock' in navigator)) { console.log('[info] device: no Screen Wake Lock in this browser'); return; }
    navigator.wakeLock.request('screen').then(function (lock) {
      wakeLock = lock;
      lock.addEventListener('release', function () { if (wakeLock === lock) wakeLock = null; });
      if (!wantAwake) { lock.release(); }
    }).catch(function (e) { console.log('[info] device: wake lock refused: ' + e.message); });
  }
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'visible') {
      if (hiddenTimer !== null) { clearInterval(hiddenTimer); hiddenTimer = null; }
      if (running()) Module._netball_shown();
      takeWakeLock();
    } else if (hiddenTimer === null) {
      // No animation frames while hidden: a slow timer keeps the app's clock going (time-up, its
      // sound and vibration), as far as the browser lets timers run in a hidden page.
      hiddenTimer = setInterval(function () { if (running()) Module._netball_tick(); }, 1000);
    }
  });

  // Before main has run, none of the app's functions can be called.
  function running() { return !!Module.calledRun; }
  Module.netballScene = function () {
    return running() ? UTF8ToString(Module._netball_scene()) : '';
  };

  function ask(fn, target) {
    var len = lengthBytesUTF8(target) + 1, buf = _malloc(len);
    stringToUTF8(target, buf, len);
    var text = UTF8ToString(fn(buf));
    _free(buf);
    return text;
  }
  // For tests and tools: where a script TARGET is ([x, y, w, h] in canvas pixels from the top-left)
  // and what it shows.
  Module.netballLocate = function (target) {
    var text = running() ? ask(Module._netball_locate, target) : '';
    return text ? text.split(' ').map(Number) : null;
  };
  Module.netballText = function (target) {
    return running() ? ask(Module._netball_text, target) : '';
  };
  // The notice over the screen ("Not saving: ..."), empty when none.
  Module.netballNotice = function () {
    return running() ? UTF8ToString(Module._netball_notice()) : '';
  };

  Module.netballCosts = function (clear) {
    var out = [];
    for (var i = 0, n = running() ? Module._netball_cost_count() : 0; i < n; ++i) {
      out.push([Module._netball_cost(i, 0), Module._netball_cost(i, 1), Module._netball_cost(i, 2) > 0, Module._netball_cost(i, 3),
        Module._netball_cost(i, 4) > 0]);
    }
    if (clear && running()) Module._netball_cost_clear();
    return out;
  };

  var coverEl = document.getElementById('cover'), coverLook = '';
  var dimmerEl = document.getElementById('dimmer'), dimmerLook = '';
  var worldEl = document.getElementById('world'), worldCtx = null, worldClip = '';
  var pulseEl = document.getElementById('pulse'), pulseOpacity = '';
  // A polygon covering the element except `holes` (canvas pixels from the top-left, x0 y0 x1 y1
  // each, not overlapping), for an even-odd clip.
  function clipOpenOver(holes) {
    var pc = function (v, n) { return (v / n * 100).toFixed(4) + '%'; };
    var pts = ['0% 0%', '100% 0%', '100% 100%', '0% 100%', '0% 0%'];
    for (var i = 0; i + 3 < holes.length; i += 4) {
      var x0 = pc(holes[i], W), y0 = pc(holes[i + 1], H), x1 = pc(holes[i + 2], W), y1 = pc(holes[i + 3], H);
      pts.push(x0 + ' ' + y0, x1 + ' ' + y0, x1 + ' ' + y1, x0 + ' ' + y1, x0 + ' ' + y0, '0% 0%');
    }
    return 'polygon(evenodd, ' + pts.join(', ') + ')';
  }
  // An element laid over the canvas in a colour, open over `holes`; or hidden. Returns the look now.
  function lay(el, last, on, r, g, b, a, holes) {
    var look = 'none';
    if (on) {
      look = 'rgba(' + Math.round(r * 255) + ',' + Math.round(g * 255) + ',' + Math.round(b * 255) + ',' +
        (Math.round(a * 255) / 255).toFixed(4) + ')|' + clipOpenOver(holes);
    }
    if (look === last) return look;
    if (!on) { el.style.display = 'none'; return look; }
    var parts = look.split('|');
    el.style.backgroundColor = parts[0];
    el.style.clipPath = parts[1];
    el.style.webkitClipPath = parts[1];
    el.style.display = 'block';
    return look;
  }
  Module.netball = {
    // A window's dimmer over the frame (under the fade's cover): its colour, open over the window
    // and the banner (`holes` as the cover's), or none.
    dimmer: function (on, r, g, b, a, holes) {
      if (dimmerEl) dimmerLook = lay(dimmerEl, dimmerLook, on, r, g, b, a, holes);
    },
    // Images that pulse, over the frame (under the dimmer): their pixels at full shade in
    // `rgba` when the layer is made (x, y, w, h in canvas pixels from the top-left), the shade
    // they are seen at as the layer's opacity; or none.
    pulse: function (on, rgba, x, y, w, h, opacity) {
      if (!pulseEl) return;
      if (!on) { pulseEl.style.display = 'none'; pulseOpacity = ''; return; }
      if (rgba) {
        pulseEl.width = w;
        pulseEl.height = h;
        pulseEl.style.left = (x / W * 100).toFixed(4) + '%';
        pulseEl.style.top = (y / H * 100).toFixed(4) + '%';
        pulseEl.style.width = (w / W * 100).toFixed(4) + '%';
        pulseEl.style.height = (h / H * 100).toFixed(4) + '%';
        pulseEl.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, w * h * 4), w, h), 0, 0);
      }
      var o = opacity.toFixed(4);
      if (o !== pulseOpacity) { pulseOpacity = o; pulseEl.style.opacity = o; }
      pulseEl.style.display = 'block';
    },
    // The fade over the frame: a colour laid by the compositor, open over the `holes` (canvas
    // pixels from the top-left, x0 y0 x1 y1 each), or none.
    cover: function (on, r, g, b, a, holes) {
      if (coverEl) coverLook = lay(coverEl, coverLook, on, r, g, b, a, holes);
    },
    // The world's canvas at the size the engine draws a moving world at, its pixels made too.
    prepareWorld: function (w, h) {
      if (!worldEl) return;
      if (worldEl.width !== w || worldEl.height !== h || !worldCtx) {
        worldEl.width = w;
        worldEl.height = h;
        worldCtx = worldEl.getContext('2d', { alpha: false });
        worldCtx.fillRect(0, 0, w, h);
      }
    },
    // The world at its own resolution on its canvas, which the page scales up.
    presentWorld: function (ptr, w, h) {
      if (!worldEl) return;
      Module.netball.prepareWorld(w, h);
      worldCtx.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, w * h * 4), w, h), 0, 0);
    },
    // The world's canvas over the screen's, open over `holes`; or hidden.
    worldLayer: function (on, holes) {
      if (!worldEl) return;
      if (!on) { worldEl.style.display = 'none'; worldClip = ''; return; }
      var clip = clipOpenOver(holes);
      if (clip !== worldClip) {
        worldClip = clip;
        worldEl.style.clipPath = clip;
        worldEl.style.webkitClipPath = clip;
      }
      worldEl.style.display = 'block';
    },
    present: function (ptr, x, y, w, h) {
      var pixels = new Uint8ClampedArray(HEAPU8.buffer, ptr, w * h * 4);
      ctx.putImageData(new ImageData(pixels, w, h), x, y);
    },
    firstFrame: function () {
      window.netballFirstFrame = performance.now();
      netballStorage.tellApp();
      netballUpdates.tellApp();
      console.log('page: first frame ' + window.netballFirstFrame.toFixed(1) + ' ms after navigation');
      var splash = document.getElementById('loading');
      if (splash) splash.remove();
    },
    vibrate: function () {
      if (navigator.vibrate) navigator.vibrate(400);
      else console.log('[info] device: no vibration in this browser');
    },
    keepAwake: function (on) {
      wantAwake = on;
      if (on) takeWakeLock();
      else if (wakeLock) { var l = wakeLock; wakeLock = null; l.release(); }
    },
    openUrl: function (url) {
      if (!/^https?:\/\//i.test(url)) { console.warn('[warning] device: not a web page: ' + url); return; }
      window.open(url, '_blank', 'noopener');
    },
    // Web Share: a text alone (a request without a file, or for a .txt file), or a file with its
    // text where files can be shared; a download of the file where not. Every hand-over is noted in window.netballShares (the tests read it).
    share: function (path, subject, text) {
      var shares = window.netballShares = window.netballShares || [];
      // A text file is its text: a chat takes the words, not an attachment.
      if (!path || /\.txt$/i.test(path)) {
        shares.push({ kind: navigator.share ? 'text' : 'none', text: text });
        if (navigator.share) {
          navigator.share({ title: subject, text: text }).catch(function (e) { console.log('[info] share: ' + e.message); });
        } else {
          console.log('[info] share: no Web Share in this browser; the text is on the clipboard');
        }
        return;
      }
      var bytes;
      try { bytes = FS.readFile(path); } catch (e) { console.error('[error] share: cannot read ' + path); return; }
      var name = path.split('/').pop();
      var type = /\.png$/i.test(name) ? 'image/png' : /\.csv$/i.test(name) ? 'text/csv' : 'text/plain';
      var file = new File([bytes], name, { type: type });
      if (navigator.canShare && navigator.share && navigator.canShare({ files: [file] })) {
        shares.push({ kind: 'file', name: name, type: type, size: bytes.length, text: text });
        navigator.share({ files: [file], title: subject, text: text }).catch(function (e) {
          console.log('[info] share: ' + e.message);
        });
        return;
      }
      // No file sharing here: the file is downloaded.
      shares.push({ kind: 'download', name: name, type: type, size: bytes.length });
      var a = document.createElement('a');
      a.href = URL.createObjectURL(file);
      a.download = name;
      document.body.appendChild(a);
      a.click();
      setTimeout(function () { URL.revokeObjectURL(a.href); a.remove(); }, 1000);
      console.log('[info] share: no file sharing in this browser; ' + name + ' downloaded');
    },
    copyText: function (text) {
      if (!navigator.clipboard || !navigator.clipboard.writeText) return false;
      navigator.clipboard.writeText(text).catch(function (e) { console.log('[info] clipboard: ' + e.message); });
      return true;
    },
    // A team name and the like: a real <input> laid over the canvas at the field's place (canvas
    // pixels, top-left origin), so the phone's keyboard, autocorrect, voice typing and IME work.
    // Its value goes to the app on every change; Enter or leaving the field keeps it, Escape drops it.
    entryOpen: function (x, y, w, h, text, maxChars) {
      this.entryClose();
      var input = document.createElement('input');
      input.type = 'text';
      input.id = 'netball-entry';
      input.value = text;
      input.setAttribute('autocomplete', 'off');
      input.setAttribute('enterkeyhint', 'done');
      input.setAttribute('aria-label', 'Team name');
      var rect = netballCanvas.getBoundingClientRect();
      var k = rect.width / netballCanvas.width;
      var st = input.style;
      st.position = 'fixed';
      st.left = (rect.left + x * k) + 'px';
      st.top = (rect.top + y * k) + 'px';
      st.width = (w * k) + 'px';
      st.height = (h * k) + 'px';
      st.boxSizing = 'border-box';
      st.fontSize = Math.max(16, h * k * 0.4) + 'px';  // 16 px or more: iOS does not zoom in
      st.font = 'bold ' + st.fontSize + ' "DejaVu Sans", sans-serif';
      st.textAlign = 'center';
      st.color = '#ffffff';
      st.background = '#1b263b';
      st.border = '3px solid #ffd54d';
      st.borderRadius = (h * k * 0.25) + 'px';
      st.zIndex = 20;
      var done = false;
      function cut(v) {
        var chars = Array.from(v);
        return chars.length > maxChars ? chars.slice(0, maxChars).join('') : v;
      }
      function send() {
        if (!running()) return;
        if (!input.isComposing) {
          var v = cut(input.value);
          if (v !== input.value) input.value = v;
        }
        var bytes = lengthBytesUTF8(input.value) + 1, ptr = Module._malloc(bytes);
        stringToUTF8(input.value, ptr, bytes);
        Module._netball_entry_value(ptr);
        Module._free(ptr);
      }
      function finish(keep) {
        if (done || input.netballClosed) return;
        done = true;
        if (running()) {
          if (keep) { send(); Module._netball_entry_enter(); }
          else Module._netball_entry_cancel();
        }
        input.remove();
      }
      input.addEventListener('input', send);
      input.addEventListener('compositionend', send);
      input.addEventListener('keydown', function (e) {
        e.stopPropagation();  // Escape here leaves the field, not the screen
        if (e.isComposing) return;
        if (e.key === 'Enter') { e.preventDefault(); finish(true); }
        else if (e.key === 'Escape') { e.preventDefault(); finish(false); }
      });
      input.addEventListener('blur', function () { finish(true); });
      document.body.appendChild(input);
      entryField = input;
      input.focus();
      input.select();
    },
    entryClose: function () {
      if (!entryField) return;
      var f = entryField;
      entryField = null;
      f.netballClosed = true;  // closed by the app, which has every value already
      f.remove();
    },
    shareLink: function (subject, url) {
      if (navigator.share) {
        navigator.share({ title: subject, url: url }).catch(function (e) { console.log('[info] share: ' + e.message); });
      } else if (navigator.clipboard) {
        navigator.clipboard.writeText(url).then(function () { console.log('[info] share: the link is on the clipboard'); },
          function (e) { console.log('[info] share: ' + e.message); });
      }
    },
    // Live follow's connections: the MQTT client (mqtt.min.js, loaded on first use only) over
    // WebSocket. Only the newest message waits while the broker is away; it goes out on reconnect,
    // which is tried after 1, 2, 4 and then every 8 seconds. States: 0 off, 1 trying, 2 connected.
    live: (function () {
      var channels = {}, next = 1, loading = null;
      function load() {
        if (window.mqtt) return Promise.resolve(window.mqtt);
        if (!loading) loading = new Promise(function (resolve, reject) {
          var el = document.createElement('script');
          el.src = 'mqtt.min.js';
          el.onload = function () { resolve(window.mqtt); };
          el.onerror = function () { loading = null; reject(new Error('mqtt.min.js could not be loaded')); };
          document.head.appendChild(el);
        });
        return loading;
      }
      function send(ch) {
        if (!ch.client || !ch.client.connected || !ch.pending || ch.sending) return;
        var out = ch.pending;
        ch.sending = true;
        ch.client.publish(out.topic, out.payload, { qos: 1, retain: true }, function (err) {
          ch.sending = false;
          if (!err) {
            ch.published++;
            if (ch.pending === out) ch.pending = null;
          }
          send(ch);
        });
      }
      return {
        open: function (uri, user, password, clientId, topic) {
          var h = next++;
          var ch = channels[h] = { state: 1, pending: null, received: null, published: 0, client: null, closed: false,
            refused: '', unwatch: null };
          // A connection the browser refuses (a policy of the page, also one its host sends in a
          // header, or ws:// from an https page) is said and given up, not tried forever.
          var target = netballBrokerPolicy.originOf(uri);
          function refuse(why) {
            if (ch.closed || ch.refused) return;
            ch.refused = why;
            ch.state = 0;
            console.warn('[warning] live: ' + uri + ' is refused: ' + why);
            if (ch.unwatch) ch.unwatch();
            if (ch.client) ch.client.end(true);
          }
          function onViolation(e) {
            var directive = e.effectiveDirective || e.violatedDirective || '';
            if (/^(connect-src|default-src)/.test(directive) && netballBrokerPolicy.originOf(e.blockedURI) === target)
              refuse("the page's security policy does not allow this address");
          }
          document.addEventListener('securitypolicyviolation', onViolation);
          ch.unwatch = function () { document.removeEventListener('securitypolicyviolation', onViolation); ch.unwatch = null; };
          var early = netballBrokerPolicy.here(uri);
          if (early) {
            refuse(early);
            return h;
          }
          load().then(function (mqtt) {
            if (ch.closed || ch.refused) return;
            var options = { clientId: clientId, clean: true, keepalive: 10, connectTimeout: 3000, reconnectPeriod: 1000,
              resubscribe: true };
            if (user) { options.username = user; options.password = password; }
            var client;
            try {
              client = ch.client = mqtt.connect(uri, options);
            } catch (e) {
              // The WebSocket's constructor throws a SecurityError for an address the page may not open.
              refuse(e && e.name === 'SecurityError' ? 'the browser does not allow this address from this page' : String(e && e.message || e));
              return;
            }
            client.on('connect', function () {
              ch.state = 2;
              client.options.reconnectPeriod = 1000;
              console.log('[info] live: connected to ' + uri);
              if (topic) client.subscribe(topic, { qos: 1 });
              send(ch);
            });
            client.on('reconnect', function () {
              if (ch.refused) return;
              ch.state = 1;
              client.options.reconnectPeriod = Math.min(8000, client.options.reconnectPeriod * 2);
            });
            client.on('close', function () {
              if (ch.state === 2) console.warn('[warning] live: the connection to ' + uri + ' was lost; trying again');
              if (!ch.closed && !ch.refused) ch.state = 1;
            });
            client.on('error', function (e) {
              if (e && e.name === 'SecurityError') refuse('the browser does not allow this address from this page');
            });
            client.on('message', function (t, payload) {
              if (t === topic && payload.length <= 16384) ch.received = new TextDecoder().decode(payload);
            });
          }, function (e) {
            console.warn('[warning] live: ' + e.message);
            ch.state = 0;
          });
          return h;
        },
        publish: function (h, topic, payload) {
          var ch = channels[h];
          if (!ch) return;
          ch.pending = { topic: topic, payload: payload };
          send(ch);
        },
        state: function (h) { return channels[h] ? channels[h].state : 0; },
        refused: function (h) { return channels[h] ? channels[h].refused : ''; },
        // Why the page cannot open `uri` at all ('' when it may try).
        refusal: function (uri) { return netballBrokerPolicy.here(uri); },
        published: function (h) { return channels[h] ? channels[h].published : 0; },
        take: function (h) {
          var ch = channels[h];
          if (!ch || ch.received === null) return null;
          var m = ch.received;
          ch.received = null;
          return m;
        },
        close: function (h) {
          var ch = channels[h];
          if (!ch) return;
          ch.closed = true;
          ch.state = 0;
          if (ch.unwatch) ch.unwatch();
          if (ch.client) ch.client.end(true);
          delete channels[h];
        }
      };
    })(),
    armBack: function () {
      if (armed) return;
      armed = true;
      history.pushState({ netball: true }, '');
    },
    leaveBack: function () {
      armed = false;
      history.back();
    }
  };
})();
