// Browser build benchmark, in Debian's headless Chromium:
//   - bytes the page downloads (page, script, program, data), uncompressed;
//   - time from navigation to the game's first state payload;
//   - main-thread busy time while the game waits for input in the menu, in the
//     guide, in a trial and in a level dialog (CDP Performance.getMetrics
//     TaskDuration), with the animation frames the page ran meanwhile (none
//     once the game's frame loop has gone to sleep);
//   - the whole site's size (every file a visitor may fetch: page, scripts,
//     style, program, manifest, worker, icons), stored and each file under
//     gzip -9, against the budget (scripts/site_budget.mjs), with the
//     largest files and the program's largest parts;
//   - on a slow mobile line (CDP Network.emulateNetworkConditions: 1.6 Mbit/s
//     down, 750 kbit/s up, 150 ms latency), served by the site's own server
//     (scripts/serve_site.mjs, gzip), the time to the first payload on a first
//     visit and on a repeat visit answered by the service worker;
//   - on the real clock (the tests judge game time on a clock of their own):
//     how long the answer message stays up on screens of 30, 60 and 144 Hz,
//     by the wall clock and by the page's refreshes, and how long after a key
//     on an idle trial the picture changes.
// Run with scripts/web.sh bench (builds the site first), or
//   MIREL_SITE=build-web/site node bench/web_bench.mjs
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startServer as startSiteServer } from "../scripts/serve_site.mjs";
import { BUDGET, report as budgetReport, siteSizes } from "../scripts/site_budget.mjs";
import {
  startServer,
  launchBrowser,
  instrument,
  isMenu,
  isTrial,
  isModal,
  refreshScript,
  answerRightByClick,
  waitForSleep,
} from "../web/tests/harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.env.MIREL_SITE || path.join(here, "..", "build-web", "site"));
const LOAD_RUNS = Number(process.env.MIREL_BENCH_LOADS || 5);
const IDLE_SECONDS = Number(process.env.MIREL_BENCH_IDLE_SECONDS || 10);
const MESSAGE_RUNS = Number(process.env.MIREL_BENCH_MESSAGES || 5);
const MESSAGE_RATES = [30, 60, 144];

const TARGET_BYTES = 1.5 * 1024 * 1024;
const TARGET_FIRST_PAYLOAD_MS = 1000;
const TARGET_BUSY = 0.01;
const TARGET_SLOW_FIRST_MS = 3000;
const TARGET_SLOW_REPEAT_MS = 500;
// Measured on this machine before the site was compressed, installable and
// kept by a service worker, for reference beside today's figures.
const BEFORE_SITE_STORED = "1.69 MB";
const BEFORE_SITE_GZIP = "617 KB";
const BEFORE_SLOW_FIRST = "about 9.6 s";
const BEFORE_SLOW_REPEAT = "— (no worker)";

// A slow mobile line, in CDP's units (bytes per second, ms).
const SLOW_LINE = {
  offline: false,
  latency: 150,
  downloadThroughput: 1.6e6 / 8,
  uploadThroughput: 750e3 / 8,
};

function kindOf(url) {
  const name = new URL(url).pathname;
  if (name.endsWith(".wasm")) return "wasm";
  if (name.endsWith(".data")) return "data";
  if (name.endsWith("series_reasoning.js")) return "js";
  return "page";
}

const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Records the moment (ms since navigation start) of the first payload.
const FIRST_PAYLOAD = `(() => {
  let ui;
  Object.defineProperty(window, "__mirelGameUi", {
    configurable: true,
    get() { return ui; },
    set(value) {
      const original = value.setState;
      value.setState = function (text) {
        if (window.__benchFirstPayload === undefined) window.__benchFirstPayload = performance.now();
        return original.apply(this, arguments);
      };
      ui = value;
    },
  });
})();`;

// A fresh browser context on the slow line: the first visit's time to the
// first payload; then, once the service worker is in charge, a second
// navigation's.
async function measureSlowLine(browser, origin) {
  const first = [];
  const repeat = [];
  for (let run = 0; run < LOAD_RUNS; ++run) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(FIRST_PAYLOAD);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions", SLOW_LINE);
    const payloadTime = () =>
      page.waitForFunction(() => window.__benchFirstPayload !== undefined, null, { timeout: 60000 })
        .then(() => page.evaluate(() => window.__benchFirstPayload));
    await page.goto(origin + "/index.html");
    first.push(await payloadTime());
    await page.waitForFunction(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      return !!(reg && reg.active && reg.active.state === "activated" && navigator.serviceWorker.controller);
    }, null, { timeout: 60000, polling: 100 });
    await page.goto(origin + "/index.html");
    repeat.push(await payloadTime());
    await context.close();
  }
  return { first, repeat };
}

async function measureLoads(browser, origin) {
  const bytes = new Map();
  const times = [];
  for (let run = 0; run < LOAD_RUNS; ++run) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(FIRST_PAYLOAD);
    const page = await context.newPage();
    const responses = [];
    page.on("response", (r) => responses.push(r));
    await page.goto(origin + "/index.html");
    await page.waitForFunction(() => window.__benchFirstPayload !== undefined, null, { timeout: 20000 });
    times.push(await page.evaluate(() => window.__benchFirstPayload));
    if (run === 0) {
      for (const r of responses) {
        if (!r.url().startsWith(origin)) continue;
        const body = await r.body().catch(() => Buffer.alloc(0));
        bytes.set(new URL(r.url()).pathname, { kind: kindOf(r.url()), size: body.length });
      }
    }
    await context.close();
  }
  return { bytes, times };
}

// Main-thread task time over `seconds` of waiting, as a share of the time,
// and the animation frames per second the page ran (pages set up with
// refreshScript).
async function busyShare(cdp, seconds, page) {
  const read = async () => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
    const frames = await page.evaluate(() => (window.__refreshes ? window.__refreshes.ran : NaN));
    return { task: m.TaskDuration, script: m.ScriptDuration, at: m.Timestamp, frames };
  };
  const a = await read();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const b = await read();
  const span = b.at - a.at;
  return { busy: (b.task - a.task) / span, script: (b.script - a.script) / span, span,
           fps: (b.frames - a.frames) / span };
}

// For comparison, the same page with another script in place of the game:
// an empty requestAnimationFrame loop (the browser's own cost of running a
// frame loop at all), or nothing (the floor of a page that only waits).
async function measureBaseline(browser, origin, body) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(refreshScript(0));
  await context.route("**/series_reasoning.js", (route) =>
    route.fulfill({ status: 200, contentType: "text/javascript", body }));
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable", { timeDomain: "timeTicks" });
  await page.goto(origin + "/index.html");
  await new Promise((r) => setTimeout(r, 500));
  const result = await busyShare(cdp, IDLE_SECONDS, page);
  await context.close();
  return result;
}


async function measureIdle(browser, origin) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(refreshScript(0));
  const tools = await instrument(context);
  const page = await context.newPage();
  const log = tools.reset(page);
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable", { timeDomain: "timeTicks" });
  await page.goto(origin + "/index.html");
  await log.waitFor(isMenu, { timeout: 20000, what: "the menu" });
  await new Promise((r) => setTimeout(r, 500));
  const results = [];
  results.push(["menu", await busyShare(cdp, IDLE_SECONDS, page)]);

  let from = log.size;
  await page.click("#guide-button");
  await log.waitFor(isModal, { from, what: "the guide" });
  await new Promise((r) => setTimeout(r, 300));
  results.push(["guide", await busyShare(cdp, IDLE_SECONDS, page)]);
  from = log.size;
  await page.click("#modal-primary");
  await log.waitFor(isMenu, { from, what: "the menu after the guide" });

  from = log.size;
  await page.click("#start-button");
  await log.waitFor(isTrial, { from, what: "the first trial" });
  await new Promise((r) => setTimeout(r, 300));
  results.push(["trial", await busyShare(cdp, IDLE_SECONDS, page)]);

  for (let i = 0; i < 5; ++i) from = await answerRightByClick(page, log, from);
  await log.waitFor(isModal, { from, what: "the level dialog" });
  await new Promise((r) => setTimeout(r, 300));
  results.push(["level dialog", await busyShare(cdp, IDLE_SECONDS, page)]);
  await context.close();
  return results;
}

// Each showing of the answer message: when it came and went by the wall
// clock (Date.now) and by the page's refreshes (refreshScript's time of the
// refresh that put it up or took it down); and when the page's picture first
// changed after a key.
const MESSAGE_WATCH = `(() => {
  const shown = [];
  window.__benchToasts = shown;
  window.__benchChange = null;
  document.addEventListener("DOMContentLoaded", () => {
    const el = document.getElementById("toast");
    new MutationObserver(() => {
      const wall = Date.now();
      const page = window.__refreshes.at;
      const open = shown.length > 0 && shown[shown.length - 1].goneWall === undefined ? shown[shown.length - 1] : null;
      if (el.textContent !== "" && !open) shown.push({ wall, page });
      else if (el.textContent === "" && open) Object.assign(open, { goneWall: wall, gonePage: page });
      if (window.__benchKeyAt !== undefined && window.__benchChange === null) {
        window.__benchChange = performance.now() - window.__benchKeyAt;
      }
    }).observe(el, { childList: true, characterData: true, subtree: true });
  });
  window.addEventListener("keydown", () => { window.__benchKeyAt = performance.now(); window.__benchChange = null; },
                          true);
})();`;

// MESSAGE_RUNS answers by Space at each rate on a timer-driven screen of
// that rate (refreshScript), and at the browser's own rate for the wake.
async function measureMessages(browser, origin) {
  const results = [];
  for (const hz of [...MESSAGE_RATES, 0]) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(refreshScript(hz));
    await context.addInitScript(MESSAGE_WATCH);
    const tools = await instrument(context);
    const page = await context.newPage();
    const log = tools.reset(page);
    await page.goto(origin + "/index.html");
    await log.waitFor(isMenu, { timeout: 20000, what: "the menu" });
    let from = log.size;
    await page.click("#start-button");
    let screen = await log.waitFor(isTrial, { from, what: "the first trial" });
    const wakes = [];
    for (let i = 0; i < MESSAGE_RUNS; ++i) {
      await waitForSleep(page);
      await page.keyboard.press("Space");
      const shown = await log.waitFor(() => true, { from: screen.index + 1, what: "the answer message" });
      wakes.push(await page.evaluate(() => window.__benchChange));
      screen = await log.waitFor(() => true, { from: shown.index + 1, what: "the screen after the message" });
      if (!isTrial(screen.payload)) break;
    }
    const shown = (await page.evaluate(() => window.__benchToasts)).filter((t) => t.goneWall !== undefined);
    results.push({ hz, wall: shown.map((t) => t.goneWall - t.wall), page: shown.map((t) => t.gonePage - t.page),
                   wakes: wakes.filter((w) => typeof w === "number") });
    await context.close();
  }
  return results;
}

function table(rows) {
  const widths = rows[0].map((_, i) => Math.max(...rows.map((r) => String(r[i]).length)));
  return rows.map((r) => r.map((c, i) => String(c).padEnd(widths[i])).join("  ")).join("\n");
}

async function main() {
  const server = await startServer(site);
  const hosted = await startSiteServer(site);
  const browser = await launchBrowser();
  try {
    const { bytes, times } = await measureLoads(browser, server.origin);
    const slow = await measureSlowLine(browser, hosted.origin);
    const idle = await measureIdle(browser, server.origin);
    const messages = await measureMessages(browser, server.origin);
    const loopOnly = await measureBaseline(browser, server.origin, "(function f() { requestAnimationFrame(f); })();");
    const noLoop = await measureBaseline(browser, server.origin, "");

    const byKind = { page: 0, js: 0, wasm: 0, data: 0 };
    for (const { kind, size } of bytes.values()) byKind[kind] += size;
    const total = Object.values(byKind).reduce((a, b) => a + b, 0);

    console.log(`Browser build (${site})\n`);
    console.log(table([
      ["file", "kind", "bytes"],
      ...[...bytes.entries()].map(([name, { kind, size }]) => [name, kind, `${size} (${kb(size)})`]),
    ]));
    console.log("");
    const ok = (good) => (good ? "ok" : "OVER");
    const firstMedian = median(times);
    const rows = [
      ["measure", "value", "target", ""],
      ["download: page (html, css, app.js)", kb(byKind.page), "", ""],
      ["download: js (series_reasoning.js)", kb(byKind.js), "", ""],
      ["download: wasm", kb(byKind.wasm), "", ""],
      ["download: data", kb(byKind.data), "", ""],
      ["download: total", kb(total), "<= 1536.0 KiB", ok(total <= TARGET_BYTES)],
      [`first payload (median of ${times.length})`, `${firstMedian.toFixed(0)} ms`, "<= 1000 ms",
       ok(firstMedian <= TARGET_FIRST_PAYLOAD_MS)],
      ["first payload (slowest)", `${Math.max(...times).toFixed(0)} ms`, "", ""],
    ];
    const fps = (r) => `${r.fps.toFixed(1)} /s`;
    for (const [where, r] of idle) {
      rows.push([`main thread busy, idle ${where} (${r.span.toFixed(1)} s)`, `${(r.busy * 100).toFixed(2)} %`,
                 `<= ${TARGET_BUSY * 100} %`, ok(r.busy <= TARGET_BUSY)]);
      rows.push([`  of which script`, `${(r.script * 100).toFixed(2)} %`, "", ""]);
      rows.push([`  animation frames`, fps(r), "", ""]);
    }
    for (const [what, r] of [["empty frame loop", loopOnly], ["no frame loop", noLoop]]) {
      rows.push([`for comparison: ${what} (${r.span.toFixed(1)} s)`, `${(r.busy * 100).toFixed(2)} %`, "", ""]);
      rows.push([`  animation frames`, fps(r), "", ""]);
    }
    console.log(table(rows));

    // The real clock.
    console.log("");
    const spread = (xs) => (xs.length ? `${median(xs).toFixed(0)} ms (${Math.min(...xs).toFixed(0)}..${Math.max(...xs).toFixed(0)})` : "-");
    const clockRows = [["on the real clock", "median (lowest..highest)", "game's own"]];
    for (const m of messages.filter((r) => r.hz > 0)) {
      clockRows.push([`answer message at ${m.hz} Hz, wall clock (${m.wall.length})`, spread(m.wall), "1000 ms"]);
      clockRows.push([`  by the page's refreshes`, spread(m.page), ""]);
    }
    const own = messages.find((r) => r.hz === 0);
    clockRows.push([`answer message at the browser's rate, wall clock (${own.wall.length})`, spread(own.wall), "1000 ms"]);
    clockRows.push([`key on an idle trial to the message (${own.wakes.length})`, spread(own.wakes), ""]);
    console.log(table(clockRows));

    // The whole site, and the slow line.
    // The files largest first, the budget, and the program's largest parts.
    const { stored, gzip } = siteSizes(site);
    console.log("");
    console.log(budgetReport(site, process.env.MIREL_SYMBOLS || path.join(site, "..", "game", "series_reasoning.js.symbols")));
    console.log("");
    const ms = (t) => `${t.toFixed(0)} ms`;
    const firstSlow = median(slow.first);
    const repeatSlow = median(slow.repeat);
    console.log(table([
      ["measure", "value", "target", "", "before"],
      ["site: stored (all files)", `${stored} B`, `<= ${BUDGET.stored} B`, ok(stored <= BUDGET.stored),
       BEFORE_SITE_STORED],
      ["site: gzip -9 (each file)", `${gzip} B`, `<= ${BUDGET.gzip} B`, ok(gzip <= BUDGET.gzip),
       BEFORE_SITE_GZIP],
      [`slow line, first visit: first payload (median of ${slow.first.length})`, ms(firstSlow),
       `<= ${TARGET_SLOW_FIRST_MS} ms`, ok(firstSlow <= TARGET_SLOW_FIRST_MS), BEFORE_SLOW_FIRST],
      ["  slowest", ms(Math.max(...slow.first)), "", "", ""],
      [`slow line, repeat visit (worker): first payload (median of ${slow.repeat.length})`, ms(repeatSlow),
       `<= ${TARGET_SLOW_REPEAT_MS} ms`, ok(repeatSlow <= TARGET_SLOW_REPEAT_MS), BEFORE_SLOW_REPEAT],
      ["  slowest", ms(Math.max(...slow.repeat)), "", "", ""],
    ]));
  } finally {
    await browser.close();
    await server.close();
    await hosted.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
