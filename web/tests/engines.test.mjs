// The page's main path in Firefox and in WebKit (engines.mjs), each scenario
// written once against the small page object both engines offer: a level
// with a wrong answer and its marks, the question "그만하기" asks, the
// records across a reload with the service worker in control, the upright
// column of a phone, and a records file taken in. Every test starts with
// empty storage: a Firefox context of its own (in the run's one Firefox),
// a WebKit of its own.
//
// Without an init script (classic WebDriver has none) the game's payloads
// are caught by wrapping the page's setState (and setDetail, whose members
// each payload is read with) once the menu shows; the test reads them by
// polling. Game time is real time here: a press waits as a
// player would (settle), and each answer message runs its course.
import {
  assert,
  assertEqual,
  isTrial,
  isFeedback,
  isModal,
  isMenu,
  trialPosition,
  trialBlocks,
  solveSeries,
  marksOverLabels,
  measure,
  checkColumn,
  programRecords,
  PRESS_SETTLE_MS,
  fileRows,
  sleep,
} from "./harness.mjs";
import { launchFirefox, launchWebKit, closeEngines } from "./engines.mjs";

const ENGINES = [{ name: "Firefox", launch: launchFirefox }, { name: "WebKit", launch: launchWebKit }];

// ---------------------------------------------------------------- payloads

// Waits until fn(arg) in the page gives something true; resolves to it.
async function until(page, fn, arg, what, timeout = 15000) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = await page.evaluate(fn, arg);
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last seen ${JSON.stringify(last)}`);
    await sleep(50);
  }
}

// Opens the site, waits for the menu and from then on keeps every payload
// the game hands the page (page.payloads, read by waitPayload).
async function openGame(page, url) {
  await page.goto(url);
  await startRecording(page);
}

async function startRecording(page) {
  page.payloads = [];
  await until(page, () => window.__mirelFirstPayloadShown === true && !document.getElementById("menu").hidden,
              null, "the menu", 30000);
  await page.evaluate(() => {
    const ui = window.__mirelGameUi;
    const seen = [];
    window.__testPayloads = seen;
    let detail = "{}";
    const original = ui.setState;
    ui.setState = function (text) {
      seen.push([text, detail]);
      return original.apply(this, arguments);
    };
    const originalDetail = ui.setDetail;
    ui.setDetail = function (text) {
      detail = text;
      return originalDetail.apply(this, arguments);
    };
  });
}

// Takes in the payloads the page was handed since the last look, each with
// the members of the detail handed over with it or before it.
async function pull(page) {
  const more = await page.evaluate((n) => window.__testPayloads.slice(n), page.payloads.length);
  page.payloads.push(...more.map(([text, detail]) => ({ ...JSON.parse(detail), ...JSON.parse(text) })));
  return page.payloads[page.payloads.length - 1];
}

// The first payload from position `from` on that satisfies predicate.
async function waitPayload(page, predicate, { from = 0, what = "a payload", timeout = 15000 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    await pull(page);
    for (let i = from; i < page.payloads.length; ++i) {
      if (predicate(page.payloads[i])) return { payload: page.payloads[i], index: i };
    }
    if (Date.now() > end) {
      const last = page.payloads.length ? JSON.stringify(page.payloads[page.payloads.length - 1]).slice(0, 400) : "none";
      throw new Error(`timed out waiting for ${what}; last payload: ${last}`);
    }
    await sleep(50);
  }
}

// What follows an answer message: the next trial or the level's summary.
const nextScreen = (p) => isTrial(p) || isModal(p);

const rightAnswer = (payload) => {
  const { prompt, options } = trialBlocks(payload);
  return options.findIndex((o) => o.text === solveSeries(prompt.text));
};

// Presses answer `i` as a player who looked first (the page ignores a press
// that comes right after the screen changed).
async function pressAnswer(page, i) {
  await sleep(PRESS_SETTLE_MS + 50);
  await page.click("#answers .answer", i);
}

async function startGame(page) {
  const from = page.payloads.length;
  await page.click("#start-button");
  return waitPayload(page, isTrial, { from, what: "the first trial" });
}

// Answers the trial right; resolves to the payload that follows its message.
async function answerRight(page, trial) {
  await pressAnswer(page, rightAnswer(trial.payload));
  const message = await waitPayload(page, isFeedback, { from: trial.index + 1, what: "the answer message" });
  return waitPayload(page, nextScreen, { from: message.index + 1, what: "the screen after the message" });
}


// Stops the game through its question; resolves once the menu is back.
async function stopGame(page) {
  await page.click("#stop-button");
  await until(page, () => !document.getElementById("stop-dialog").hidden, null, "the stop question");
  const from = page.payloads.length;
  await page.click("#stop-confirm");
  await waitPayload(page, isMenu, { from, what: "the menu after stopping" });
}

// ---------------------------------------------------------------- scenarios

// Level 1 by clicks, the second answer wrong: the score stays, the cross is
// on the chosen answer and "정답" on the right one, each mark clear of its
// label; the level's summary counts four of five.
async function levelWithWrongAnswer(page, origin) {
  await openGame(page, origin + "/index.html");
  let screen = await startGame(page);
  for (let q = 1; q <= 5; ++q) {
    assert(isTrial(screen.payload), `trial ${q} expected, got ${JSON.stringify(screen.payload).slice(0, 300)}`);
    const before = trialPosition(screen.payload);
    assertEqual(`${before.level}/${before.question}/${before.score}`, `1/${q}/${q <= 2 ? q - 1 : q - 2}`,
                "top bar before the answer");
    const right = rightAnswer(screen.payload);
    assert(right >= 0, `the answer of ${trialBlocks(screen.payload).prompt.text} is offered`);
    const wrong = q === 2;
    const choice = wrong ? (right + 1) % trialBlocks(screen.payload).options.length : right;
    await pressAnswer(page, choice);
    const message = await waitPayload(page, isFeedback, { from: screen.index + 1, what: `the message of trial ${q}` });
    assertEqual(trialPosition(message.payload).score, before.score + (wrong ? 0 : 1), `score after answer ${q}`);
    if (wrong) {
      const marks = message.payload.answerMarks;
      assertEqual(`${marks[choice]}|${marks[right]}`, "wrong|answer", "the game's marks on a wrong answer");
      const shown = await page.evaluate(() => [...document.querySelectorAll("#answers .answer")]
        .map((b) => [...b.classList].filter((c) => c.startsWith("mark-")).join(" ") + (b.dataset.mark || "")));
      assertEqual(`${shown[choice]}|${shown[right]}`, "mark-wrong|mark-answer정답", "the marks the page shows");
      assertEqual((await marksOverLabels(page)).join("; "), "", "marks clear of their labels");
    }
    screen = await waitPayload(page, nextScreen, { from: message.index + 1, what: `the screen after ${q}` });
  }
  assert(isModal(screen.payload), `the level's summary, got ${JSON.stringify(screen.payload).slice(0, 300)}`);
  const summary = await until(page, () => !document.getElementById("modal").hidden &&
    document.activeElement.id === "modal-primary" &&
    [...document.querySelectorAll("#modal-lines li")].map((li) => li.textContent), null, "the summary shown");
  assertEqual(JSON.stringify(summary), JSON.stringify(["이번 단계 점수 4 / 5"]), "the level's summary");
}

// "그만하기" asks first: 계속하기 goes back to the same trial; 그만하기 ends
// the game with a stopped row and the menu.
async function stopAsksFirst(page, origin) {
  await openGame(page, origin + "/index.html");
  const trial = await startGame(page);
  await page.click("#stop-button");
  // As one line: WebDriver's JSON does not keep the order of an object's keys.
  const question = () => page.evaluate(() => {
    const d = document.getElementById("stop-dialog");
    return [!d.hidden, document.getElementById("stop-title").textContent,
            [...d.querySelectorAll("button")].map((b) => b.textContent).join("+"),
            document.activeElement.id, document.getElementById("stage").inert].join("|");
  });
  await until(page, () => document.activeElement.id === "stop-continue", null, "the question's focus");
  assertEqual(await question(), "true|여기서 그만할까요?|계속하기+그만하기|stop-continue|true",
              "the question: open, its title and buttons, the focus on 계속하기, the game out of reach");
  await page.click("#stop-continue");
  assertEqual(await question(), "false|여기서 그만할까요?|계속하기+그만하기|stop-button|false",
              "계속하기 closes it and gives the focus back");
  assertEqual(await fileRows(page).then((r) => r.length), 0, "no row while the game goes on");
  await sleep(300);
  const last = await pull(page);
  assert(isTrial(last) && last.trialKey === trial.payload.trialKey, "the same trial after 계속하기");

  await stopGame(page);
  const rows = await fileRows(page);
  assertEqual(rows.map((r) => `${r.status}|${r.correct_actions}|${r.wrong_actions}`).join(" "), "stopped|0|0",
              "the stopped game's row");
  assertEqual(await until(page, () => document.activeElement.id, null, "the menu's focus"), "start-button",
              "the menu has the keyboard");
}

// The service worker takes over on the first visit; a game's row is kept
// in the browser's store, and after a reload under the worker the program
// reads it back.
async function recordsAcrossReload(page, origin) {
  await openGame(page, origin + "/index.html");
  await until(page, async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    return !!(reg && reg.active && reg.active.state === "activated" && navigator.serviceWorker.controller);
  }, null, "the service worker in control", 20000);
  const trial = await startGame(page);
  await answerRight(page, trial);
  await stopGame(page);
  await until(page, async () => {
    const csv = await window.__mirelRecords.csv();
    return csv !== null && csv.trim().split("\r\n").length === 2;
  }, null, "the row in the browser's store");

  await page.reload();
  await startRecording(page);
  assert(await page.evaluate(() => !!navigator.serviceWorker.controller), "the reloaded page runs under the worker");
  const rows = await fileRows(page);
  assertEqual(rows.map((r) => `${r.status}|${r.correct_actions}|${r.wrong_actions}`).join(" "), "stopped|1|0",
              "the row back in the program's file after the reload");
  const records = await programRecords(page);
  assertEqual(JSON.stringify(records.rows.map((r) => [r.right, r.wrong].map(String))), JSON.stringify([["1", "0"]]),
              "the program's records after the reload");
}

// A phone held upright: the trial and its answer message in the column,
// every part on screen and nothing over anything else.
async function uprightColumn(page, origin) {
  const size = await page.setViewport(412, 915);
  assert(size.width < size.height && size.width <= 760, `an upright phone-sized page, got ${JSON.stringify(size)}`);
  await openGame(page, origin + "/index.html");
  const trial = await startGame(page);
  await sleep(PRESS_SETTLE_MS);
  checkColumn(await measure(page), `the trial at ${size.width}x${size.height}`);
  await pressAnswer(page, rightAnswer(trial.payload));
  await waitPayload(page, isFeedback, { from: trial.index + 1, what: "the answer message" });
  await until(page, () => document.getElementById("toast").textContent !== "", null, "the message shown");
  checkColumn(await measure(page), `the answer message at ${size.width}x${size.height}`);
}

const HEADER = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared," +
  "correct_actions,wrong_actions,hints_used,restarts,score\r\n";

// "기록 가져오기" in 나의 기록: a desktop file handed to the file input
// (as the picker would) adds its rows to the table and the store, and says
// so. The file's games are two and one days old (the table shows the last
// weeks), on the page's clock.
async function takesInAFile(page, origin) {
  await openGame(page, origin + "/index.html");
  await page.click("#records-button");
  await until(page, () => !document.getElementById("records-dialog").hidden, null, "나의 기록");
  const file = await page.evaluate((header) => {
    const two = (n) => String(n).padStart(2, "0");
    const at = (daysAgo, h, m, s) => {
      const d = new Date();
      d.setDate(d.getDate() - daysAgo);
      d.setHours(h, m, s, 0);
      return d;
    };
    const stamp = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T` +
      `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
    const shown = (d) => `${d.getFullYear()}년 ${d.getMonth() + 1}월 ${d.getDate()}일 ${two(d.getHours())}:${two(d.getMinutes())}`;
    const games = [[at(2, 9, 5, 12), 995, "completed,0,93,7,0,0,93"], [at(1, 10, 0, 3), 158, "stopped,0,5,2,0,0,5"]];
    const rows = games.map(([start, seconds, rest]) => {
      const [status, ...counts] = rest.split(",");
      return `orvel_52_series_reasoning,${status},${stamp(start)},${stamp(new Date(start.getTime() + seconds * 1000))},` +
        `${seconds},ko,${counts.join(",")}\r\n`;
    });
    const text = header + rows.join("");
    const input = document.getElementById("records-import-file");
    const picked = new DataTransfer();
    picked.items.add(new File([text], "orvel_52_series_reasoning_sessions.csv", { type: "text/csv" }));
    input.files = picked.files;
    input.dispatchEvent(new Event("change", { bubbles: true }));
    return { text, table: games.map(([start]) => shown(start)).join(" / ") };
  }, HEADER);
  const said = await until(page, () => {
    const text = document.getElementById("records-import-status").textContent;
    return text !== "" && text !== "기록을 가져오는 중입니다…" && text;
  }, null, "the dialog's sentence");
  assertEqual(said, "기록 2개를 더했습니다 (0개는 이미 있었습니다)", "what the dialog says");
  const table = await page.evaluate(() =>
    [...document.querySelectorAll("#records-table tbody tr")].map((tr) => tr.firstElementChild.textContent));
  assertEqual(table.join(" / "), file.table, "the games in the table");
  assertEqual(await page.evaluate(() => window.__mirelRecords.csv()), file.text, "the rows stored");
}

const SCENARIOS = [
  { name: "a level with a wrong answer: its marks and the summary", fn: levelWithWrongAnswer },
  { name: "그만하기 asks before leaving", fn: stopAsksFirst },
  { name: "the records outlive a reload under the service worker", fn: recordsAcrossReload },
  { name: "the upright column of a phone-sized page, nothing overlapping", fn: uprightColumn },
  { name: "기록 가져오기 takes in a file's rows", fn: takesInAFile },
];

// After the last test of the run.
export const after = closeEngines;

export const tests = ENGINES.flatMap((engine) => SCENARIOS.map((s) => ({
  name: `engines, ${engine.name}: ${s.name}`,
  ownBrowser: true,
  fn: async ({ origin }) => {
    const browser = await engine.launch();
    try {
      await s.fn(browser.page, origin);
    } finally {
      await browser.close();
    }
  },
})));
