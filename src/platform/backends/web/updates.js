// New builds of the site (linked after storage.js, before shell.js). The service worker (sw.js)
// fetches every file of a new build past the HTTP cache and checks each against the build's
// list of contents before it keeps any; the new build then waits. The hub shows "Update ready:
// tap to restart" (never a running board): a tap lets the new worker take over and reloads the
// page. Closing every tab of the app starts the new build too.
var netballUpdates = (function () {
  var waiting = null, restarting = false;
  function tellApp() {
    if (Module.calledRun && Module._netball_update_ready) Module._netball_update_ready(waiting ? 1 : 0);
  }
  function look(reg) {
    // Only a worker waiting behind one in control is an update (the first one takes over at once).
    if (reg.waiting && navigator.serviceWorker.controller && waiting !== reg.waiting) {
      waiting = reg.waiting;
      console.log('[info] page: a new build is ready');
      tellApp();
    }
  }
  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    var lastCheck = Date.now();
    navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).then(function (reg) {
      look(reg);
      reg.addEventListener('updatefound', function () {
        var w = reg.installing;
        if (!w) return;
        w.addEventListener('statechange', function () {
          if (w.state === 'installed') look(reg);
          else if (w.state === 'redundant' && !reg.waiting && reg.active !== w) {
            console.log('[info] page: a new build was not taken (its files did not all arrive, or not from one build); it is tried again later');
          }
        });
      });
      // A page left open for hours looks for a new build when it is shown again.
      document.addEventListener('visibilitychange', function () {
        if (document.visibilityState !== 'visible' || Date.now() - lastCheck < 3600 * 1000) return;
        lastCheck = Date.now();
        reg.update().catch(function () { /* offline: next time */ });
      });
    }).catch(function (e) { console.warn('[warning] service worker: ' + e.message); });
    navigator.serviceWorker.addEventListener('controllerchange', function () {
      if (restarting) location.reload();
    });
  }
  // The hub's tap: the waiting worker takes over, and the page starts again under it.
  Module.netballRestartForUpdate = function () {
    if (!waiting || restarting) return;
    restarting = true;
    waiting.postMessage({ type: 'take-over' });
    setTimeout(function () { location.reload(); }, 4000);  // a worker that never answers
  };
  return { tellApp: tellApp };
})();
