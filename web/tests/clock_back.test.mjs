// A game during which the wall clock goes back by two hours (the device's
// time corrected, a time zone changed) is not lost: its row is stored with
// a length of zero or more, taken from the page's monotonic clock
// (performance.now keeps running), and "나의 기록" counts the game with no
// line it cannot read. Both ways a game ends early: stopped with the
// page's "그만하기", and a tab closed mid-game whose journal the next page
// recovers.
import {
  assert,
  assertEqual,
  instrument,
  openGame,
  isMenu,
  isTrial,
  isFeedback,
  trialBlocks,
  solveSeries,
  canvasRect,
  blockCentre,
  settleBeforePress,
  sleep,
} from "./harness.mjs";

const HEADER = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared," +
  "correct_actions,wrong_actions,hints_used,restarts,score";
const COLUMNS = HEADER.split(",");
const TWO_HOURS = 2 * 60 * 60 * 1000;
// The wall clock of the test's pages starts at 10:00 in Seoul, so that two
// hours back is still the same day.
const START = Date.parse("2025-03-14T10:00:00+09:00");

// The page's Date reads `shift` ms from the machine's clock, moved to START
// when the test began; window.__wallClock.back(ms) puts it back. Only the
// wall clock moves: performance.now and the timers run as they do.
const wallClock = (shift) => `(() => {
  const Real = Date;
  const realNow = Real.now.bind(Real);
  let shift = ${Number(shift)};
  const now = () => realNow() + shift;
  class WallDate extends Real {
    constructor(...args) { if (args.length === 0) super(now()); else super(...args); }
    static now() { return now(); }
  }
  globalThis.Date = WallDate;
  window.__wallClock = { back(ms) { shift -= ms; } };
})();`;

const storeCsv = (page) => page.evaluate(() => window.__mirelRecords.csv());

function rowsOf(csv) {
  if (csv === null) return [];
  const lines = csv.split("\r\n");
  assertEqual(lines.pop(), "", "the CSV ends with a line end");
  assertEqual(lines[0], HEADER, "the CSV's header");
  return lines.slice(1).map((line) => Object.fromEntries(line.split(",").map((v, i) => [COLUMNS[i], v])));
}

async function waitRows(page, count, what) {
  let rows = [];
  for (let i = 0; i < 100; ++i) {
    rows = rowsOf(await storeCsv(page));
    if (rows.length === count) return rows;
    await sleep(100);
  }
  throw new Error(`${what}: expected ${count} rows, the store has ${JSON.stringify(rows)}`);
}

async function answerRight(page, log, trial) {
  const { prompt, options } = trialBlocks(trial.payload);
  const right = options.findIndex((o) => o.text === solveSeries(prompt.text));
  const at = blockCentre(await canvasRect(page), options[right]);
  await settleBeforePress(page);
  await page.mouse.click(at.x, at.y);
  const feedback = await log.waitFor(isFeedback, { from: trial.index + 1, what: "the answer's message" });
  return log.waitFor(isTrial, { from: feedback.index + 1, what: "the next trial" });
}

// What "나의 기록" shows: its summary lines, its table's rows (status and
// time) and its notices.
async function shownRecords(page) {
  await page.click("#records-button");
  await page.waitForFunction(() => !document.getElementById("records-dialog").hidden);
  return page.evaluate(() => {
    const d = document.getElementById("records-dialog");
    const visible = (el) => el !== null && !el.closest("[hidden]");
    return {
      lines: [...d.querySelectorAll("#records-lines li")].filter(visible).map((li) => li.textContent),
      rows: [...d.querySelectorAll("tbody tr")].map((tr) => tr.querySelector(".status").textContent),
      notices: [...d.querySelectorAll(".records-note")].filter(visible).map((p) => p.textContent).join(" "),
    };
  });
}

// leave: "stop" (the page's 그만하기, confirmed) or "close" (the tab closed,
// the next page recovers its journal). back: the answer after which the
// clock goes back; after the first, the second answer's journal already
// reads an end before the start.
const CASES = [
  { leave: "stop", back: 2, endsBeforeStart: true },
  { leave: "close", back: 2, endsBeforeStart: false },
  { leave: "close", back: 1, endsBeforeStart: true },
];

async function clockBackDuringGame(c, { browser, origin }) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, timezoneId: "Asia/Seoul" });
  try {
    const tools = await instrument(context);
    const shift = START - Date.now();
    const began = Date.now();
    let page = await context.newPage();
    await page.addInitScript(wallClock(shift));
    let log = await openGame(page, tools, origin);

    const from = log.size;
    await page.click("#start-button");
    let trial = await log.waitFor(isTrial, { from, what: "the first trial" });
    for (let answer = 1; answer <= 2; ++answer) {
      trial = await answerRight(page, log, trial);
      if (answer === c.back) await page.evaluate((ms) => window.__wallClock.back(ms), TWO_HOURS);
    }

    if (c.leave === "stop") {
      await page.click("#stop-button");
      await page.click("#stop-confirm");
      await log.waitFor(isMenu, { from: trial.index + 1, what: "the menu after 그만하기" });
    } else {
      await page.close();
      page = await context.newPage();
      await page.addInitScript(wallClock(shift - TWO_HOURS));
      log = await openGame(page, tools, origin);
    }
    const elapsed = Math.ceil((Date.now() - began) / 1000);

    const [row] = await waitRows(page, 1, `the game's row after a ${c.leave}`);
    const what = `${c.leave}, the clock back after answer ${c.back}`;
    assertEqual(`${row.status}|${row.correct_actions}|${row.wrong_actions}|${row.score}`, "stopped|2|0|2",
                `the game's row (${what})`);
    assertEqual(row.ended_at < row.started_at, c.endsBeforeStart, `the row's end reads before its start (${what})`);
    assert(/^\d+$/.test(row.duration_seconds) && Number(row.duration_seconds) <= elapsed,
           `a length of 0 to ${elapsed} s, got ${row.duration_seconds} (${what})`);

    const shown = await shownRecords(page);
    assertEqual(shown.rows.join(" "), "중간에 멈춤", `나의 기록 lists the game (${what})`);
    assert(shown.lines.length > 0 && shown.lines[0].startsWith("지난 7일 동안 1번 했습니다."),
           `나의 기록 counts the game: ${JSON.stringify(shown.lines)} (${what})`);
    assert(!shown.notices.includes("읽을 수 없는 줄"), `no unreadable line: ${JSON.stringify(shown.notices)} (${what})`);
  } finally {
    await context.close();
  }
}

export const tests = CASES.map((c) => ({
  name: `clock back: a game ${c.leave === "stop" ? "stopped" : "whose tab closed"} after the wall clock went back ` +
        `two hours after answer ${c.back} is stored and counted`,
  fn: (env) => clockBackDuringGame(c, env),
}));
