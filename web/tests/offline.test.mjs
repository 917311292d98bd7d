// The site as an installed, offline app: after one visit the service worker
// (sw.js) has every file, a page opened with no connection plays and keeps
// its rows, the manifest makes it installable, a changed site runs from the
// next start without reloading an open page, the worker leaves the record
// store alone, and the site's server (scripts/serve_site.mjs) answers as a
// real host would.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";
import {
  assert,
  assertEqual,
  instrument,
  openGame,
  startServer,
  tempDir,
  launchPersistent,
  isMenu,
  isModal,
  isTrial,
  isFeedback,
  answerRightByClick,
  virtualClock,
  LOG_FILE,
} from "./harness.mjs";
import { startServer as startSiteServer } from "../../scripts/serve_site.mjs";
import { finishSite, siteFiles, cacheKey } from "../../scripts/make_sw.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const WORKER_TEMPLATE = path.join(here, "..", "sw.js");
const CACHE_PREFIX = "mirel-site-";
const HEADER = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared," +
  "correct_actions,wrong_actions,hints_used,restarts,score";

// ---------------------------------------------------------------- helpers

// A copy of the built site in a temporary folder, for tests that change it.
function copySite(site) {
  const dir = tempDir("mirel-web-site-");
  const copy = path.join(dir, "site");
  fs.cpSync(site, copy, { recursive: true, preserveTimestamps: true });
  return { dir, copy };
}

async function withContext(browser, fn, options = {}, initScripts = []) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ...options });
  try {
    for (const script of initScripts) await context.addInitScript(script);
    const tools = await instrument(context);
    await fn(context, tools);
  } finally {
    await context.close();
  }
}

// What the page sees of the worker and of the site's caches, with the files
// of the cache `wanted` if it is there. Only that one is opened: opening a
// cache makes it again when it is gone, and an old one the new worker
// deletes meanwhile would come back.
const workerState = (page, wanted = null) => page.evaluate(async (wanted) => {
  const reg = "serviceWorker" in navigator ? await navigator.serviceWorker.getRegistration() : undefined;
  const names = await caches.keys();
  const files = {};
  if (wanted !== null && (await caches.has(wanted))) {
    const cache = await caches.open(wanted);
    files[wanted] = (await cache.keys()).map((r) => new URL(r.url).pathname.slice(1)).sort();
  }
  return {
    active: reg && reg.active ? reg.active.state : null,
    pending: !!(reg && (reg.installing || reg.waiting)),
    controlled: !!navigator.serviceWorker.controller,
    caches: names.sort(),
    files,
  };
}, wanted);

// Waits until the worker for the site's `key` is active and controls the
// page, its cache holds every file of the site, and no other of the site's
// caches is left.
async function waitForWorker(page, site, what) {
  const key = cacheKey(site);
  const name = CACHE_PREFIX + key;
  let state;
  for (let i = 0; i < 200; ++i) {
    state = await workerState(page, name);
    const ours = state.caches.filter((c) => c.startsWith(CACHE_PREFIX));
    if (state.active === "activated" && !state.pending && state.controlled &&
        ours.length === 1 && ours[0] === name) {
      assertEqual(JSON.stringify(state.files[name]), JSON.stringify(siteFiles(site)), `${what}: the files kept`);
      return state;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${what}: the worker for ${key} never took over: ${JSON.stringify(state).slice(0, 600)}`);
}

const storeCsv = (page) => page.evaluate(() => window.__mirelRecords.csv());
const readRecords = (page) => page.evaluate((file) => {
  const fs = window.Module && window.Module.FS;
  return fs && fs.analyzePath(file).exists ? new TextDecoder().decode(fs.readFile(file)) : null;
}, LOG_FILE);

function rowsOf(csv) {
  if (csv === null) return [];
  const lines = csv.split("\r\n");
  assertEqual(lines.pop(), "", "the file ends with a row end");
  assertEqual(lines[0], HEADER, "header row");
  return lines.slice(1).map((line) => Object.fromEntries(line.split(",").map((v, i) => [HEADER.split(",")[i], v])));
}

async function waitRows(page, count, what) {
  let csv = null;
  for (let i = 0; i < 100; ++i) {
    csv = await storeCsv(page);
    if (rowsOf(csv).length === count) return rowsOf(csv);
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${what}: expected ${count} rows, the store has ${JSON.stringify(csv)}`);
}

// Every record of the store as it lies in the browser: IndexedDB's rows
// (with their ids) and the store's localStorage entries.
const rawStore = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const local = {};
  for (let i = 0; i < localStorage.length; ++i) {
    const k = localStorage.key(i);
    if (k.startsWith("mirel-records:row:")) local[k] = localStorage.getItem(k);
  }
  const open = indexedDB.open("mirel-records");
  open.onerror = () => reject(new Error("cannot open the record store"));
  open.onsuccess = () => {
    const db = open.result;
    const rows = [];
    const cursor = db.transaction(["rows"], "readonly").objectStore("rows").openCursor();
    cursor.onsuccess = () => {
      const c = cursor.result;
      if (c) {
        rows.push([c.key, c.value]);
        c.continue();
      } else {
        db.close();
        resolve(JSON.stringify({ rows, local }));
      }
    };
    cursor.onerror = () => reject(new Error("cannot read the record store"));
  };
}));


// Plays level 1 (five trials, all right) and goes back to the menu from its
// dialog: the game's row is "stopped" with five right answers.
async function playLevelToMenu(page, log) {
  let from = log.size;
  await page.click("#start-button");
  for (let i = 0; i < 5; ++i) from = await answerRightByClick(page, log, from);
  const dialog = await log.waitFor(isModal, { from, what: "the level dialog" });
  assertEqual(dialog.payload.secondaryAction, "menu", "the level dialog's second button");
  await page.click("#modal-secondary");
  await page.click("#stop-confirm");
  await log.waitFor(isMenu, { from: dialog.index + 1, what: "the menu after the level" });
}

async function startTrial(page, log) {
  const from = log.size;
  await page.click("#start-button");
  return log.waitFor(isTrial, { from, what: "the first trial" });
}

// ---------------------------------------------------------------- offline

// After one visit the page starts with no connection (the browser offline
// and the server gone), plays a level and keeps its row, also across another
// offline start. Game time runs on the test's clock.
async function playsOfflineAfterOneVisit({ browser, site }) {
  const server = await startServer(site);
  const origin = server.origin;
  let serving = true;
  try {
    await withContext(browser, async (context, tools) => {
      const page = await context.newPage();
      let log = await openGame(page, tools, origin);
      await waitForWorker(page, site, "after the first visit");

      await context.setOffline(true);
      await server.close();
      serving = false;
      assertEqual(await page.evaluate(() => fetch("/not-kept.txt", { cache: "no-store" }).then(() => "online", () => "offline")),
                  "offline", "the page has no connection");
      log = tools.reset(page);
      await page.reload();
      await log.waitFor(isMenu, { what: "the menu offline", timeout: 20000 });
      assert(await page.evaluate(() => !!navigator.serviceWorker.controller), "the offline page runs under the worker");
      assertEqual(await page.evaluate(() => document.getElementById("loading").hidden), true, "the loading notice is gone");

      await playLevelToMenu(page, log);
      const rows = await waitRows(page, 1, "after a level offline");
      assertEqual(`${rows[0].status}|${rows[0].correct_actions}|${rows[0].wrong_actions}|${rows[0].score}`,
                  "stopped|5|0|5", "the offline game's row");
      const stored = await storeCsv(page);

      // Another offline start: the row is there before the game starts.
      log = tools.reset(page);
      await page.reload();
      await log.waitFor(isMenu, { what: "the menu on a second offline start", timeout: 20000 });
      assertEqual(await storeCsv(page), stored, "the record store after an offline restart");
      assertEqual(await readRecords(page), stored, "the game's copy of the file after an offline restart");
      await context.setOffline(false);
      tools.assertSameOrigin(origin);
    }, {}, [virtualClock(60)]);
  } finally {
    if (serving) await server.close();
  }
}

// A cache that lost files after the install (the browser cleared part of
// the site's storage): the page still gets each file it asks for, from the
// network through the worker, which keeps it again; the start also fetches
// the files the page does not ask for. Then the site starts with no
// connection, its record store there.
async function workerRepairsItsCache({ browser, site }) {
  const server = await startServer(site);
  const origin = server.origin;
  let serving = true;
  const name = CACHE_PREFIX + cacheKey(site);
  const LOST = ["records_store.js", "icons/icon-512.png"];
  const cachedFiles = async (page) => (await workerState(page, name)).files[name] || [];
  try {
    await withContext(browser, async (context, tools) => {
      const page = await context.newPage();
      let log = await openGame(page, tools, origin);
      await waitForWorker(page, site, "after the first visit");
      await page.evaluate(async ({ name, lost }) => {
        const cache = await caches.open(name);
        for (const file of lost) await cache.delete(new URL(file, location.href).href);
      }, { name, lost: LOST });
      const left = await cachedFiles(page);
      assertEqual(LOST.filter((f) => left.includes(f)).join(" "), "", "the files are gone from the cache");

      log = tools.reset(page);
      await page.reload();
      await log.waitFor(isMenu, { what: "the menu with files missing from the cache", timeout: 20000 });
      assert(await page.evaluate(() => typeof window.__mirelRecords.rowFault === "function"),
             "the store's script came from the network");
      let files = [];
      for (let i = 0; i < 100 && JSON.stringify(files) !== JSON.stringify(siteFiles(site)); ++i) {
        if (i > 0) await new Promise((r) => setTimeout(r, 100));
        files = await cachedFiles(page);
      }
      assertEqual(JSON.stringify(files), JSON.stringify(siteFiles(site)), "the cache holds the whole site again");

      await context.setOffline(true);
      await server.close();
      serving = false;
      log = tools.reset(page);
      await page.reload();
      await log.waitFor(isMenu, { what: "the menu offline", timeout: 20000 });
      assertEqual(await page.evaluate(() => document.getElementById("menu-status").textContent), "",
                  "offline, the record store is there: no warning");
      assertEqual(await page.evaluate(() => fetch("icons/icon-512.png").then((r) => r.status, () => "failed")), 200,
                  "offline, the icon the page never asked for comes from the cache");
      await context.setOffline(false);
    });
  } finally {
    if (serving) await server.close();
  }
}

// ---------------------------------------------------------------- manifest

function pngSize(bytes) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert(bytes.subarray(0, 8).equals(signature), "a PNG signature");
  assertEqual(bytes.toString("latin1", 12, 16), "IHDR", "the PNG's first chunk");
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

// The page links a manifest that makes it installable, with icons that
// decode at their sizes; the maskable icon is full bleed with its drawing in
// the safe circle.
async function installable({ origin, site }) {
  // A profile on disk: Chromium never offers to install from a private one.
  const profile = tempDir("mirel-web-profile-");
  const context = await launchPersistent(profile);
  try {
    const tools = await instrument(context);
    const page = context.pages()[0] || (await context.newPage());
    await openGame(page, tools, origin);
    const links = await page.evaluate(() => ({
      manifest: document.querySelector('link[rel="manifest"]')?.href,
      touch: document.querySelector('link[rel="apple-touch-icon"]')?.href,
      icon: document.querySelector('link[rel="icon"]')?.href,
      theme: document.querySelector('meta[name="theme-color"]')?.content,
    }));
    assertEqual(links.manifest, origin + "/manifest.webmanifest", "the page's manifest link");

    const response = await context.request.get(links.manifest);
    assertEqual(response.status(), 200, "manifest status");
    assertEqual(response.headers()["content-type"], "application/manifest+json", "manifest content type");
    const manifest = JSON.parse(await response.text());
    const fields = ["name", "short_name", "lang", "dir", "start_url", "scope", "display", "orientation"];
    assertEqual(JSON.stringify(fields.map((f) => manifest[f])),
                JSON.stringify(["모라벨", "모라벨", "ko", "ltr", "./", "./", "standalone", "any"]), "manifest fields");
    assertEqual(manifest.background_color, "#f9f9fd", "background colour (the page's)");
    assertEqual(manifest.theme_color, links.theme, "the manifest's theme colour is the page's");
    assert(/^#[0-9a-f]{6}$/.test(manifest.theme_color), "theme colour");

    // Every icon: listed size = file size, decodable by the browser.
    const wanted = ["192x192 any", "512x512 any", "512x512 maskable"];
    const listed = manifest.icons.map((i) => `${i.sizes} ${i.purpose || "any"}`).sort();
    assertEqual(JSON.stringify(listed), JSON.stringify(wanted), "the manifest's icons");
    const iconUrls = [...manifest.icons.map((i) => new URL(i.src, links.manifest).href), links.touch, links.icon];
    for (const url of iconUrls) {
      const r = await context.request.get(url);
      assertEqual(`${r.status()} ${r.headers()["content-type"]}`, "200 image/png", `${url} answer`);
      const entry = manifest.icons.find((i) => new URL(i.src, links.manifest).href === url);
      const size = pngSize(await r.body());
      if (entry) assertEqual(size, entry.sizes, `${url} size`);
      const decoded = await page.evaluate(async (u) => {
        const bitmap = await createImageBitmap(await (await fetch(u)).blob());
        return `${bitmap.width}x${bitmap.height}`;
      }, url);
      assertEqual(decoded, size, `${url} decodes`);
    }

    // The maskable icon: opaque everywhere; outside the safe circle (40 % of
    // the size around the middle) only its background colour.
    const maskable = manifest.icons.find((i) => i.purpose === "maskable");
    const check = await page.evaluate(async (u) => {
      const bitmap = await createImageBitmap(await (await fetch(u)).blob());
      const c = new OffscreenCanvas(bitmap.width, bitmap.height);
      const g = c.getContext("2d");
      g.drawImage(bitmap, 0, 0);
      const { data, width, height } = g.getImageData(0, 0, bitmap.width, bitmap.height);
      const bg = [data[0], data[1], data[2]];
      let transparent = 0;
      let outside = 0;
      let inside = 0;
      for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
          const i = 4 * (y * width + x);
          if (data[i + 3] < 255) transparent += 1;
          const far = Math.hypot(x + 0.5 - width / 2, y + 0.5 - height / 2) > 0.4 * width;
          const differs = Math.abs(data[i] - bg[0]) + Math.abs(data[i + 1] - bg[1]) + Math.abs(data[i + 2] - bg[2]) > 24;
          if (differs && far) outside += 1;
          if (differs && !far) inside += 1;
        }
      }
      return { transparent, outside, inside, total: width * height };
    }, new URL(maskable.src, links.manifest).href);
    assertEqual(check.transparent, 0, "transparent pixels of the maskable icon");
    assertEqual(check.outside, 0, "drawing outside the maskable icon's safe circle");
    assert(check.inside > check.total / 20, "the maskable icon has its drawing");

    // Chromium's own verdict, once the worker runs.
    await waitForWorker(page, site, "the worker");
    const cdp = await context.newCDPSession(page);
    const app = await cdp.send("Page.getAppManifest");
    assertEqual(JSON.stringify(app.errors), "[]", "Chromium's manifest errors");
    const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
    assertEqual(JSON.stringify(installabilityErrors), "[]", "Chromium's installability errors");
    tools.assertSameOrigin(origin);
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// ---------------------------------------------------------------- updates

const VERSION_MARK = (n) => `\nwindow.__siteVersion = ${n};\n`;
const versionOf = (page) => page.evaluate(() => window.__siteVersion || 1);

// A changed site: the open pages go on untouched, the browser installs the
// new worker in the background, and the next start runs the new version.
async function nextStartRunsNewVersion({ browser, site }) {
  const { dir, copy } = copySite(site);
  const server = await startServer(copy);
  try {
    await withContext(browser, async (context, tools) => {
      // Document loads of each page after it opened (a game's own history
      // entry is no load).
      const navigations = new Map();
      const watch = (page) => {
        navigations.set(page, 0);
        page.on("domcontentloaded", () => navigations.set(page, navigations.get(page) + 1));
      };
      const first = await context.newPage();
      const firstLog = await openGame(first, tools, server.origin);
      watch(first);
      await waitForWorker(first, copy, "version 1");
      await first.evaluate(() => { window.__neverReloaded = true; });

      // Version 2 on the server; a new tab starts from the cache (version 1)
      // and the browser fetches version 2 meanwhile.
      fs.appendFileSync(path.join(copy, "install.js"), VERSION_MARK(2));
      finishSite(copy, WORKER_TEMPLATE);
      const second = await context.newPage();
      await openGame(second, tools, server.origin);
      watch(second);
      assertEqual(await versionOf(second), 1, "the start right after the change runs what the browser has");
      await waitForWorker(second, copy, "version 2");

      // The open pages were not reloaded, and the first still plays.
      for (const p of [first, second]) {
        assertEqual(navigations.get(p), 0, "navigations of an open page");
        assertEqual(await versionOf(p), 1, "an open page keeps its version");
      }
      assert(await first.evaluate(() => window.__neverReloaded === true), "the first page is the same page");
      await startTrial(first, firstLog);

      // The next start, a new tab or a reload, runs version 2.
      const third = await context.newPage();
      await openGame(third, tools, server.origin);
      assertEqual(await versionOf(third), 2, "a new tab after the update");
      let log = tools.reset(second);
      await second.reload();
      await log.waitFor(isMenu, { what: "the menu after a reload", timeout: 20000 });
      assertEqual(await versionOf(second), 2, "a reload after the update");

      // Version 3 while the first page stays open: shown again, it has the
      // browser look for a new version, which the next start runs.
      fs.appendFileSync(path.join(copy, "install.js"), VERSION_MARK(3));
      finishSite(copy, WORKER_TEMPLATE);
      await first.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
      await waitForWorker(first, copy, "version 3");
      assertEqual(navigations.get(first), 0, "the first page was never reloaded");
      assert(isTrial(firstLog.last) || isFeedback(firstLog.last), "the first page's game goes on");
      log = tools.reset(third);
      await third.reload();
      await log.waitFor(isMenu, { what: "the menu after the third version", timeout: 20000 });
      assertEqual(await versionOf(third), 3, "a reload after the third version");
      tools.assertSameOrigin(server.origin);
    });
  } finally {
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// ---------------------------------------------------------------- records

// Rows stored before the worker exists stay as they are through its install
// and activation and through an update; the worker removes only its own old
// caches. Game time runs on the test's clock.
async function workerLeavesRecordsAlone({ browser, site }) {
  const { dir, copy } = copySite(site);
  const worker = fs.readFileSync(path.join(copy, "sw.js"));
  fs.rmSync(path.join(copy, "sw.js"));
  fs.rmSync(path.join(copy, "sw.js.gz"), { force: true });
  const server = await startServer(copy);
  try {
    await withContext(browser, async (context, tools) => {
      // No worker yet: a game's row goes into the store.
      const page = await context.newPage();
      let log = await openGame(page, tools, server.origin);
      await playLevelToMenu(page, log);
      await waitRows(page, 1, "before the worker");
      const rawBefore = await rawStore(page);
      assert(JSON.parse(rawBefore).rows.length === 1, "the row is in IndexedDB");
      assertEqual((await workerState(page)).active, null, "no worker while sw.js is missing");
      await page.evaluate(async () => (await caches.open("someone-else")).put("/x", new Response("kept")));

      // The worker arrives: installs and activates beside the stored row.
      fs.writeFileSync(path.join(copy, "sw.js"), worker);
      log = tools.reset(page);
      await page.reload();
      await log.waitFor(isMenu, { what: "the menu", timeout: 20000 });
      await waitForWorker(page, copy, "the new worker");
      assertEqual(await rawStore(page), rawBefore, "the record store after the worker's install");

      // An update: a new worker, the old cache removed; the store and any
      // cache not the site's untouched.
      fs.appendFileSync(path.join(copy, "style.css"), "\n/* changed */\n");
      finishSite(copy, WORKER_TEMPLATE);
      log = tools.reset(page);
      await page.reload();
      await log.waitFor(isMenu, { what: "the menu after the change", timeout: 20000 });
      await waitForWorker(page, copy, "the updated worker");
      assertEqual(await rawStore(page), rawBefore, "the record store after an update");
      assert((await workerState(page)).caches.includes("someone-else"), "a cache that is not the site's stays");

      // A game under the worker adds its row after the first.
      await playLevelToMenu(page, log);
      const rows = await waitRows(page, 2, "after a game under the worker");
      assertEqual(rows.map((r) => `${r.status}|${r.correct_actions}`).join(" "), "stopped|5 stopped|5", "both rows");
    }, {}, [virtualClock(60)]);
  } finally {
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// ---------------------------------------------------------------- server

// One request with the path sent as written (no normalising by a client).
function request(origin, rawPath, { method = "GET", headers = {} } = {}) {
  const { hostname, port } = new URL(origin);
  return new Promise((resolve, reject) => {
    const req = http.request({ hostname, port, path: rawPath, method, headers }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on("error", reject);
    req.end();
  });
}

async function serverAnswers({ site }) {
  const { dir, copy } = copySite(site);
  const secret = "not for the web " + Date.now();
  fs.writeFileSync(path.join(dir, "secret.txt"), secret);
  fs.writeFileSync(path.join(copy, ".hidden"), secret);
  const server = await startSiteServer(copy);
  try {
    const { origin } = server;
    const files = [
      // [request path, file, content type, sent compressed when allowed]
      ["/", "index.html", "text/html; charset=utf-8", true],
      ["/index.html", "index.html", "text/html; charset=utf-8", true],
      ["/app.js", "app.js", "text/javascript; charset=utf-8", true],
      ["/sw.js", "sw.js", "text/javascript; charset=utf-8", true],
      ["/style.css", "style.css", "text/css; charset=utf-8", true],
      ["/series_reasoning.wasm", "series_reasoning.wasm", "application/wasm", true],
      ["/manifest.webmanifest", "manifest.webmanifest", "application/manifest+json", true],
      ["/icons/icon-512.png", "icons/icon-512.png", "image/png", false],
    ];
    for (const [url, file, type, compressible] of files) {
      const bytes = fs.readFileSync(path.join(copy, file));
      const gzip = await request(origin, url, { headers: { "accept-encoding": "gzip, deflate, br" } });
      const plain = await request(origin, url, { headers: { "accept-encoding": "identity" } });
      const none = await request(origin, url);
      const refused = await request(origin, url, { headers: { "accept-encoding": "gzip;q=0, deflate" } });
      for (const [what, r] of [["gzip", gzip], ["identity", plain], ["no header", none], ["gzip;q=0", refused]]) {
        assertEqual(`${r.status} ${r.headers["content-type"]}`, `200 ${type}`, `${url} (${what}) status and type`);
        assertEqual(r.headers["cache-control"], "no-cache", `${url} (${what}) caching`);
      }
      for (const [what, r] of [["identity", plain], ["no header", none], ["gzip;q=0", refused]]) {
        assertEqual(r.headers["content-encoding"], undefined, `${url} (${what}) encoding`);
        assert(r.body.equals(bytes), `${url} (${what}) sends the file's bytes`);
      }
      if (compressible) {
        assertEqual(gzip.headers["content-encoding"], "gzip", `${url} sent compressed`);
        assertEqual(gzip.headers.vary, "Accept-Encoding", `${url} Vary`);
        assertEqual(plain.headers.vary, "Accept-Encoding", `${url} Vary, plain`);
        assert(gzip.body.length < bytes.length, `${url} compressed is smaller`);
        assert(zlib.gunzipSync(gzip.body).equals(bytes), `${url} unpacks to the file`);
        assert(gzip.headers.etag !== plain.headers.etag, `${url}: the two forms have their own ETag`);
      } else {
        assertEqual(gzip.headers["content-encoding"], undefined, `${url} is never compressed`);
        assert(gzip.body.equals(bytes), `${url} bytes`);
      }
      assertEqual(Number(gzip.headers["content-length"]), gzip.body.length, `${url} length`);

      // HEAD: the GET's headers without a body.
      const head = await request(origin, url, { method: "HEAD", headers: { "accept-encoding": "gzip" } });
      assertEqual(head.status, 200, `${url} HEAD status`);
      assertEqual(head.body.length, 0, `${url} HEAD body`);
      for (const h of ["content-type", "content-length", "content-encoding", "etag"]) {
        assertEqual(head.headers[h], gzip.headers[h], `${url} HEAD ${h}`);
      }

      // 304 for the ETag the browser holds, for either form.
      for (const [what, r, enc] of [["gzip", gzip, "gzip"], ["identity", plain, "identity"]]) {
        const again = await request(origin, url, { headers: { "accept-encoding": enc, "if-none-match": r.headers.etag } });
        assertEqual(`${again.status} ${again.body.length}`, "304 0", `${url} (${what}) unchanged`);
        assertEqual(again.headers.etag, r.headers.etag, `${url} (${what}) 304 ETag`);
      }
      const other = await request(origin, url, { headers: { "if-none-match": '"other"' } });
      assertEqual(other.status, 200, `${url} with another ETag`);
    }

    // A file changed after the build is sent as it is, not its old copy.
    const changed = "/* changed after the build */\n" + fs.readFileSync(path.join(copy, "style.css"), "utf8");
    const later = new Date(Date.now() + 5000);
    fs.writeFileSync(path.join(copy, "style.css"), changed);
    fs.utimesSync(path.join(copy, "style.css"), later, later);
    const fresh = await request(origin, "/style.css", { headers: { "accept-encoding": "gzip" } });
    assertEqual(fresh.headers["content-encoding"], undefined, "a file newer than its copy");
    assertEqual(fresh.body.toString(), changed, "the changed file");

    // Nothing outside the site, nor hidden, nor anything it does not have.
    const refusedPaths = [
      "/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt", "/icons/..%2f..%2fsecret.txt",
      "/icons/%2e%2e/%2e%2e/secret.txt", "/..%5csecret.txt", "/%252e%252e/secret.txt", "/.hidden",
      "/%2ehidden", "/missing.js", "/icons/", "/icons", "/%E0%A4%A", "/index.html%00",
    ];
    for (const p of refusedPaths) {
      const r = await request(origin, p);
      assert(r.status === 404 || r.status === 403 || r.status === 400, `${p}: refused, got ${r.status}`);
      assert(!r.body.toString().includes(secret), `${p}: the secret stays secret`);
    }
    assertEqual((await request(origin, "/index.html", { method: "POST" })).status, 405, "POST");
    assertEqual((await request(origin, "/index.html?v=2#x")).status, 200, "a query is ignored");
  } finally {
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

export const tests = [
  { name: "offline: after one visit the page starts, plays a level and keeps its row with no connection",
    fn: playsOfflineAfterOneVisit },
  { name: "offline: a file missing from the worker's cache is served and kept again; a start fetches the rest",
    fn: workerRepairsItsCache },
  { name: "offline: the manifest makes the page installable, with its icons", fn: installable },
  { name: "offline: a changed site runs from the next start; an open page is never reloaded",
    fn: nextStartRunsNewVersion },
  { name: "offline: the worker leaves the stored records alone", fn: workerLeavesRecordsAlone, long: true },
  { name: "offline: the site's server sends types, gzip when accepted, HEAD, 304, nothing outside",
    fn: serverAnswers },
];
