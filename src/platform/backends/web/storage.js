// The data directory in the browser's IndexedDB, and one tab at a time as the app (linked after
// links.js, before shell.js, which calls netballStorage.start before main).
//
// The files of /data are read from IndexedDB before main starts and each file the app puts in
// place (every write of the app ends in a rename) is written back soon after. Every way storing
// can fail keeps the app running on what it has in memory: no IndexedDB, storage refused
// (SecurityError), an open that never answers, a read that fails, a stored record that is not a
// file, a save aborted (a full quota) or refused. While nothing is saved the app shows a lasting
// notice ("Not saving: the browser's storage is full" or "... is blocked"); a failed save is
// tried again, sooner at first, then every 30 seconds, and the notice goes once one succeeds.
//
// Two tabs (or windows) of the app would undo each other's saves. One holds the Web Lock below
// and is the app; another says "The scoreboard is open in another tab" and waits, with a control
// to use it there instead: the first tab then saves what it has, stops saving, lets the lock go
// (over a BroadcastChannel) and says so, and the second reads the data afresh and starts.
var netballStorage = (function () {
  // The database, store and record layout of emscripten's IDBFS, which earlier builds used: what
  // they saved is read as it is. A record is {timestamp: Date, mode, contents: Uint8Array} keyed
  // by the file's path.
  var DB_NAME = '/data', DB_VERSION = 21, STORE = 'FILE_DATA';
  var OPEN_TIMEOUT_MS = 4000, WRITE_TIMEOUT_MS = 10000, RETRY_MAX_MS = 30000;
  var LOCK = 'netball-scoreboard-app', CHANNEL = 'netball-scoreboard';
  var root = '/data';
  var db = null, opening = false;
  var dirty = new Set(), flushing = false, timer = null, retryMs = 0;
  var stopped = false, whenFlushed = [];
  var problem = '';  // '', 'full' or 'blocked': what the scorer is told

  function describe(e) {
    if (!e) return 'unknown';
    return String((e.name ? e.name + ': ' : '') + (e.message || e)).slice(0, 200);
  }
  // What the scorer sees, and the app when it runs (shell.js passes it on at the first frame too).
  function say(kind, why) {
    if (kind === problem) return;
    problem = kind;
    if (kind) console.warn('[warning] storage: not saving (' + kind + '): ' + describe(why));
    else console.log('[info] storage: saving again');
    tellApp();
  }
  function tellApp() {
    if (Module.calledRun && Module._netball_storage_notice) {
      Module._netball_storage_notice(problem === 'full' ? 1 : problem === 'blocked' ? 2 : 0);
    }
  }
  function kindOf(e) {
    return e && e.name === 'QuotaExceededError' ? 'full' : 'blocked';
  }
  function factory() {
    // Reading window.indexedDB itself throws where storage is refused (sandboxed frames).
    try { return typeof indexedDB !== 'undefined' && indexedDB ? indexedDB : null; } catch (e) { return null; }
  }

  // --- the database: opened once, again after the browser closes it
  function open(done) {
    var f = factory();
    if (!f) return done(new DOMException('this browser gives the page no IndexedDB', 'SecurityError'));
    var req;
    try { req = f.open(DB_NAME, DB_VERSION); } catch (e) { return done(e); }
    var answered = false, late = false;
    // An open that never answers (a blocked upgrade, a stuck browser): the app starts without it.
    var guard = setTimeout(function () {
      if (answered) return;
      late = true;
      done(new DOMException('the storage did not answer in ' + OPEN_TIMEOUT_MS / 1000 + ' s', 'TimeoutError'));
    }, OPEN_TIMEOUT_MS);
    function settle(err, d) {
      if (answered) return;
      answered = true;
      clearTimeout(guard);
      if (d) {
        d.onversionchange = function () { d.close(); if (db === d) db = null; };
        d.onclose = function () { if (db === d) db = null; };
      }
      // Answered after the app started without it: saving starts now, what it held stays.
      if (late) { if (d) adopt(d); return; }
      done(err, d);
    }
    req.onupgradeneeded = function () {
      try {
        var d = req.result, tx = req.transaction;
        var store = d.objectStoreNames.contains(STORE) ? tx.objectStore(STORE) : d.createObjectStore(STORE);
        if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
      } catch (e) { settle(e); }
    };
    req.onblocked = function () { console.log('[info] storage: waiting for another tab to close the data'); };
    req.onsuccess = function () { settle(null, req.result); };
    req.onerror = function (e) { if (e && e.preventDefault) e.preventDefault(); settle(req.error || new Error('open failed')); };
  }
  function adopt(d) {
    db = d;
    opening = false;
    schedule(0);
  }
  function reopen() {
    if (opening || stopped) return;
    opening = true;
    open(function (err, d) {
      opening = false;
      if (err) return failed(err);
      adopt(d);
    });
  }

  // --- reading before main: every well-formed file record into /data
  function read(d, done) {
    var tx;
    try { tx = d.transaction([STORE], 'readonly'); } catch (e) { return done(e); }
    var records = [], finished = false;
    function finish(err) { if (!finished) { finished = true; done(err, records); } }
    tx.oncomplete = function () { finish(null); };
    tx.onabort = function () { finish(tx.error || new DOMException('the read was aborted', 'AbortError')); };
    tx.onerror = function (e) { e.preventDefault(); };
    try {
      tx.objectStore(STORE).openCursor().onsuccess = function (e) {
        var c = e.target.result;
        if (!c) return;
        records.push([c.key, c.value]);
        c.continue();
      };
    } catch (e) { finish(e); }
  }
  function place(records) {
    var kept = 0, skipped = [];
    records.sort(function (a, b) { return String(a[0]) < String(b[0]) ? -1 : 1; });
    records.forEach(function (r) {
      var key = r[0], v = r[1];
      try {
        if (typeof key !== 'string' || key.indexOf(root + '/') !== 0 || key.indexOf('/../') >= 0 || !v || typeof v !== 'object' ||
            typeof v.mode !== 'number') throw new Error('not a file record');
        var when = v.timestamp instanceof Date ? v.timestamp.getTime() : typeof v.timestamp === 'number' ? v.timestamp : NaN;
        if (!isFinite(when)) when = Date.now();
        if (FS.isDir(v.mode)) {
          FS.mkdirTree(key);
        } else if (FS.isFile(v.mode) && (v.contents instanceof Uint8Array || v.contents instanceof ArrayBuffer)) {
          FS.mkdirTree(key.slice(0, key.lastIndexOf('/')));
          FS.writeFile(key, new Uint8Array(v.contents));
          FS.utime(key, when, when);
          ++kept;
        } else {
          throw new Error('its contents are not bytes');
        }
      } catch (e) {
        skipped.push(String(key).slice(0, 80) + ' (' + e.message + ')');
      }
    });
    if (skipped.length) console.warn('[warning] storage: left out ' + skipped.length + ' stored record(s) that are no files: ' + skipped.join('; '));
    return kept;
  }

  // --- writing back what changed
  function mark(path) {
    path = String(path);
    if (stopped || path.indexOf(root + '/') !== 0) return;
    dirty.add(path);
    schedule(0);
  }
  function schedule(ms) {
    if (timer !== null || flushing) return;
    timer = setTimeout(flush, ms);
  }
  function entryOf(path) {
    var st;
    try { st = FS.stat(path); } catch (e) { return null; }  // gone: its record goes too
    if (FS.isDir(st.mode)) return { timestamp: new Date(st.mtime), mode: st.mode };
    if (!FS.isFile(st.mode)) return null;
    return { timestamp: new Date(st.mtime), mode: st.mode, contents: FS.readFile(path) };
  }
  function flush() {
    timer = null;
    if (flushing) return;
    if (!dirty.size) return settleWaiters();
    if (!db) { reopen(); return; }
    var paths = Array.from(dirty);
    dirty.clear();
    flushing = true;
    var settled = false, tx = null;
    var guard = setTimeout(function () {
      end(new DOMException('the save did not finish in ' + WRITE_TIMEOUT_MS / 1000 + ' s', 'TimeoutError'));
    }, WRITE_TIMEOUT_MS);
    function end(err) {
      if (settled) return;
      settled = true;
      clearTimeout(guard);
      flushing = false;
      if (err) {
        // Nothing of this save is kept: all of it is written again on the next try.
        paths.forEach(function (p) { if (!dirty.has(p)) dirty.add(p); });
        if (err.name === 'InvalidStateError') db = null;
        failed(err);
        return;
      }
      retryMs = 0;
      say('');
      if (dirty.size) schedule(0);
      else settleWaiters();
    }
    try {
      tx = db.transaction([STORE], 'readwrite');
      tx.oncomplete = function () { end(null); };
      // A full quota aborts the transaction (no error event on a request): without this the save
      // would never end and nothing after it would be saved.
      tx.onabort = function () { end(tx.error || new DOMException('the save was aborted', 'AbortError')); };
      tx.onerror = function (e) { e.preventDefault(); };
      var store = tx.objectStore(STORE);
      paths.forEach(function (p) {
        var entry = entryOf(p);
        if (entry) store.put(entry, p);
        else store.delete(p);
      });
    } catch (e) {
      try { if (tx) tx.abort(); } catch (x) { /* already over */ }
      end(e);
    }
  }
  function failed(err) {
    say(kindOf(err), err);
    if (stopped) return settleWaiters();
    retryMs = Math.min(retryMs ? retryMs * 2 : 1000, RETRY_MAX_MS);
    if (timer === null) timer = setTimeout(flush, retryMs);
  }
  function settleWaiters() {
    var w = whenFlushed;
    whenFlushed = [];
    w.forEach(function (f) { f(); });
  }
  // Saves what is pending, then stops saving for good (the app moved to another tab).
  function stop(done) {
    var called = false;
    function once() { stopped = true; if (!called) { called = true; done(); } }
    setTimeout(once, 3000);
    whenFlushed.push(once);
    if (timer !== null) { clearTimeout(timer); timer = null; }
    if (!flushing) flush();
  }

  function watchWrites() {
    var rename = FS.rename;
    FS.rename = function (from, to) {
      var r = rename.apply(this, arguments);
      mark(to);
      mark(from);
      return r;
    };
    var unlink = FS.unlink;
    FS.unlink = function (path) {
      var r = unlink.apply(this, arguments);
      mark(path);
      return r;
    };
    if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(function () {});
  }

  // Reads the data into `dir` and calls `ready` (once) when main may start, whatever happened.
  function load(ready) {
    open(function (err, d) {
      if (err) {
        say(kindOf(err), err);
        // No data to read: the app starts on its defaults; a later open saves from then on.
        if (err.name !== 'TimeoutError') retryOpenLater();
        watchWrites();
        return ready();
      }
      db = d;
      read(d, function (err2, records) {
        if (err2) say(kindOf(err2), err2);
        else console.log('[info] storage: ' + place(records) + ' file(s) read');
        watchWrites();
        ready();
      });
    });
  }
  function retryOpenLater() {
    retryMs = Math.min(retryMs ? retryMs * 2 : 2000, RETRY_MAX_MS);
    setTimeout(function () { if (!db && !stopped) reopen(); }, retryMs);
  }

  // --- one tab is the app
  var release = null, channel = null, elsewhere = '';
  try { channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(CHANNEL) : null; } catch (e) { channel = null; }
  function showElsewhere(kind) {
    elsewhere = kind;
    var box = document.getElementById('elsewhere');
    if (!box) return;
    if (!kind) { box.hidden = true; return; }
    document.getElementById('elsewhere-text').textContent = kind === 'waiting'
      ? 'The scoreboard is open in another tab'
      : 'The scoreboard is now open in another tab. This tab has stopped saving.';
    box.hidden = false;
  }
  function useHere() {
    if (elsewhere === 'handed-over') {
      // This tab's board is older than the other's: it starts again from the saved data.
      try { sessionStorage.setItem('netball-take-over', '1'); } catch (e) { /* then the user taps again */ }
      location.reload();
      return;
    }
    if (channel) channel.postMessage({ type: 'take-over' });
  }
  function handOver() {
    if (!release) return;
    console.log('[info] storage: the app moves to another tab; this one stops saving');
    showElsewhere('handed-over');
    stop(function () {
      var r = release;
      release = null;
      if (r) r();
    });
  }
  if (channel) channel.onmessage = function (e) { if (e.data && e.data.type === 'take-over') handOver(); };
  function claim(granted) {
    if (!navigator.locks || !navigator.locks.request) {
      console.log('[info] storage: no Web Locks in this browser; another tab of the app is not held back');
      return granted();
    }
    var got = false;
    // A reload's own old page may hold the lock for a moment: only a longer wait is another tab.
    var slow = setTimeout(function () { if (!got) showElsewhere('waiting'); }, 1500);
    navigator.locks.request(LOCK, function () {
      got = true;
      clearTimeout(slow);
      showElsewhere('');
      granted();
      return new Promise(function (resolve) { release = resolve; });
    }).catch(function (e) {
      if (got) return;
      got = true;
      clearTimeout(slow);
      console.log('[info] storage: no lock for the app (' + describe(e) + ')');
      granted();
    });
    var takeOver = false;
    try { takeOver = sessionStorage.getItem('netball-take-over') === '1'; sessionStorage.removeItem('netball-take-over'); } catch (e) { /* none */ }
    if (takeOver && channel) channel.postMessage({ type: 'take-over' });
  }
  document.addEventListener('DOMContentLoaded', function () {
    var button = document.getElementById('elsewhere-use');
    if (button) button.addEventListener('click', useHere);
    if (elsewhere) showElsewhere(elsewhere);
  });

  return {
    // Called in preRun for the real data directory: one tab, then the data, then `ready`.
    start: function (dir, ready) {
      root = dir;
      claim(function () { load(ready); });
    },
    tellApp: tellApp,
    problem: function () { return problem; },
  };
})();
