// Going on with a game that was left: on a phone held upright, a game left
// by a reload in level 2 is kept as its row, and the menu says where it
// stopped and offers to go on there; the game that goes on is one of its
// own (its own row, its own score), and C on the menu does the same.
import {
  assert,
  assertEqual,
  instrument,
  openGame,
  isMenu,
  isModal,
  isTrial,
  isFeedback,
  trialBlocks,
  trialPosition,
  solveSeries,
  sleep,
  virtualClock,
  settleBeforePress,
} from "./harness.mjs";

const PHONE = { viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625, hasTouch: true, isMobile: true };
const HEADER = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared," +
  "correct_actions,wrong_actions,hints_used,restarts,score";

const storeRows = (page) => page.evaluate(() => window.__mirelRecords.csv()).then((csv) => {
  if (csv === null) return [];
  const lines = csv.split("\r\n").slice(1, -1);
  return lines.map((line) => Object.fromEntries(line.split(",").map((v, i) => [HEADER.split(",")[i], v])));
});
const answersOf = (row) => Number(row.correct_actions) + Number(row.wrong_actions);

// Taps the answer (right or wrong) of the trial shown and waits for what follows its message.
async function tapAnswer(page, log, trial, right) {
  const { prompt, options } = trialBlocks(trial.payload);
  const solution = options.findIndex((o) => o.text === solveSeries(prompt.text));
  await settleBeforePress(page);   // past the guard against the second tap of a double tap
  await page.locator("#answers .answer").nth(right ? solution : (solution + 1) % options.length).tap();
  const feedback = await log.waitFor(isFeedback, { from: trial.index + 1, what: "the answer message" });
  return log.waitFor((p) => isTrial(p) || isModal(p), { from: feedback.index + 1, what: "after the message" });
}

async function play(page, log, shown, count) {
  for (let i = 0; i < count; ++i) {
    if (isModal(shown.payload)) {
      const from = log.size;
      await settleBeforePress(page);
      await page.tap("#modal-primary");
      shown = await log.waitFor(isTrial, { from, what: "the next level" });
    }
    shown = await tapAnswer(page, log, shown, i % 4 !== 3);
  }
  return shown;
}

async function menuLastGame(page) {
  return page.evaluate(() => ({
    button: document.getElementById("continue-button").hidden ? null :
      document.getElementById("continue-button").textContent,
    line: document.getElementById("menu-last-game").hidden ? null :
      document.getElementById("menu-last-game").textContent,
  }));
}

async function waitLastGame(page, what, wanted) {
  let seen = null;
  for (let i = 0; i < 100; ++i) {
    seen = await menuLastGame(page);
    if (JSON.stringify(seen) === JSON.stringify(wanted)) return;
    await sleep(100);
  }
  throw new Error(`${what}: the menu shows ${JSON.stringify(seen)}, not ${JSON.stringify(wanted)}`);
}

async function goesOnAfterAReload({ browser, origin }) {
  const context = await browser.newContext(PHONE);
  try {
    await context.addInitScript(virtualClock(60));
    const tools = await instrument(context);
    const page = await context.newPage();
    let log = await openGame(page, tools, origin);
    assertEqual(JSON.stringify(await menuLastGame(page)), JSON.stringify({ button: null, line: null }),
                "nothing to go on with on a first visit");

    await page.tap("#start-button");
    let shown = await log.waitFor(isTrial, { what: "the first trial" });
    shown = await play(page, log, shown, 7);
    assertEqual(trialPosition(shown.payload).level, 2, "in level 2");

    log = tools.reset(page);
    await page.reload();
    await log.waitFor(isMenu, { what: "the menu after the reload", timeout: 20000 });
    await waitLastGame(page, "after the reload", {
      button: "2단계부터 이어서 하기",
      line: "지난 게임은 2단계에서 멈췄습니다. 푼 문제는 기록에 남았습니다.",
    });
    let rows = await storeRows(page);
    assertEqual(rows.map((r) => `${r.status}|${answersOf(r)}`).join(" "), "stopped|7", "the left game's row");

    // The button starts level 2 at its first trial, with a score of its own.
    let from = log.size;
    await page.tap("#continue-button");
    shown = await log.waitFor(isTrial, { from, what: "the continued game's first trial" });
    const at = trialPosition(shown.payload);
    assertEqual(`${at.level}|${at.question}|${at.score}`, "2|1|0", "level 2, trial 1, nothing scored yet");
    shown = await play(page, log, shown, 3);
    from = log.size;
    await page.tap("#stop-button");
    await page.waitForFunction(() => !document.getElementById("stop-dialog").hidden);
    await page.tap("#stop-confirm");
    await log.waitFor(isMenu, { from, what: "the menu after stopping" });
    rows = await storeRows(page);
    assertEqual(rows.map((r) => `${r.status}|${answersOf(r)}`).join(" "), "stopped|7 stopped|3",
                "each game counts its own answers");
    await waitLastGame(page, "after the continued game stopped", {
      button: "2단계부터 이어서 하기",
      line: "지난 게임은 2단계에서 멈췄습니다. 푼 문제는 기록에 남았습니다.",
    });

    // C on the menu goes on too; "시작하기" still begins at level 1.
    from = log.size;
    await page.keyboard.press("c");
    shown = await log.waitFor(isTrial, { from, what: "the trial after C" });
    assertEqual(trialPosition(shown.payload).level, 2, "C goes on from level 2");
    from = log.size;
    await page.tap("#stop-button");
    await page.waitForFunction(() => !document.getElementById("stop-dialog").hidden);
    await page.tap("#stop-confirm");
    await log.waitFor(isMenu, { from, what: "the menu again" });
    from = log.size;
    await page.tap("#start-button");
    shown = await log.waitFor(isTrial, { from, what: "a game from the start" });
    assertEqual(trialPosition(shown.payload).level, 1, "시작하기 begins at level 1");
    await tapAnswer(page, log, shown, true);
    assertEqual(await page.evaluate(() => window.Module._mirel_continue_level()), 0,
                "the first answer of a game from level 1 ends the offer");
  } finally {
    await context.close();
  }
}

// A closed tab's game, taken in when the page opens, is the last game when it
// ended after the last decision kept, or made that decision itself (its
// start is kept with it: the clock may have gone back during it); a game
// without an answer, or one that ended earlier, leaves the offer as it was.
async function closedTabsGameByItsTimes({ browser, origin }) {
  const KEPT = "preferences 1\nslow_answers off\nstopped_level 3\n" +
    "decided_at 2025-03-14T10:10:00\ndecided_by 2025-03-14T09:50:00\n";
  const row = (started, ended, right, wrong) =>
    `orvel_52_series_reasoning,stopped,${started},${ended},300,ko,0,${right},${wrong},0,0,${right}\r\n`;
  const cases = [
    ["another game that ended before", row("2025-03-14T09:00:00", "2025-03-14T10:05:00", 30, 4), 3],
    ["another game that ended after", row("2025-03-14T10:00:00", "2025-03-14T10:20:00", 30, 4), 7],
    ["the deciding game, its clock gone back", row("2025-03-14T09:50:00", "2025-03-14T08:55:00", 30, 4), 7],
    ["a game without an answer", row("2025-03-14T10:30:00", "2025-03-14T10:30:00", 0, 0), 3],
  ];
  for (const [what, rows, offered] of cases) {
    const context = await browser.newContext();
    try {
      await context.addInitScript(({ kept, journal }) => {
        if (sessionStorage.getItem("seeded")) return;
        sessionStorage.setItem("seeded", "1");
        localStorage.setItem("mirel-choices", kept);
        localStorage.setItem("mirel-records:journal:closed-tab", journal);
      }, { kept: KEPT, journal: JSON.stringify({ id: "closed:1", rows, header: HEADER + "\r\n", seq: 1, level: 7 }) });
      const tools = await instrument(context);
      const page = await context.newPage();
      await openGame(page, tools, origin);
      await waitLastGame(page, what, {
        button: `${offered}단계부터 이어서 하기`,
        line: `지난 게임은 ${offered}단계에서 멈췄습니다. 푼 문제는 기록에 남았습니다.`,
      });
      assertEqual((await storeRows(page)).length, 1, `${what}: its row is kept either way`);
    } finally {
      await context.close();
    }
  }
}

export const tests = [
  { name: "a game left by a reload goes on from its level as a game of its own", fn: goesOnAfterAReload },
  { name: "a closed tab's game is the last one by its times, or when it made the last decision", fn: closedTabsGameByItsTimes },
];
