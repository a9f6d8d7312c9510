// Keeps every file of one build of the site, so that after the first visit the app starts with
// no network. A new build has a new version: each of its files is checked against the build's own
// list of contents, so a cache never holds files of two builds; only a whole build is kept. A
// file is taken from the browser's HTTP cache where that holds this build's (the first visit's
// files, a file the new build did not change), and fetched past it otherwise (a host's max-age
// would hand back the old one for as long as it says).
// Then the new worker waits until the page asks it to take over (the hub's "Update ready"), or
// every tab of the app has closed; the old caches go when it does.
const CACHE = 'netball-@VERSION@';
// Each file of the build with the SHA-256 of its contents.
const FILES = @FILES@;

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

async function keepBuild() {
  const cache = await caches.open(CACHE);
  try {
    for (const [file, sha256] of Object.entries(FILES)) {
      let response = null;
      for (const mode of ['default', 'reload']) {
        const r = await fetch(new Request(file, { cache: mode, credentials: 'same-origin' }));
        if (!r.ok) throw new Error(`${file}: HTTP ${r.status}`);
        const got = hex(await crypto.subtle.digest('SHA-256', await r.clone().arrayBuffer()));
        if (got === sha256) {
          response = r;
          break;
        }
      }
      if (!response) throw new Error(`${file} is not this build's (another build's file came)`);
      await cache.put(file, response);
    }
  } catch (e) {
    // Nothing half-kept: the browser tries this build again at its next look for an update.
    await caches.delete(CACHE);
    throw e;
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil(keepBuild());
});

self.addEventListener('message', (event) => {
  if (event.data && event.data.type === 'take-over') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('netball-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The page is the same whatever its parameters; anything else not kept (a script to run) goes
  // to the network.
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(request, { ignoreSearch: request.mode === 'navigate' }).then((hit) => hit || fetch(request))));
});
