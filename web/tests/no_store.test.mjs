// The page never plays without a place for its rows. When the record store
// (records_store.js) did not load, or its open() does not end within 5 s
// (an IndexedDB whose open never answers), the game still starts, the menu
// says the records cannot be kept in this browser, and the page keeps the
// visit's rows itself: "기록 내려받기" hands them over, a tab closed
// mid-game leaves its journal, and the next visit whose store works takes
// them in, each once. A store that answers late has its rows joined to the
// page's.
import fs from "node:fs";
import {
  assert,
  assertEqual,
  instrument,
  isMenu,
  isTrial,
  isFeedback,
  trialBlocks,
  solveSeries,
  canvasRect,
  blockCentre,
  settleBeforePress,
  pressKey,
  openGame,
  sleep,
} from "./harness.mjs";

const NO_STORE = "이 브라우저에 기록을 저장할 수 없습니다. 게임을 마치면 '기록 내려받기'로 파일을 남겨 두세요.";
const HEADER = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared," +
  "correct_actions,wrong_actions,hints_used,restarts,score\r\n";
const ROW_KEY = "mirel-records:row:";
const JOURNAL_KEY = "mirel-records:journal:";
// How long the page may wait for its store before the menu shows, on the
// page's clock.
const MENU_WITHIN_MS = 6000;

// A row of an earlier visit, already in IndexedDB.
const EARLIER_ROW = "orvel_52_series_reasoning,completed,2025-03-01T09:00:00,2025-03-01T09:15:00,900,ko,20,90,10,0,0,90\r\n";

// IndexedDB whose open() returns a request that fires nothing until the test
// calls window.__openIndexedDb() (then the real one answers through it), and
// whose later opens are the real ones. window.__indexedDbAskedAt keeps the
// page's clock at the first open.
const HELD_INDEXEDDB = `(() => {
  const realOpen = IDBFactory.prototype.open;
  const held = [];
  let free = false;
  window.__indexedDbAskedAt = null;
  IDBFactory.prototype.open = function (...args) {
    if (free) return realOpen.apply(this, args);
    if (window.__indexedDbAskedAt === null) window.__indexedDbAskedAt = performance.now();
    const factory = this;
    let real = null;
    const request = {
      get result() { return real ? real.result : undefined; },
      get error() { return real ? real.error : null; },
      get transaction() { return real ? real.transaction : null; },
      get readyState() { return real ? real.readyState : "pending"; },
      onsuccess: null, onerror: null, onblocked: null, onupgradeneeded: null,
    };
    held.push(() => {
      real = realOpen.apply(factory, args);
      for (const type of ["success", "error", "blocked", "upgradeneeded"]) {
        real["on" + type] = (e) => { if (request["on" + type]) request["on" + type].call(request, e); };
      }
    });
    return request;
  };
  window.__openIndexedDb = () => {
    free = true;
    held.splice(0).forEach((go) => go());
  };
})();`;

// The page's clock when the program handed the page its first screen.
const FIRST_SCREEN_AT = `window.addEventListener("mirel:first-payload", () => {
  window.__firstScreenAt = performance.now();
});`;

const menuStatus = (page) => page.evaluate(() => document.getElementById("menu-status").textContent);
const storeCsv = (page) => page.evaluate(() => window.__mirelRecords.csv());
const readFile = (page) => page.evaluate(() => {
  const fs = window.Module && window.Module.FS;
  const file = "/persistent/session_logs/orvel_52_series_reasoning_sessions.csv";
  return fs && fs.analyzePath(file).exists ? new TextDecoder().decode(fs.readFile(file)) : null;
});
const storedKeys = (page, prefix) => page.evaluate((p) => Object.keys(localStorage).filter((k) => k.startsWith(p)), prefix);

function rowsOf(csv) {
  assert(csv !== null && csv.startsWith(HEADER), `a CSV with the header: ${JSON.stringify(csv)}`);
  return csv.slice(HEADER.length).split("\r\n").slice(0, -1);
}
const summary = (row) => {
  const f = row.replace(/\r\n$/, "").split(",");
  return `${f[1]}|${f[7]}|${f[8]}|${f[11]}`;
};

async function poll(what, fn, ok, timeoutMs = 10000) {
  const until = Date.now() + timeoutMs;
  let value;
  for (;;) {
    value = await fn();
    if (ok(value)) return value;
    if (Date.now() > until) throw new Error(`${what}: still ${JSON.stringify(value)}`);
    await sleep(100);
  }
}

// Answers the trial on display right, with a click, and waits for the next.
async function answerRight(page, log, trial) {
  const { prompt, options } = trialBlocks(trial.payload);
  const right = options.findIndex((o) => o.text === solveSeries(prompt.text));
  const at = blockCentre(await canvasRect(page), options[right]);
  await settleBeforePress(page);
  await page.mouse.click(at.x, at.y);
  const feedback = await log.waitFor(isFeedback, { from: trial.index + 1, what: "the answer's message" });
  return log.waitFor(isTrial, { from: feedback.index + 1, what: "the next trial" });
}

// Starts a game and gives two right answers.
async function twoAnswers(page, log) {
  const from = log.size;
  await page.click("#start-button");
  let trial = await log.waitFor(isTrial, { from, what: "the first trial" });
  trial = await answerRight(page, log, trial);
  await answerRight(page, log, trial);
}

// Puts an earlier visit's row into IndexedDB through the store itself.
async function seedEarlierRow(context, origin) {
  const page = await context.newPage();
  await page.goto(origin + "/style.css");
  await page.evaluate(({ key, row, header }) => localStorage.setItem(key + "earlier:1",
    JSON.stringify({ id: "earlier:1", header, row, seq: 1 })), { key: ROW_KEY, row: EARLIER_ROW, header: HEADER });
  await page.addScriptTag({ url: origin + "/records_store.js" });
  await page.evaluate(() => window.__mirelRecords.open(null, null));
  assertEqual(JSON.stringify(await storedKeys(page, ROW_KEY)), "[]", "the earlier row moved on to IndexedDB");
  await page.close();
}

// Opens the game with its store held (see HELD_INDEXEDDB) on a clock the
// test drives: the clock stands still until the store has been asked, then
// runs 6 s at once, within which the menu must be up; then it runs on as
// usual. Resolves to the payload log and the wait in ms on the page's clock.
async function openWithHeldStore(page, tools, origin) {
  const log = tools.reset(page);
  await page.clock.install({ time: new Date("2025-03-14T10:00:00Z") });
  await page.clock.pauseAt(new Date("2025-03-14T10:00:01Z"));
  await page.goto(origin + "/index.html");
  await poll("the store asking IndexedDB", () => page.evaluate(() => window.__indexedDbAskedAt), (at) => at !== null, 30000);
  assertEqual(log.entries.filter(isMenu).length, 0, "no menu while the clock stands and the store has not answered");
  await page.clock.runFor(MENU_WITHIN_MS);
  await log.waitFor(isMenu, { what: `the menu within ${MENU_WITHIN_MS} ms of the page's clock`, timeout: 20000 });
  const waited = await page.evaluate(() => window.__firstScreenAt - window.__indexedDbAskedAt);
  await page.clock.resume();
  return { log, waited };
}

// Each case: what keeps the store away, whether it answers later, and how
// the game is left (stopped and downloaded, or its tab closed mid-game).
const CASES = [
  { name: "records_store.js does not load: the page plays, downloads its row, and the next visit keeps it",
    block: true, leave: "stop" },
  { name: "records_store.js does not load: a tab closed mid-game leaves its game to the next visit",
    block: true, leave: "close" },
  { name: "IndexedDB never opens: the menu shows within 6 s, the page plays and downloads its row",
    hold: true, leave: "stop" },
  { name: "IndexedDB opens after the wait: its rows join the page's once",
    hold: true, release: true, earlier: true, leave: "stop" },
];

async function playWithoutStore(c, { browser, origin }) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, serviceWorkers: "block" });
  try {
    const tools = await instrument(context);
    if (c.earlier) await seedEarlierRow(context, origin);
    const page = await context.newPage();
    await page.addInitScript(FIRST_SCREEN_AT);
    let log;
    if (c.block) {
      await context.route("**/records_store.js", (route) => route.abort());
      log = await openGame(page, tools, origin);
      assertEqual(await page.evaluate(() => typeof window.__mirelRecords.rowFault), "undefined",
                  "the store's script did not run");
    } else {
      await page.addInitScript(HELD_INDEXEDDB);
      const opened = await openWithHeldStore(page, tools, origin);
      log = opened.log;
      console.log(`    (the menu came ${opened.waited.toFixed(0)} ms after the store was asked, on the page's clock)`);
      assert(opened.waited >= 4900 && opened.waited <= MENU_WITHIN_MS,
             `the page waited ${opened.waited} ms for its store on its clock`);
    }
    assertEqual(await menuStatus(page), NO_STORE, "the menu's warning");
    assertEqual(await page.evaluate(() => document.getElementById("loading").hidden), true, "no loading notice");

    await twoAnswers(page, log);
    const journals = await storedKeys(page, JOURNAL_KEY);
    assertEqual(journals.length, 1, "the open game's journal in localStorage");
    const journal = await page.evaluate((k) => JSON.parse(localStorage.getItem(k)), journals[0]);
    assertEqual(`${journal.header === HEADER}|${summary(journal.rows)}`, "true|stopped|2|0|2",
                "the journal as the store writes it");

    let expected = [];
    if (c.leave === "close") {
      await page.close();
    } else {
      const from = log.size;
      await pressKey(page, "Escape");
      await log.waitFor(isMenu, { from, what: "the menu after Escape" });
      assertEqual(await menuStatus(page), NO_STORE, "the warning again on the menu after the game");
      assertEqual(JSON.stringify(await storedKeys(page, JOURNAL_KEY)), "[]", "no journal once the game has its row");
      assertEqual((await storedKeys(page, ROW_KEY)).length, 1, "the row in localStorage");
      const own = rowsOf(await storeCsv(page));
      assertEqual(own.map(summary).join(" "), "stopped|2|0|2", "the page's row");
      expected = c.earlier ? [EARLIER_ROW.slice(0, -2), own[0]] : own;
      if (c.release) {
        await page.evaluate(() => window.__openIndexedDb());
        await poll("the late store's rows joined", () => storeCsv(page),
                   (csv) => csv !== null && rowsOf(csv).length === expected.length);
        await poll("the game's copy of the file", () => readFile(page), (text) => text === HEADER + expected.join("\r\n") + "\r\n");
      }
      // 나의 기록 says the same as the menu, not that the records are kept here.
      await page.click("#records-button");
      await page.waitForFunction(() => !document.getElementById("records-dialog").hidden);
      assertEqual(await page.evaluate(() => document.getElementById("records-storage-note").textContent), NO_STORE,
                  "the records dialog's note");
      await pressKey(page, "Escape");
      await page.waitForFunction(() => document.getElementById("records-dialog").hidden);
      const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-button")]);
      assertEqual(download.suggestedFilename(), "orvel_52_series_reasoning_sessions.csv", "the file's name");
      assertEqual(fs.readFileSync(await download.path(), "utf8"), HEADER + expected.join("\r\n") + "\r\n",
                  "the downloaded records, each row once");
      await page.close();
    }

    // The next visit, with a store that works, takes the rows in.
    if (c.block) await context.unroute("**/records_store.js");
    const next = await context.newPage();
    await openGame(next, tools, origin);
    const rows = rowsOf(await poll("the next visit's rows", () => storeCsv(next), (csv) => csv !== null));
    if (c.leave === "close") {
      assertEqual(rows.map(summary).join(" "), "stopped|2|0|2", "the closed tab's game as its stopped row");
    } else {
      assertEqual(rows.join("\r\n"), expected.join("\r\n"), "the next visit's records, each once");
    }
    await poll("the rows moved on to IndexedDB", () => storedKeys(next, "mirel-records:"), (keys) => keys.length === 0);
    assertEqual(await menuStatus(next), "", "no warning with a store that works");
  } finally {
    await context.close();
  }
}

export const tests = CASES.map((c) => ({ name: "no store: " + c.name, fn: (env) => playWithoutStore(c, env) }));
