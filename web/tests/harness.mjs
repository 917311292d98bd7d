// Shared pieces of the browser tests: a local static server for the built
// site, Debian's Chromium driven through playwright-core, a recorder of the
// payloads the game hands the page, and the rules that answer a trial.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { startServer as startSiteServer } from "../../scripts/serve_site.mjs";

const require = createRequire(import.meta.url);
const { chromium } = require("playwright-core");

export const CHROMIUM = process.env.MIREL_CHROMIUM || "/usr/bin/chromium";
export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
export const GAME_WIDTH = 1440;
export const GAME_HEIGHT = 900;
export const LOG_FILE = "/persistent/session_logs/orvel_52_series_reasoning_sessions.csv";

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

export function assertEqual(actual, expected, message) {
  if (actual !== expected) {
    throw new Error(`${message}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
  }
}

// ---------------------------------------------------------------- server

// Serves `root` on 127.0.0.1 at a free port, with the site's own server
// (scripts/serve_site.mjs: content types, gzip copies, ETag); resolves to
// { origin, close }. For the tests every answer says no-store, and the
// accessibility checker is served from the page's own origin besides.
export const AXE_PATH = "/__tests__/axe.min.js";
const AXE_FILE = fileURLToPath(new URL("../node_modules/axe-core/axe.min.js", import.meta.url));

export function startServer(root, options = {}) {
  return startSiteServer(root, { cacheControl: "no-store", extra: { [AXE_PATH]: AXE_FILE }, ...options });
}

// ---------------------------------------------------------------- browser

export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
}

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// Browser profile kept in `userDataDir`, so IndexedDB outlives a reload and a
// restart of the browser.
export function launchPersistent(userDataDir, options = {}) {
  return chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1280, height: 800 },
    acceptDownloads: true,
    ...options,
  });
}

// Wraps the page object's setState and setDetail as soon as the page
// installs them: every setState text is kept in window.__testCalls, every
// detail in window.__testDetails, and the test is told each payload with
// the detail that came with it (or before it), and each detail that came
// alone, once the game's frame is over, with the payload on display.
const RECORDER = `(() => {
  const calls = [];
  const details = [];
  window.__testCalls = calls;
  window.__testDetails = details;
  let ui;
  let detail = null;
  let lastState = null;
  let detailAlone = false;
  // The payload with its detail's members, for the virtual clock's stop.
  const merged = (text) => {
    if (detail === null) return text;
    try {
      const p = JSON.parse(text);
      const d = JSON.parse(detail);
      for (const k of Object.keys(d)) if (!(k in p)) p[k] = d[k];
      return JSON.stringify(p);
    } catch (e) {
      return text;
    }
  };
  const report = (text, fromState) => {
    try { if (window.__clockSawState) window.__clockSawState(merged(text)); } catch (e) {}
    try { if (window.__mirelTestState) window.__mirelTestState(text, detail, fromState); } catch (e) {}
  };
  Object.defineProperty(window, "__mirelGameUi", {
    configurable: true,
    get() { return ui; },
    set(value) {
      if (value && typeof value.setState === "function") {
        const original = value.setState;
        value.setState = function (text) {
          calls.push(text);
          lastState = text;
          detailAlone = false;
          report(text, true);
          return original.apply(this, arguments);
        };
      }
      if (value && typeof value.setDetail === "function") {
        const originalDetail = value.setDetail;
        value.setDetail = function (text) {
          details.push(text);
          detail = text;
          detailAlone = true;
          Promise.resolve().then(() => {
            if (!detailAlone || lastState === null) return;
            detailAlone = false;
            report(lastState, false);
          });
          return originalDetail.apply(this, arguments);
        };
      }
      ui = value;
    },
  });
})();`;

// Keeps the payloads of each page in order and lets a test wait for one.
// An entry is the payload with the members of its detail (trialKey,
// answerFocus, answerMarks, reviewLines, ...; `screen` the game's state);
// `texts` holds the payload text of each entry exactly as setState got it,
// and `stateCalls` counts the entries that were setState calls (the rest
// are details that came alone).
export class PayloadLog {
  constructor() {
    this.entries = [];
    this.texts = [];
    this.stateCalls = 0;
    this.waiters = [];
  }

  push(text, detail = null, fromState = true) {
    const payload = JSON.parse(text);
    if (typeof detail === "string") {
      for (const [key, value] of Object.entries(JSON.parse(detail))) {
        if (!(key in payload)) payload[key] = value;
      }
    }
    this.texts.push(text);
    if (fromState) this.stateCalls += 1;
    this.entries.push(payload);
    for (const w of [...this.waiters]) {
      const index = this.entries.length - 1;
      if (index >= w.from && w.predicate(payload)) {
        this.waiters.splice(this.waiters.indexOf(w), 1);
        clearTimeout(w.timer);
        w.resolve({ payload, index });
      }
    }
  }

  get last() {
    return this.entries[this.entries.length - 1];
  }

  get size() {
    return this.entries.length;
  }

  // The first payload at position >= from that satisfies predicate.
  waitFor(predicate, { from = 0, timeout = 15000, what = "payload" } = {}) {
    for (let i = from; i < this.entries.length; ++i) {
      if (predicate(this.entries[i])) return Promise.resolve({ payload: this.entries[i], index: i });
    }
    return new Promise((resolve, reject) => {
      const waiter = { predicate, from, resolve };
      waiter.timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        const last = this.last ? JSON.stringify(this.last).slice(0, 400) : "none";
        reject(new Error(`timed out waiting for ${what}; last payload: ${last}`));
      }, timeout);
      this.waiters.push(waiter);
    });
  }
}

// Prepares a context: payload recording, a list of every request the pages
// made (`requests`) and one of those the service worker made for itself
// (`workerRequests`: its script and its copy of the site).
export async function instrument(context) {
  const logs = new Map();
  const requests = [];
  const workerRequests = [];
  const logOf = (page) => {
    if (!logs.has(page)) logs.set(page, new PayloadLog());
    return logs.get(page);
  };
  await context.addInitScript(RECORDER);
  await context.exposeBinding("__mirelTestState", ({ page }, text, detail, fromState) =>
    logOf(page).push(text, detail, fromState));
  context.on("request", (request) => (request.serviceWorker() ? workerRequests : requests).push(request.url()));
  return {
    logOf,
    requests,
    workerRequests,
    assertSameOrigin: (origin) => assertSameOrigin([...requests, ...workerRequests], origin),
    // A reload starts a new page life: its payloads start a new log.
    reset(page) {
      logs.set(page, new PayloadLog());
      return logs.get(page);
    },
  };
}

// Every request the page made stayed on the page's own origin.
export function assertSameOrigin(requests, origin) {
  const foreign = requests.filter((u) => !u.startsWith(origin + "/") && !u.startsWith("blob:") && !u.startsWith("data:"));
  assert(foreign.length === 0, `requests left the page's origin: ${foreign.join(", ")}`);
}

// ---------------------------------------------------------------- the game

// The next payload that shows something new: a move of the selection
// (the detail's answerFocus) alone is not a new screen.
export function nextScreen(log, from, what) {
  const key = (p) => JSON.stringify({ ...p, answerFocus: 0 });
  return log.waitFor((p) => {
    const i = log.entries.indexOf(p);
    return i <= 0 || key(log.entries[i - 1]) !== key(p);
  }, { from, what });
}

export const isMenu = (p) => p.menuVisible === true;
export const isModal = (p) => p.modalVisible === true;
// A trial waiting for its answer: the top bar, the blocks, no feedback yet.
export const isTrial = (p) => p.hudVisible === true && p.toastText === "" && p.contentBlocks.length >= 4;
export const isFeedback = (p) => p.hudVisible === true && p.toastText !== "";

export function trialPosition(p) {
  const level = /^단계 (\d+)$/.exec(p.leftLines[0] || "");
  const question = /^문항 (\d+) \/ (\d+)$/.exec(p.leftLines[1] || "");
  const score = /^점수 (\d+)$/.exec(p.rightLines[0] || "");
  assert(level && question && score, `unexpected top bar ${JSON.stringify([p.leftLines, p.rightLines])}`);
  return { level: +level[1], question: +question[1], questions: +question[2], score: +score[1] };
}

const CYCLES = [
  ["월요일", "화요일", "수요일", "목요일", "금요일", "토요일", "일요일"],
  ["봄", "여름", "가을", "겨울"],
  ["1월", "2월", "3월", "4월", "5월", "6월", "7월", "8월", "9월", "10월", "11월", "12월"],
];

// The item that follows "a , b , c , d , ?".
export function solveSeries(prompt) {
  const parts = prompt.split(" , ");
  assert(parts.length === 5 && parts[4] === "?", `unexpected prompt ${JSON.stringify(prompt)}`);
  const items = parts.slice(0, 4);
  if (items.every((s) => /^-?\d+$/.test(s))) {
    const n = items.map(Number);
    const step = n[1] - n[0];
    assert(n[2] - n[1] === step && n[3] - n[2] === step, `not an even step: ${prompt}`);
    return String(n[3] + step);
  }
  const cycle = CYCLES.find((c) => items.every((s) => c.includes(s)));
  assert(cycle, `unknown series ${JSON.stringify(prompt)}`);
  const at = items.map((s) => cycle.indexOf(s));
  const step = (at[1] - at[0] + cycle.length) % cycle.length;
  for (let i = 1; i < 4; ++i) {
    assert((at[i] - at[i - 1] + cycle.length) % cycle.length === step, `not an even step: ${prompt}`);
  }
  const answer = cycle[(at[3] + step) % cycle.length];
  if (cycle.length === 4) assertEqual(answer, items[0], `season answer of ${prompt}`);
  return answer;
}

// The prompt block and the answer blocks of a trial payload.
export function trialBlocks(p) {
  const [prompt, ...options] = p.contentBlocks;
  return { prompt, options };
}

export async function canvasRect(page) {
  return page.evaluate(() => {
    const r = document.getElementById("canvas").getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
}

// The client position of a game-pixel point, through the canvas's CSS scale.
export function toClient(rect, gx, gy) {
  return {
    x: rect.left + (gx * rect.width) / GAME_WIDTH,
    y: rect.top + (gy * rect.height) / GAME_HEIGHT,
  };
}

export function blockCentre(rect, block) {
  return toClient(rect, block.x + block.w / 2, block.y + block.h / 2);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The game takes a click or touch that comes within this many ms of a new
// screen (trial, summary, menu, guide) for the second half of a double tap
// and ignores it; a test presses like a player who looked first. On a page
// with a virtual clock (given `page`) the clock is moved on instead of
// waiting.
export const PRESS_SETTLE_MS = 300;
export async function settleBeforePress(page) {
  if (page && (await page.evaluate(() => window.__clock !== undefined))) {
    await page.evaluate((ms) => window.__clock.advance(ms), PRESS_SETTLE_MS + 50);
  } else {
    await sleep(PRESS_SETTLE_MS + 50);
  }
}

// Answers the next trial (from payload `from` on) right, with a click on
// its answer over the canvas; resolves to the index after its message.
export async function answerRightByClick(page, log, from) {
  const trial = await log.waitFor(isTrial, { from, what: "a trial" });
  const { prompt, options } = trialBlocks(trial.payload);
  const right = options.findIndex((o) => o.text === solveSeries(prompt.text));
  const at = blockCentre(await canvasRect(page), options[right]);
  await settleBeforePress(page);
  await page.mouse.click(at.x, at.y);
  const feedback = await log.waitFor(isFeedback, { from: trial.index + 1, what: "feedback" });
  return feedback.index + 1;
}

// A key pressed and let go, as a quick tap: on a page with a virtual clock
// no refresh runs between its down and its up, as none would on a real
// screen, so the key's up goes where its down went even when the game
// moves on at once (the clock runs seconds of game in a blink, while the
// browser may take a while to deliver the up). The key waits until no
// element is active from a press before it: Chromium keeps a tapped
// element active for a moment, and a Space whose down and up come on
// either side of that moment's end does not press the button. A player's
// key comes later than that; the answer message used to keep a test's key
// later too.
export async function pressKey(page, key) {
  await page.waitForFunction(() => document.querySelector(":active") === null, null, { polling: 10 });
  const paused = await page.evaluate(() => {
    if (!window.__clock) return false;
    window.__clock.pause();
    return true;
  });
  try {
    await page.keyboard.press(key);
  } finally {
    if (paused) await page.evaluate(() => window.__clock.resume());
  }
}

// ---------------------------------------------------------------- layout

// Where the parts of a trial are, in CSS pixels of the viewport. Texts are
// measured by their glyphs (a range), boxes by their borders.
export const measure = (page) => page.evaluate(() => {
  const box = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height });
  const shown = (el) => !!el && el.getClientRects().length > 0 && !el.closest("[hidden]");
  const textOf = (el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    return box(range.getBoundingClientRect());
  };
  const toast = document.getElementById("toast");
  const stop = document.getElementById("stop-button");
  const series = document.querySelector("#blocks .block");
  return {
    viewport: { width: innerWidth, height: innerHeight },
    canvasShown: document.getElementById("canvas").getClientRects().length > 0,
    hud: box(document.getElementById("hud").getBoundingClientRect()),
    hudTexts: [...document.querySelectorAll("#hud .hud-line, #hud-center")]
      .filter((el) => shown(el) && el.textContent.trim() !== "").map(textOf),
    series: series ? box(series.getBoundingClientRect()) : null,
    seriesText: series ? textOf(series) : null,
    brokenItems: [...document.querySelectorAll("#blocks .series-item")]
      .filter((el) => el.getClientRects().length !== 1).map((el) => el.textContent),
    answers: [...document.querySelectorAll("#answers .answer")].filter(shown)
      .map((el) => box(el.getBoundingClientRect())),
    toast: toast.textContent !== "" ? box(toast.getBoundingClientRect()) : null,
    stop: shown(stop) ? box(stop.getBoundingClientRect()) : null,
  };
});

export const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 &&
  b.top < a.bottom - 0.5;
export const inside = (r, vp) => r.left >= -0.5 && r.top >= -0.5 && r.right <= vp.width + 0.5 && r.bottom <= vp.height + 0.5;
export const show = (r) => `[${[r.left, r.top, r.right, r.bottom].map((v) => v.toFixed(1)).join(", ")}]`;

// The upright column: every part on screen, nothing over anything else,
// answers at least 48 px high and 44 px wide, the series broken only
// between its items.
export function checkColumn(m, where) {
  assert(!m.canvasShown, `the canvas is not shown upright (${where})`);
  const parts = [["top bar", m.hud], ["series", m.series], ["그만하기", m.stop]];
  m.answers.forEach((a, i) => parts.push([`answer ${i}`, a]));
  if (m.toast) parts.push(["answer message", m.toast]);
  for (const [name, r] of parts) {
    assert(r, `${name} shown (${where})`);
    assert(inside(r, m.viewport), `${name} ${show(r)} inside the ${m.viewport.width}x${m.viewport.height} screen (${where})`);
  }
  for (let i = 0; i < parts.length; ++i) {
    for (let j = i + 1; j < parts.length; ++j) {
      assert(!overlap(parts[i][1], parts[j][1]),
             `${parts[i][0]} ${show(parts[i][1])} and ${parts[j][0]} ${show(parts[j][1])} overlap (${where})`);
    }
  }
  m.answers.forEach((a, i) => assert(a.height >= 48 && a.width >= 44, `answer ${i} is ${a.width}x${a.height} (${where})`));
  assert(m.stop.height >= 44 && m.stop.width >= 44, `그만하기 is ${m.stop.width}x${m.stop.height} (${where})`);
  assertEqual(JSON.stringify(m.brokenItems), "[]", `series items broken across lines (${where})`);
}

// The marked answers whose label (its glyphs) starts before the end of its
// mark: a circle or cross is 1.6 em from the button's left edge, the word
// "정답" about as much.
export const marksOverLabels = (page) => page.evaluate(() => {
  const over = [];
  document.querySelectorAll("#answers .answer").forEach((b, i) => {
    if (!/\b(mark-right|mark-wrong|mark-answer|hint)\b/.test(b.className)) return;
    const range = document.createRange();
    range.selectNodeContents(b);
    const label = range.getBoundingClientRect();
    const box = b.getBoundingClientRect();
    const em = parseFloat(getComputedStyle(b).fontSize) * (box.width / b.offsetWidth);
    const markEnd = box.left + 1.6 * em;
    if (label.left < markEnd - 0.5) over.push(`answer ${i} (${b.className}): label at ${label.left.toFixed(1)}, mark to ${markEnd.toFixed(1)}`);
  });
  return over;
});

export async function activeId(page) {
  return page.evaluate(() => (document.activeElement ? document.activeElement.id : ""));
}

// Opens the site and waits for the game's first payload (its menu).
export async function openGame(page, tools, origin) {
  const log = tools.reset(page);
  await page.goto(origin + "/index.html");
  await log.waitFor(isMenu, { what: "the menu", timeout: 20000 });
  return log;
}

// The rows of the session file in the program's file system, each as an
// object by the header's names; `page` is any page with evaluate(fn, arg).
export const fileRows = (page) => page.evaluate((file) => {
  const fs = window.Module.FS;
  if (!fs.analyzePath(file).exists) return [];
  const lines = new TextDecoder().decode(fs.readFile(file)).trim().split("\r\n");
  const header = lines[0].split(",");
  return lines.slice(1).map((l) => Object.fromEntries(l.split(",").map((v, i) => [header[i], v])));
}, LOG_FILE);

// Every text on screen whose size is under 18 CSS px (the overlay's texts
// scaled with the game's picture), as "text (size)".
export const smallTexts = (page) => page.evaluate(() => {
  const out = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const el = n.parentElement;
    if (n.textContent.trim() === "" || !el) continue;
    if (el.closest("script, noscript, svg, [hidden], .visually-hidden, .records-visually-hidden")) continue;
    const range = document.createRange();
    range.selectNodeContents(n);
    const r = range.getBoundingClientRect();
    if (r.width < 1 || r.height < 1 || getComputedStyle(el).visibility !== "visible") continue;
    let scale = 1;
    for (let a = el; a; a = a.parentElement) {
      if (a.offsetWidth > 0 && getComputedStyle(a).transform !== "none") {
        scale *= a.getBoundingClientRect().width / a.offsetWidth;
      }
    }
    const px = parseFloat(getComputedStyle(el).fontSize) * scale;
    if (px < 17.95) out.push(`${n.textContent.trim().slice(0, 20)} (${px.toFixed(1)} px)`);
  }
  return out;
});

export function screenshotDir() {
  const dir = process.env.MIREL_SCREENSHOTS;
  if (dir) fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// ---------------------------------------------------------------- refreshes

// An init script that counts the page's animation frames in
// window.__refreshes.ran (and keeps the time of the latest in .at) and, given
// a rate, replaces requestAnimationFrame with a timer on a steady grid of
// 1000 / hz ms, as a screen of that rate would run it (headless Chromium
// always runs animation frames at 60 Hz). Callbacks requested for one
// refresh all run in it, with its time.
export function refreshScript(hz = 0) {
  return `(() => {
    const counts = { ran: 0, at: 0 };
    window.__refreshes = counts;
    const hz = ${Number(hz) || 0};
    if (!hz) {
      const real = window.requestAnimationFrame.bind(window);
      let last = -1;
      window.requestAnimationFrame = (cb) => real((t) => {
        if (t !== last) {
          last = t;
          counts.ran += 1;
          counts.at = performance.now();
        }
        cb(t);
      });
      return;
    }
    const period = 1000 / hz;
    // The page's clock is the test's: while the game's frame loop runs on
    // from refresh to refresh, each refresh comes exactly one period after the
    // last one on performance.now(), however late a busy machine fires the
    // timer behind it; while the loop sleeps, the clock follows real time.
    // So game time (which the game reads from performance.now) is the same
    // on a loaded machine as on an idle one.
    const realNow = performance.now.bind(performance);
    let offset = 0;
    performance.now = () => realNow() - offset;
    let waiting = [];
    let timer = 0;
    let lastTick = -1;
    let nextId = 0;
    let inTick = false;
    let continuous = false;
    function tick() {
      timer = 0;
      const due = waiting;
      waiting = [];
      counts.ran += 1;
      if (continuous) offset = realNow() - (counts.at + period);
      const t = performance.now();
      counts.at = t;
      continuous = false;
      inTick = true;
      for (const [, cb] of due) {
        try { cb(t); } catch (e) { setTimeout(() => { throw e; }); }
      }
      inTick = false;
    }
    window.requestAnimationFrame = (cb) => {
      nextId += 1;
      waiting.push([nextId, cb]);
      if (inTick) continuous = true;
      if (!timer) {
        const now = realNow();
        // The next grid point after both now and the last refresh: a timer
        // that fired a little early must not give two refreshes at once.
        lastTick = Math.max(Math.floor(now / period) + 1, lastTick + 1);
        timer = setTimeout(tick, Math.max(0, lastTick * period - now));
      }
      return nextId;
    };
    window.cancelAnimationFrame = (id) => { waiting = waiting.filter(([k]) => k !== id); };
  })();`;
}

// An init script that puts the page on a clock the test drives: a screen of
// `hz` refreshes per second whose refreshes come as fast as the machine can
// run them. performance.now() (the game's clock, and the page's) and
// requestAnimationFrame are replaced together:
//   - while a frame is due, the clock stands still between refreshes, and
//     each refresh comes exactly 1000 / hz ms after the one before on it, run
//     as soon as the last one is done (a message on a MessageChannel, which
//     no timer clamp slows down); so one second on the page's clock is
//     always 60 game frames, however busy the machine is, and a second of
//     answer message passes in a few milliseconds;
//   - while the game's frame loop sleeps (no frame due) the clock follows
//     real time from where it stands, so a test that waits, and the page's
//     timers, see the time pass as usual.
// window.__refreshes counts the refreshes (.ran) and keeps the time of the
// latest (.at), as refreshScript does. window.__clock lets the test stop the
// clock (hold), run it refresh by refresh (step), let it run (release), move
// it on while the loop sleeps (advance), and have it stop by itself at the
// refresh that hands the page a payload the test is waiting for (holdWhen).
export function virtualClock(hz = 60) {
  return `(() => {
    const hz = ${Number(hz) || 60};
    const period = 1000 / hz;
    const realNow = performance.now.bind(performance);
    const counts = { ran: 0, at: 0 };
    window.__refreshes = counts;
    let base = realNow();
    let realBase = base;
    let frozen = null;
    let held = false;
    let pauses = 0;
    let steps = 0;
    let stepped = [];
    let stopAt = null;
    let lastTick = -Infinity;
    let waiting = [];
    let nextId = 0;
    let posted = false;
    const now = () => (frozen !== null ? frozen : base + (realNow() - realBase));
    performance.now = now;
    window.__realAnimationFrame = window.requestAnimationFrame.bind(window);
    const freeze = () => { if (frozen === null) frozen = now(); };
    // Back to real time once no frame is due and the test holds nothing.
    const thaw = () => {
      if (frozen === null || held || pauses > 0 || waiting.length > 0) return;
      base = frozen;
      realBase = realNow();
      frozen = null;
    };
    const settleSteps = () => {
      if (steps > 0 && waiting.length > 0) return;
      steps = 0;
      const done = stepped;
      stepped = [];
      done.forEach((resolve) => resolve(counts.ran));
    };
    const stopped = () => pauses > 0 || (held && steps === 0);
    const channel = new MessageChannel();
    const post = () => {
      if (posted || waiting.length === 0 || stopped()) return;
      posted = true;
      channel.port2.postMessage(0);
    };
    channel.port1.onmessage = () => {
      posted = false;
      if (waiting.length === 0 || stopped()) {
        settleSteps();
        thaw();
        return;
      }
      if (held) steps -= 1;
      const due = waiting;
      waiting = [];
      // The first refresh after a sleep comes at once; the others one
      // period after the last.
      const t = Math.max(frozen, lastTick + period);
      frozen = t;
      lastTick = t;
      counts.ran += 1;
      counts.at = t;
      for (const [, cb] of due) {
        try { cb(t); } catch (e) { setTimeout(() => { throw e; }); }
      }
      if (held) settleSteps();
      thaw();
      post();
    };
    window.requestAnimationFrame = (cb) => {
      nextId += 1;
      waiting.push([nextId, cb]);
      freeze();
      post();
      return nextId;
    };
    window.cancelAnimationFrame = (id) => { waiting = waiting.filter(([k]) => k !== id); };
    // The payload the test waits for stops the clock in the refresh that
    // brought it (see RECORDER).
    window.__clockSawState = (text) => {
      if (!stopAt) return;
      let payload;
      try { payload = JSON.parse(text); } catch (e) { return; }
      if (!stopAt(payload)) return;
      stopAt = null;
      held = true;
      steps = 0;
      freeze();
    };
    window.__clock = {
      hz,
      period,
      hold() { held = true; steps = 0; freeze(); },
      release() {
        held = false;
        steps = 0;
        stopAt = null;
        settleSteps();
        thaw();
        post();
      },
      // Runs n more refreshes of a held clock; resolves to the count of
      // refreshes once they ran, or once the loop went to sleep.
      step(n = 1) {
        held = true;
        freeze();
        return new Promise((resolve) => {
          steps += n;
          stepped.push(resolve);
          if (waiting.length === 0) settleSteps();
          else post();
        });
      },
      // Moves the clock on by ms at once (for a loop that sleeps: the first
      // refresh after a wake takes the clock's time as it stands).
      advance(ms) {
        if (frozen !== null) frozen += ms;
        else base += ms;
      },
      holdWhen(predicate) { stopAt = predicate; },
      // Stops the clock for an input of the test's (see pressKey), whatever
      // hold or step the test has under way; resume() undoes one pause.
      pause() { pauses += 1; freeze(); },
      resume() {
        pauses = Math.max(0, pauses - 1);
        thaw();
        post();
      },
      asleep() { return waiting.length === 0; },
      held() { return held; },
    };
  })();`;
}

// Node-side handles on a page's virtual clock.
export const clock = {
  release: (page) => page.evaluate(() => window.__clock.release()),
  // Resolves to the refresh count after n more refreshes (fewer if the loop
  // went to sleep first); the clock stays held.
  step: (page, n = 1) => page.evaluate((k) => window.__clock.step(k), n),
  // The clock stops at the refresh that hands the page a payload with a
  // non-empty answer message; release() lets it run on.
  holdAtMessage: (page) => page.evaluate(() => window.__clock.holdWhen((p) => p.hudVisible === true && p.toastText !== "")),
};

// Resolves once the browser has drawn the page `n` more times (resize
// observers and layout run before each drawing), by the browser's own
// animation frames even where a test's clock replaced them.
export const renderedFrames = (page, n = 2) => page.evaluate((k) => new Promise((resolve) => {
  const frame = window.__realAnimationFrame || window.requestAnimationFrame.bind(window);
  const next = (left) => (left === 0 ? resolve() : frame(() => next(left - 1)));
  next(k);
}), n);

// Refreshes the page has run so far (needs refreshScript or virtualClock).
export async function refreshCount(page) {
  return page.evaluate(() => window.__refreshes.ran);
}

// Waits until the page has run no animation frame for `quietMs`: its frame
// loop went to sleep. On a virtual clock: until no frame is due.
export async function waitForSleep(page, quietMs = 100, timeout = 5000) {
  if (await page.evaluate(() => window.__clock !== undefined)) {
    await page.waitForFunction(() => window.__clock.asleep(), null, { polling: 10, timeout });
    return;
  }
  await page.waitForFunction((quiet) => {
    const r = window.__refreshes;
    const now = performance.now();
    if (r.seen !== r.ran) {
      r.seen = r.ran;
      r.seenAt = now;
      return false;
    }
    return now - r.seenAt >= quiet;
  }, quietMs, { polling: 20, timeout });
}

// Waits `ms` and tells whether the page ran no animation frame meanwhile:
// its frame loop is asleep.
export async function loopAsleep(page, ms = 1000) {
  const before = await refreshCount(page);
  await sleep(ms);
  return (await refreshCount(page)) === before;
}

// The wall clock stands at `iso` (Date only: the game's frames run on
// performance.now and timers as usual).
export const fixedClock = (iso) => `(() => {
  const fixed = new Date(${JSON.stringify(iso)}).getTime();
  const Real = Date;
  class FixedDate extends Real {
    constructor(...args) { if (args.length === 0) super(fixed); else super(...args); }
    static now() { return fixed; }
  }
  globalThis.Date = FixedDate;
})();`;

// What the program returns for the store's CSV, called the way docs/records.md
// describes it (mirel_records, _malloc/_free, the UTF-8 helpers).
export const programRecords = (page) => page.evaluate(async () => {
  const csv = await window.__mirelRecords.csv();
  const M = window.Module;
  const size = M.lengthBytesUTF8(csv) + 1;
  const input = M._malloc(size);
  M.stringToUTF8(csv, input, size);
  const output = M._mirel_records(input);
  const json = M.UTF8ToString(output);
  M._free(input);
  M._free(output);
  return JSON.parse(json);
});
