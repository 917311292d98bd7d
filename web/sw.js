// The page's service worker: after one visit the game starts and plays with
// no connection at all.
//
// The build (scripts/make_sw.mjs) writes the site's sw.js from this file, with
// the list of the site's files and a key computed from their contents. A
// changed site therefore has a changed sw.js; the browser notices on the next
// visit and installs the new worker in the background while the open page
// goes on with the files it has. The new worker takes over at once
// (skipWaiting, clients.claim) so the next start — a reload or a new tab —
// runs the new version; the open page is never reloaded, and it has all its
// files loaded already. Old caches go when the new worker activates.
//
// The worker keeps only the site's own files, in Cache Storage: it answers
// GET requests on its own origin for those files and leaves every other
// request to the network. A file missing from its cache is fetched and kept
// again, and each start of the page fetches whatever the cache lacks. It
// never opens the record store (IndexedDB, localStorage).
"use strict";

const CACHE_KEY = "@CACHE_KEY@";
const SITE_FILES = ["@SITE_FILES@"];

const CACHE_PREFIX = "mirel-site-";
const CACHE_NAME = CACHE_PREFIX + CACHE_KEY;
const SCOPE = self.registration.scope;
const PAGE = new URL("index.html", SCOPE).href;
const KEPT = new Set(SITE_FILES.map((name) => new URL(name, SCOPE).href));

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE_NAME);
    // Checked with the server ("no-cache": a copy in the browser's HTTP
    // cache is used only when the server says it is current, so a file the
    // page has just downloaded is not downloaded again, and an older copy
    // never ends up under the new key). Any file missing fails the install,
    // and the worker in charge stays.
    await cache.addAll(SITE_FILES.map((name) => new Request(new URL(name, SCOPE).href, { cache: "no-cache" })));
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(CACHE_PREFIX) && name !== CACHE_NAME) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The cached copy of a kept file; the folder's address means its page.
function keptUrl(request) {
  if (request.method !== "GET") return null;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return null;
  const bare = url.origin + url.pathname;
  if (bare === SCOPE) return PAGE;
  return KEPT.has(bare) ? bare : null;
}

// A copy that may be kept: the file itself, whole, from this origin.
function keepable(response) {
  return response.status === 200 && response.type === "basic" && !response.redirected;
}

// The cache may lose files after the install (the browser cleared part of
// the site's storage, a write that failed): each start of the page checks
// that every file is there and fetches the ones that are not, so the next
// start without a connection still has the whole site.
async function repairSite(cache) {
  const have = new Set((await cache.keys()).map((r) => r.url));
  const missing = [...KEPT].filter((url) => !have.has(url));
  await Promise.all(missing.map(async (url) => {
    try {
      const response = await fetch(new Request(url, { cache: "no-cache" }));
      if (keepable(response)) await cache.put(url, response);
    } catch (e) { /* tried again at the next start */ }
  }));
}

self.addEventListener("fetch", (event) => {
  const kept = keptUrl(event.request);
  if (!kept) return;
  const opened = caches.open(CACHE_NAME);
  if (event.request.mode === "navigate") event.waitUntil(opened.then(repairSite));
  // The worker lives on until a file fetched anew is in the cache; the page
  // gets the file meanwhile.
  let settle;
  event.waitUntil(new Promise((resolve) => { settle = resolve; }));
  event.respondWith((async () => {
    try {
      const cache = await opened;
      const hit = await cache.match(kept);
      if (hit) return hit;
      // A file the cache lacks comes from the network and is kept again.
      const response = await fetch(event.request);
      if (keepable(response)) settle(cache.put(kept, response.clone()).catch(() => { /* no room */ }));
      return response;
    } finally {
      settle();
    }
  })());
});
