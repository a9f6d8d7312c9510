// The first visit's progress (linked after updates.js, before shell.js): the bytes of the wasm
// and of the asset data as they arrive, under "Loading…", and a clear message when the app
// cannot be loaded or started.
var netballProgress = (function () {
  var sizes = { wasm: 0, data: 0 };
  var meta = document.querySelector('meta[name="netball-sizes"]');
  if (meta) (meta.content || '').split(' ').forEach(function (kv) {
    var p = kv.split('=');
    if (p.length === 2 && /^\d+$/.test(p[1])) sizes[p[0]] = parseInt(p[1], 10);
  });
  // The wasm counted in its own bytes; the data as the share of it that has arrived (the browser
  // counts the compressed bytes where the host compresses).
  var wasmLoaded = 0, dataShare = 0, stopped = false;
  function el(id) { return document.getElementById(id); }
  function mb(n) { return (n / 1048576).toFixed(1); }
  function show() {
    if (stopped || !el('loading-text')) return;
    var total = sizes.wasm + sizes.data, done = Math.min(total, wasmLoaded + Math.round(sizes.data * dataShare));
    if (!total) return;
    el('loading-text').textContent = 'Loading… ' + mb(done) + ' of ' + mb(total) + ' MB';
    el('loading-bar').style.width = (100 * done / total).toFixed(1) + '%';
  }
  // A message in place of the progress, for good: the app will not start from here.
  function fail(text) {
    if (stopped || window.netballFirstFrame !== undefined) return;
    stopped = true;
    var box = el('loading');
    if (!box) return;
    box.classList.add('message');
    el('loading-text').textContent = text;
    el('loading-bar').style.width = '0';
  }
  Module.setStatus = function (text) {
    var m = /Downloading data\.\.\. \((\d+)\/(\d+)\)/.exec(String(text));
    if (!m) return;
    var loaded = parseInt(m[1], 10), total = parseInt(m[2], 10);
    if (total > 0) dataShare = Math.min(1, loaded / total);
    show();
  };
  // The wasm through a stream that counts its bytes, still compiled as it arrives.
  Module.instantiateWasm = function (imports, receive) {
    fetch('netball-scoreboard.wasm', { credentials: 'same-origin' }).then(function (r) {
      if (!r.ok) throw new Error('HTTP ' + r.status + ' for netball-scoreboard.wasm');
      if (r.body && r.body.getReader && typeof ReadableStream === 'function' && WebAssembly.instantiateStreaming) {
        var reader = r.body.getReader();
        var counted = new ReadableStream({
          pull: function (c) {
            return reader.read().then(function (x) {
              if (x.done) { c.close(); return; }
              wasmLoaded += x.value.byteLength;
              show();
              c.enqueue(x.value);
            });
          },
        });
        return WebAssembly.instantiateStreaming(new Response(counted, { headers: { 'Content-Type': 'application/wasm' } }), imports);
      }
      return r.arrayBuffer().then(function (b) {
        wasmLoaded = b.byteLength;
        show();
        return WebAssembly.instantiate(b, imports);
      });
    }).then(function (result) {
      receive(result.instance, result.module);
    }).catch(function (e) {
      console.error('[error] page: the app could not be loaded: ' + e);
      Module.onAbort(e);
    });
    return {};
  };
  // Whether this browser has what the wasm needs (SIMD and exception handling), by validating a
  // module of one function using each.
  function hasFeatures() {
    if (typeof WebAssembly !== 'object' || !WebAssembly.validate) return false;
    try {
      var simd = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 22, 1, 20, 0,
        253, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11]);
      var eh = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 4, 1, 96, 0, 0, 3, 2, 1, 0, 10, 8, 1, 6, 0, 6, 64, 25, 11, 11]);
      return WebAssembly.validate(simd) && WebAssembly.validate(eh);
    } catch (e) { return false; }
  }
  Module.onAbort = function (what) {
    var why = String(what && what.message || what).slice(0, 160);
    if (!hasFeatures()) {
      fail('The app cannot start in this browser (' + why + '). It needs Safari 16.4, Chrome 95, Firefox 100 or later.');
    } else {
      fail('The app could not be loaded (' + why + '). Check the connection and reload the page.');
    }
  };
  // Before the first frame, an error of the loader (the asset data not arriving) is the page's end.
  window.addEventListener('error', function (e) {
    if (window.netballFirstFrame !== undefined) return;
    var text = String(e.message || '');
    if (/NetworkError|Not Found|statusText|: http/i.test(text)) fail('The app could not be loaded (' + text.slice(0, 160) + '). Check the connection and reload the page.');
  });
  return { fail: fail, show: show };
})();
