// The session records live in the browser's IndexedDB: they survive a reload
// and a restart of the browser, and the menu's button downloads them.
import fs from "node:fs";
import {
  assert,
  assertEqual,
  instrument,
  openGame,
  launchPersistent,
  tempDir,
  isTrial,
  isFeedback,
  isMenu,
  trialBlocks,
  solveSeries,
  canvasRect,
  blockCentre,
  activeId,
  settleBeforePress,
  pressKey,
  virtualClock,
  LOG_FILE,
} from "./harness.mjs";

const HEADER = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared," +
  "correct_actions,wrong_actions,hints_used,restarts,score";

// True once every row is in IndexedDB (none waits in localStorage any more)
// and there are at least `count`.
function allMovedToIndexedDb(page, count) {
  return page.evaluate((count) => new Promise((resolve) => {
    for (let i = 0; i < localStorage.length; ++i) {
      if (localStorage.key(i).startsWith("mirel-records:row:")) return resolve(false);
    }
    const open = indexedDB.open("mirel-records");
    open.onerror = () => resolve(false);
    open.onsuccess = () => {
      const db = open.result;
      try {
        const n = db.transaction(["rows"], "readonly").objectStore("rows").count();
        n.onsuccess = () => { db.close(); resolve(n.result >= count); };
        n.onerror = () => { db.close(); resolve(false); };
      } catch (e) {
        db.close();
        resolve(false);
      }
    };
  }), count);
}

async function waitStored(page, count) {
  for (let i = 0; i < 50; ++i) {
    if (await allMovedToIndexedDb(page, count)) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${count} rows never all reached IndexedDB`);
}

const readRecords = (page) => page.evaluate((file) => {
  const fs = window.Module && window.Module.FS;
  return fs && fs.analyzePath(file).exists ? new TextDecoder().decode(fs.readFile(file)) : null;
}, LOG_FILE);

function rowsOf(csv) {
  const lines = csv.split("\r\n");
  assertEqual(lines.pop(), "", "the file ends with a row end");
  assertEqual(lines[0], HEADER, "header row");
  return lines.slice(1).map((line) => Object.fromEntries(line.split(",").map((v, i) => [HEADER.split(",")[i], v])));
}

// Starts a game, answers its first trial right, and leaves with Escape.
async function playOneAndStop(page, log) {
  const from = log.size;
  await page.click("#start-button");
  const trial = await log.waitFor(isTrial, { from, what: "the first trial" });
  const { prompt, options } = trialBlocks(trial.payload);
  const right = options.findIndex((o) => o.text === solveSeries(prompt.text));
  const at = blockCentre(await canvasRect(page), options[right]);
  await settleBeforePress();
  await page.mouse.click(at.x, at.y);
  const feedback = await log.waitFor(isFeedback, { from: trial.index + 1, what: "feedback" });
  assert(await page.evaluate(() => document.activeElement.classList.contains("answer")),
         "the pressed answer button has the keyboard");
  await page.keyboard.press("Escape");
  await log.waitFor(isMenu, { from: feedback.index + 1, what: "the menu after Escape" });
}

async function recordsSurvive({ origin }) {
  const profile = tempDir("mirel-web-profile-");
  const downloads = tempDir("mirel-web-downloads-");
  let context = await launchPersistent(profile, { downloadsPath: downloads });
  try {
    let tools = await instrument(context);
    let page = context.pages()[0] || (await context.newPage());
    let log = await openGame(page, tools, origin);
    assertEqual(await readRecords(page), null, "a new browser profile has no records");

    await playOneAndStop(page, log);
    let rows = rowsOf(await readRecords(page));
    assertEqual(rows.length, 1, "rows after one stopped game");
    assertEqual(`${rows[0].game}|${rows[0].status}|${rows[0].correct_actions}|${rows[0].wrong_actions}`,
                "orvel_52_series_reasoning|stopped|1|0", "the stopped game's row");
    await waitStored(page, 1);

    // Reload: the row is back before the game starts, and a second stopped
    // game adds its own row after it.
    log = tools.reset(page);
    await page.reload();
    await log.waitFor(isMenu, { what: "the menu after a reload", timeout: 20000 });
    rows = rowsOf(await readRecords(page));
    assertEqual(rows.length, 1, "rows after the reload");
    await playOneAndStop(page, log);
    assertEqual(rowsOf(await readRecords(page)).length, 2, "rows after a second game");
    await waitStored(page, 2);
    const expected = await readRecords(page);

    // The download button hands over the same file.
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-button")]);
    assertEqual(download.suggestedFilename(), "orvel_52_series_reasoning_sessions.csv", "file name");
    const saved = fs.readFileSync(await download.path(), "utf8");
    assertEqual(saved, expected, "downloaded records");
    assertEqual(await page.evaluate(() => document.getElementById("menu-status").textContent),
                "기록 파일을 내려받았습니다.", "download notice");

    // A new browser on the same profile still has both rows.
    await context.close();
    context = await launchPersistent(profile, { downloadsPath: downloads });
    tools = await instrument(context);
    page = context.pages()[0] || (await context.newPage());
    await openGame(page, tools, origin);
    assertEqual(await readRecords(page), expected, "records after a browser restart");
    tools.assertSameOrigin(origin);
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(downloads, { recursive: true, force: true });
  }
}

// ---------------------------------------------------------------- no row lost
// The CSV the store builds from every record (what the download hands over).
const storeCsv = (page) => page.evaluate(() => window.__mirelRecords.csv());

// A player uses one page at a time; a page in the background gets no frames.
async function startGame(page, log) {
  await page.bringToFront();
  const from = log.size;
  await page.click("#start-button");
  return log.waitFor(isTrial, { from, what: "the first trial" });
}

// Answers the trial shown (right or wrong) and waits for the next one.
async function answerTrial(page, log, trial, right) {
  const { prompt, options } = trialBlocks(trial.payload);
  const solution = options.findIndex((o) => o.text === solveSeries(prompt.text));
  const choice = right ? solution : (solution + 1) % options.length;
  await page.bringToFront();
  const at = blockCentre(await canvasRect(page), options[choice]);
  await settleBeforePress(page);
  await page.mouse.click(at.x, at.y);
  const feedback = await log.waitFor(isFeedback, { from: trial.index + 1, what: "feedback" });
  return log.waitFor(isTrial, { from: feedback.index + 1, what: "the next trial" });
}

async function stopToMenu(page, log) {
  await page.bringToFront();
  const from = log.size;
  await pressKey(page, "Escape");
  await log.waitFor(isMenu, { from, what: "the menu after Escape" });
}

// Waits until the store holds `count` rows and returns them.
async function waitRows(page, count, what) {
  let csv = null;
  for (let i = 0; i < 100; ++i) {
    csv = await storeCsv(page);
    if ((csv === null ? 0 : rowsOf(csv).length) === count) return rowsOf(csv);
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${what}: expected ${count} rows, the store has ${JSON.stringify(csv)}`);
}

const summary = (row) => `${row.status}|${row.correct_actions}|${row.wrong_actions}|${row.score}`;

async function withContext(browser, fn, initScripts = []) {
  const context = await browser.newContext();
  try {
    for (const script of initScripts) await context.addInitScript(script);
    const tools = await instrument(context);
    await fn(context, tools);
  } finally {
    await context.close();
  }
}

async function openPage(context, tools, origin) {
  const page = await context.newPage();
  const log = await openGame(page, tools, origin);
  return { page, log };
}

// Reloading or closing the page mid-game keeps the answers given as the
// game's "stopped" row, ended at its last answer; the page's own copy of the
// file shows it, and the next game's row follows it. Game time runs on the
// test's clock.
async function leftMidGame({ browser, origin }) {
  for (const leave of ["reload", "close"]) {
    await withContext(browser, async (context, tools) => {
      let { page, log } = await openPage(context, tools, origin);
      let trial = await startGame(page, log);
      trial = await answerTrial(page, log, trial, true);
      trial = await answerTrial(page, log, trial, false);
      if (leave === "reload") {
        log = tools.reset(page);
        await page.reload();
        await log.waitFor(isMenu, { what: "the menu after the reload", timeout: 20000 });
      } else {
        await page.close();
        ({ page, log } = await openPage(context, tools, origin));
      }
      const rows = await waitRows(page, 1, `after a ${leave} mid-game`);
      assertEqual(summary(rows[0]), "stopped|1|1|1", `the row of the game left by a ${leave}`);
      assert(rows[0].ended_at >= rows[0].started_at, "ended at or after its start");
      for (let i = 0; i < 50 && (await readRecords(page)) !== (await storeCsv(page)); ++i) {
        await new Promise((r) => setTimeout(r, 100));
      }
      assertEqual(await readRecords(page), await storeCsv(page), "the game's copy of the file after a " + leave);

      await startGame(page, log).then((t) => answerTrial(page, log, t, true));
      await stopToMenu(page, log);
      const after = await waitRows(page, 2, "after the next game");
      assertEqual(after.map(summary).join(" "), "stopped|1|1|1 stopped|1|0|1", "both games, in order");
      assertEqual(await readRecords(page), await storeCsv(page), "the game's copy after the next game");
    }, [virtualClock(60)]);
  }
}

// Two pages, each playing a game: the rows of both are kept; neither page
// writes over the other's.
async function twoPagesPlaying({ browser, origin }) {
  await withContext(browser, async (context, tools) => {
    const a = await openPage(context, tools, origin);
    const b = await openPage(context, tools, origin);
    const ta = await startGame(a.page, a.log);
    let tb = await startGame(b.page, b.log);
    await answerTrial(a.page, a.log, ta, true);
    tb = await answerTrial(b.page, b.log, tb, true);
    await answerTrial(b.page, b.log, tb, true);
    await stopToMenu(a.page, a.log);
    await stopToMenu(b.page, b.log);
    for (const p of [a.page, b.page]) {
      assertEqual((await waitRows(p, 2, "each page")).map(summary).sort().join(" "),
                  "stopped|1|0|1 stopped|2|0|2", "both games' rows");
    }
    // The other page's row reaches each page's own copy of the file.
    for (const p of [a.page, b.page]) {
      for (let i = 0; i < 50 && (await readRecords(p)) !== (await storeCsv(p)); ++i) {
        await new Promise((r) => setTimeout(r, 100));
      }
      assertEqual(await readRecords(p), await storeCsv(p), "a page's copy of the file");
    }
    await a.page.close();
    await b.page.close();
    const c = await openPage(context, tools, origin);
    assertEqual((await waitRows(c.page, 2, "a third page")).length, 2, "rows for a later page");
  });
}

// A page opened and closed while another plays never turns the live game
// into a row; the game's own row is its only one.
async function secondPageLeavesLiveGame({ browser, origin }) {
  await withContext(browser, async (context, tools) => {
    const a = await openPage(context, tools, origin);
    let trial = await startGame(a.page, a.log);
    trial = await answerTrial(a.page, a.log, trial, true);

    const b = await openPage(context, tools, origin);
    await new Promise((r) => setTimeout(r, 500));
    assertEqual(await storeCsv(b.page), null, "a live game is not a row");
    await b.page.close();

    await answerTrial(a.page, a.log, trial, true);
    const c = await openPage(context, tools, origin);
    await new Promise((r) => setTimeout(r, 500));
    assertEqual(await storeCsv(c.page), null, "still no row while the game goes on");

    await stopToMenu(a.page, a.log);
    assertEqual((await waitRows(c.page, 1, "the game's own row")).map(summary).join(" "), "stopped|2|0|2",
                "the game's row, seen from the other page");
    await a.page.close();
    await new Promise((r) => setTimeout(r, 300));
    assertEqual((await waitRows(c.page, 1, "after the game's page closed")).map(summary).join(" "),
                "stopped|2|0|2", "one row for the game after its page closed");
    const d = await openPage(context, tools, origin);
    assertEqual((await waitRows(d.page, 1, "a later page")).map(summary).join(" "), "stopped|2|0|2", "one row");
  });
}

// Closing the page the moment a game has ended, twenty times: every row is
// kept, each once. Game time runs on the test's clock.
async function closedRightAfterFinishing({ browser, origin }) {
  await withContext(browser, async (context, tools) => {
    const ROUNDS = 20;
    for (let i = 0; i < ROUNDS; ++i) {
      const { page, log } = await openPage(context, tools, origin);
      const trial = await startGame(page, log);
      await answerTrial(page, log, trial, i % 2 === 0);
      await stopToMenu(page, log);
      await page.close();
    }
    const { page } = await openPage(context, tools, origin);
    const rows = await waitRows(page, ROUNDS, "after twenty closed pages");
    const right = rows.filter((r) => summary(r) === "stopped|1|0|1").length;
    const wrong = rows.filter((r) => summary(r) === "stopped|0|1|0").length;
    assertEqual(`${right}/${wrong}`, `${ROUNDS / 2}/${ROUNDS / 2}`, "every game's row, each once");
    const starts = rows.map((r) => r.started_at);
    assertEqual(JSON.stringify(starts), JSON.stringify([...starts].sort()), "rows in the order the games began");
  }, [virtualClock(60)]);
}

// The session file that earlier versions kept in the program's file store
// is imported once, its rows as they stood, and never again.
async function earlierFileImportedOnce({ browser, origin }) {
  const old = HEADER + "\r\n" +
    "orvel_52_series_reasoning,completed,2026-01-05T09:00:00,2026-01-05T09:20:00,1200,ko,20,93,7,0,0,93\r\n" +
    "orvel_52_series_reasoning,stopped,2026-01-06T10:00:00,2026-01-06T10:01:30,90,ko,0,3,1,0,0,3\r\n";
  await withContext(browser, async (context, tools) => {
    const seed = await context.newPage();
    await seed.goto(origin + "/style.css");
    await seed.evaluate(({ file, text }) => new Promise((resolve, reject) => {
      const open = indexedDB.open("/persistent", 21);
      open.onupgradeneeded = () => open.result.createObjectStore("FILE_DATA");
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const db = open.result;
        const tx = db.transaction(["FILE_DATA"], "readwrite");
        tx.objectStore("FILE_DATA").put(
          { timestamp: new Date(), mode: 33206, contents: new TextEncoder().encode(text) }, file);
        tx.oncomplete = () => { db.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
    }), { file: LOG_FILE, text: old });
    await seed.close();

    const first = await openPage(context, tools, origin);
    assertEqual(await storeCsv(first.page), old, "the earlier file, byte for byte");
    assertEqual(await readRecords(first.page), old, "the game's copy of it");
    await first.page.close();
    const second = await openPage(context, tools, origin);
    assertEqual(await storeCsv(second.page), old, "imported once only");
    await startGame(second.page, second.log).then((t) => answerTrial(second.page, second.log, t, true));
    await stopToMenu(second.page, second.log);
    const csv = await storeCsv(second.page);
    assert(csv.startsWith(old), "the earlier rows stay first and as they were");
    assertEqual(rowsOf(csv).length, 3, "the new game's row after them");
    assertEqual(await readRecords(second.page), csv, "the game's copy equals the store");
  });
}

// ---------------------------------------------------------------- journals
const JOURNAL_KEY = "mirel-records:journal:";
const ASIDE_KEY = "mirel-records:bad:";
const MINUTE = 60 * 1000;
const UNSAVED = "기록을 저장하지 못했습니다. 브라우저의 저장 공간이 가득 찼을 수 있습니다.";

// A row as the game writes it, of a game begun on the given day of March 2025.
const gameRow = (day, right, wrong) =>
  `orvel_52_series_reasoning,stopped,2025-03-0${day}T10:00:00,2025-03-0${day}T10:05:00,300,ko,0,` +
  `${right},${wrong},0,0,${right}\r\n`;

// The journal a tab leaves: its game's id, the rows it stands for.
const journalText = (id, rows, more = {}) => JSON.stringify({ id, rows, header: HEADER + "\r\n", seq: 1, ...more });

// A page as a plain http address on another machine gives it: no navigator.locks.
const NO_LOCKS = "delete Navigator.prototype.locks;";
// No IndexedDB at all, as some private windows have it.
const NO_INDEXEDDB = `IDBFactory.prototype.open = function () {
  throw new DOMException("no IndexedDB here", "InvalidStateError");
};`;
// The page's Date.now runs window.__dateOffset ms ahead of the machine's
// clock, and its setInterval callbacks run only when the test calls
// window.__runIntervals().
const DRIVEN_TIME = `(() => {
  const now = Date.now.bind(Date);
  window.__dateOffset = 0;
  Date.now = () => now() + window.__dateOffset;
  const callbacks = [];
  window.setInterval = (fn) => callbacks.push(fn);
  window.__runIntervals = () => callbacks.forEach((fn) => fn());
})();`;

// The record store alone, in a page of the site that runs no game (no
// program to load: quick). `seed` goes into localStorage first, from the
// same page, so the store surely sees it (another page's writes reach a
// page a moment later); then the store opens as the game's page opens it.
// `warnings` gathers what the page says on console.warn.
async function openStore(context, origin, { scripts = [], seed = {} } = {}) {
  const page = await context.newPage();
  const warnings = [];
  page.on("console", (m) => { if (m.type() === "warning") warnings.push(m.text()); });
  for (const script of scripts) await page.addInitScript(script);
  await page.goto(origin + "/style.css");
  await page.evaluate((all) => { for (const [k, v] of Object.entries(all)) localStorage.setItem(k, v); }, seed);
  await page.addScriptTag({ url: origin + "/records_store.js" });
  await page.evaluate(() => window.__mirelRecords.open(null, null));
  return { page, warnings };
}

// The store's rows in short, cut short themselves: a failure need not print
// a row of any length.
const storeSummary = async (page) => {
  const csv = await storeCsv(page);
  return csv === null ? "" : rowsOf(csv).map(summary).join(" ").slice(0, 400);
};

// Runs the page's timers (see DRIVEN_TIME) until the store's rows are
// `expected`: another page's journal may take a moment to reach this one.
async function tickUntilRows(page, expected, what) {
  let got = "";
  for (let i = 0; i < 100; ++i) {
    await page.evaluate(() => window.__runIntervals());
    got = await storeSummary(page);
    if (got === expected) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  assertEqual(got, expected, what);
}

// Opens the game in a page of its own with init scripts of that page only.
async function openWith(context, tools, origin, scripts = []) {
  const page = await context.newPage();
  for (const script of scripts) await page.addInitScript(script);
  const log = await openGame(page, tools, origin);
  return { page, log };
}

// localStorage entries whose keys start with `prefix`.
const storedWith = (page, prefix) => page.evaluate((p) => {
  const out = {};
  for (let i = 0; i < localStorage.length; ++i) {
    const k = localStorage.key(i);
    if (k.startsWith(p)) out[k] = localStorage.getItem(k);
  }
  return out;
}, prefix);

async function sameFileAsStore(page, what) {
  for (let i = 0; i < 50 && (await readRecords(page)) !== (await storeCsv(page)); ++i) {
    await new Promise((r) => setTimeout(r, 100));
  }
  assertEqual(await readRecords(page), await storeCsv(page), what);
}

// Without navigator.locks a journal is a closed tab's once its tab has not
// renewed it for three minutes (on the page's clock, which the test sets):
// a page that opens takes it, and so does a page already open at its next
// renewal. A tab that comes back after its game was taken goes on with it,
// and the game is still one row.
async function quietJournalsWithoutLocks({ browser, origin }) {
  await withContext(browser, async (context, tools) => {
    const now = Date.now();
    const crashed = journalText("crashed:1", gameRow(1, 5, 0), { alive: now - 4 * MINUTE });
    const quiet = journalText("quiet:1", gameRow(2, 4, 2), { alive: now - MINUTE });
    const store = await openStore(context, origin, {
      scripts: [DRIVEN_TIME], seed: { [JOURNAL_KEY + "crashed"]: crashed, [JOURNAL_KEY + "quiet"]: quiet } });
    assertEqual(await storeSummary(store.page), "stopped|5|0|5",
                "the journal four minutes old is its game's stopped row");
    assertEqual(JSON.stringify(await storedWith(store.page, JOURNAL_KEY)),
                JSON.stringify({ [JOURNAL_KEY + "quiet"]: quiet }), "the journal a minute old is left as it was");
    await store.page.evaluate((ms) => { window.__dateOffset = ms; }, 2.5 * MINUTE);
    await tickUntilRows(store.page, "stopped|5|0|5 stopped|4|2|4",
                        "2.5 minutes later the other journal is taken too, the first still once");
    assertEqual(Object.keys(await storedWith(store.page, JOURNAL_KEY)).length, 0, "no journal left");

    // A tab in a game goes quiet after two answers; four minutes later the
    // other page takes its game; the tab comes back and finishes the game.
    // (The other page's clock moves on only once both answers are in the
    // journal, so that it cannot take the game between them.)
    const a = await openWith(context, tools, origin);
    let trial = await startGame(a.page, a.log);
    trial = await answerTrial(a.page, a.log, trial, true);
    trial = await answerTrial(a.page, a.log, trial, false);
    await store.page.evaluate((ms) => { window.__dateOffset = ms; }, 4 * MINUTE);
    await tickUntilRows(store.page, "stopped|5|0|5 stopped|4|2|4 stopped|1|1|1",
                        "the quiet tab's game as its stopped row");
    await store.page.close();
    await answerTrial(a.page, a.log, trial, true);
    await stopToMenu(a.page, a.log);
    assertEqual((await waitRows(a.page, 3, "after the tab came back")).map(summary).join(" "),
                "stopped|5|0|5 stopped|4|2|4 stopped|2|1|2", "the game once, as its tab finished it");
    await sameFileAsStore(a.page, "the tab's copy of the file holds the game once too");
    assertEqual(Object.keys(await storedWith(a.page, JOURNAL_KEY)).length, 0, "no journal left");
  }, [NO_LOCKS, virtualClock(60)]);
}

// localStorage full and no IndexedDB: a closed tab's journal stays where it
// is, and so does the page's own game, until there is room; the page says
// so. Once there is room, a page opened anew has both games, each once.
async function fullStorageKeepsJournals({ browser, origin }) {
  const dead = journalText("dead:1", gameRow(1, 4, 1));
  // The journal, then localStorage filled, before the page's own scripts run.
  const fill = `(() => {
    localStorage.setItem(${JSON.stringify(JOURNAL_KEY + "dead")}, ${JSON.stringify(dead)});
    let n = 0;
    for (let size = 1 << 20; size >= 1; size >>= 1) {
      const chunk = "x".repeat(size);
      for (;;) {
        try {
          localStorage.setItem("filler:" + n, chunk);
          n += 1;
        } catch (e) {
          break;
        }
      }
    }
  })();`;
  const shown = (page) => page.evaluate(() => [document.getElementById("menu-status").textContent,
                                               document.getElementById("announce").textContent]);
  await withContext(browser, async (context, tools) => {
    const p = await openWith(context, tools, origin, [NO_INDEXEDDB, fill]);
    await p.page.waitForFunction((text) => document.getElementById("menu-status").textContent === text, UNSAVED);
    assertEqual(JSON.stringify(await shown(p.page)), JSON.stringify([UNSAVED, UNSAVED]),
                "the menu's status line and the live region say so");
    assertEqual(JSON.stringify(await storedWith(p.page, JOURNAL_KEY)), JSON.stringify({ [JOURNAL_KEY + "dead"]: dead }),
                "the journal stays as it was");
    const trial = await startGame(p.page, p.log);
    await answerTrial(p.page, p.log, trial, true);
    await stopToMenu(p.page, p.log);
    assertEqual((await shown(p.page))[0], UNSAVED, "the menu says so again after a game");

    await p.page.evaluate(() => {
      for (const k of Object.keys(localStorage)) if (k.startsWith("filler:")) localStorage.removeItem(k);
    });
    await p.page.close();
    const q = await openStore(context, origin);
    let got = "";
    for (let i = 0; i < 50 && got !== "stopped|4|1|4 stopped|1|0|1"; ++i) {
      if (i > 0) await new Promise((r) => setTimeout(r, 100));
      got = await storeSummary(q.page);
    }
    assertEqual(got, "stopped|4|1|4 stopped|1|0|1", "with room again, both games, each once");
    assertEqual(Object.keys(await storedWith(q.page, JOURNAL_KEY)).length, 0, "no journal left");
  }, [virtualClock(60)]);
}

// Journals whose rows the game could not have written are never turned into
// rows: each is set aside whole under a key of its own, said once on the
// console, and only the latest twenty are kept. (Without locks, so that the
// page's renewal takes a second round of them.)
async function foreignJournalsSetAside({ browser, origin }) {
  const good = gameRow(1, 3, 1);
  const line = good.slice(0, -2);
  const fields = line.split(",");
  const withField = (i, value) => fields.map((f, k) => (k === i ? value : f)).join(",") + "\r\n";
  const cases = [
    ["a second row through an escaped CR LF", good + "INJECTED" + line.slice(line.indexOf(",")) + "\r\n"],
    ["NUL bytes", withField(5, "k\u0000o")],
    ["a line of 500,001 bytes", line + "0".repeat(500001 - good.length) + "\r\n"],
    ["an empty row", "\r\n"],
    ["<script> in a field", withField(5, "<script>alert(1)</script>")],
    ["a huge score", withField(11, "999999999999999999")],
  ];
  assertEqual(cases[2][1].length, 500001, "the long line's length");
  const said = (store) => store.warnings.filter((w) => w.includes(ASIDE_KEY)).length;
  await withContext(browser, async (context) => {
    const seed = Object.fromEntries(cases.map(([, rows], i) =>
      [JOURNAL_KEY + "foreign" + i, journalText(`foreign:${i}`, rows)]));
    seed[JOURNAL_KEY + "good"] = journalText("good:1", gameRow(2, 2, 0));
    const store = await openStore(context, origin, { scripts: [DRIVEN_TIME], seed });
    assertEqual(await storeSummary(store.page), "stopped|2|0|2", "only the good journal's row");
    const aside = Object.values(await storedWith(store.page, ASIDE_KEY));
    cases.forEach(([what], i) => assert(aside.includes(seed[JOURNAL_KEY + "foreign" + i]), `${what}: set aside whole`));
    assertEqual(aside.length, cases.length, "one entry set aside for each");
    assertEqual(Object.keys(await storedWith(store.page, JOURNAL_KEY)).length, 0, "no journal left");
    assertEqual(said(store), cases.length, "each said once");

    await store.page.evaluate((n) => {
      for (let i = 0; i < n; ++i) {
        localStorage.setItem("mirel-records:journal:more" + i, JSON.stringify({ id: "more:" + i, rows: "\r\n" }));
      }
      window.__runIntervals();
    }, 20);
    const ids = Object.values(await storedWith(store.page, ASIDE_KEY)).map((text) => JSON.parse(text).id);
    assertEqual(ids.sort().join(" "), Array.from({ length: 20 }, (_, i) => `more:${i}`).sort().join(" "),
                "the latest twenty kept");
    for (let i = 0; i < 50 && said(store) < cases.length + 20; ++i) await new Promise((r) => setTimeout(r, 20));
    assertEqual(said(store), cases.length + 20, "the new ones said, the old ones not again");
    assertEqual(await storeSummary(store.page), "stopped|2|0|2", "still only the good row");
  }, [NO_LOCKS]);
}

export const tests = [
  { name: "session records survive a reload and a browser restart and download as CSV", fn: recordsSurvive },
  { name: "a game left by a reload or a closed page mid-game is kept as its stopped row", fn: leftMidGame },
  { name: "two pages playing at once keep both rows", fn: twoPagesPlaying },
  { name: "a page opened and closed beside a live game leaves that game alone", fn: secondPageLeavesLiveGame },
  { name: "a page closed right after each of twenty games keeps every row once", fn: closedRightAfterFinishing, long: true },
  { name: "the session file of earlier versions is imported once, as it stood", fn: earlierFileImportedOnce },
  { name: "without locks a journal three minutes quiet is taken, and its tab coming back keeps one row",
    fn: quietJournalsWithoutLocks },
  { name: "with storage full and no IndexedDB a journal stays until its rows are stored, and the page says so",
    fn: fullStorageKeepsJournals },
  { name: "journals whose rows are not this game's are set aside, never stored", fn: foreignJournalsSetAside },
];
