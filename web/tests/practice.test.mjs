// The practice round on a phone held upright, by touch, on a clock the test
// drives: the menu's line and button, three trials each with its line under
// the series, a wrong answer crossed out and tried again, the hint after six
// seconds without a press, the end dialog that a double tap cannot start a
// game from, the stop button that asks nothing, and nothing in the records.
import {
  assert,
  assertEqual,
  instrument,
  openGame,
  isMenu,
  isModal,
  solveSeries,
  settleBeforePress,
  virtualClock,
  pressKey,
  screenshotDir,
  clock,
  AXE_PATH,
  marksOverLabels,
  renderedFrames,
} from "./harness.mjs";
import path from "node:path";

const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const FIRST_TIME = "처음이시면 '연습하기'로 해 보세요.";
const NOTES = [
  "숫자가 1씩 커집니다. 6 다음에 올 숫자를 골라 보세요.",
  "요일이 하루씩 넘어갑니다. 목요일 다음 요일을 골라 보세요.",
  "봄, 여름, 가을, 겨울이 차례로 돌아옵니다. 겨울 다음 계절을 골라 보세요.",
];

// axe-core's findings on the page as it stands.
async function audit(page, what) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.addScriptTag({ url: AXE_PATH });
  const violations = await page.evaluate(async () => (await window.axe.run(document)).violations
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`));
  assertEqual(JSON.stringify(violations), "[]", `axe-core violations in ${what}`);
}

const isPractice = (n) => (p) => typeof p.trialKey === "string" && p.trialKey.startsWith(`P-${n}-`);

// What the page shows of a practice trial.
function shownTrial(page) {
  return page.evaluate(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, visible: r.width > 0 && r.height > 0 };
    };
    const series = document.querySelector("#blocks .series .series-line");
    const note = document.querySelector("#blocks .series .note");
    const answers = [...document.querySelectorAll("#answers .answer")];
    return {
      series: series ? series.textContent : null,
      note: note ? note.textContent : null,
      seriesBox: series ? box(series) : null,
      noteBox: note ? box(note) : null,
      answersTop: Math.min(...answers.map((a) => a.getBoundingClientRect().top)),
      labels: answers.map((a) => a.textContent),
      classes: answers.map((a) => a.className),
      toast: document.getElementById("toast").textContent,
      stopAsked: !document.getElementById("stop-dialog").hidden,
    };
  });
}

// The trial's line sits under its series (which may take two lines) and
// above the answers, overlapping neither.
function assertLineUnderSeries(shown, where) {
  assert(shown.noteBox && shown.noteBox.visible && shown.noteBox.top >= shown.seriesBox.bottom - 1 &&
         shown.noteBox.bottom <= shown.answersTop + 1,
         `${where}: the line under the series, above the answers: ${JSON.stringify(shown)}`);
}

async function tapAnswer(page, index) {
  await settleBeforePress(page);
  await page.tap(`#answers .answer:nth-child(${index + 1})`);
}

async function storedRecords(page) {
  return page.evaluate(async () => ({
    csv: await window.__mirelRecords.csv(),
    keys: Object.keys(localStorage).filter((k) => k.startsWith("mirel-records:")),
  }));
}

async function practiceRound({ browser, origin }) {
  const context = await browser.newContext({ ...PHONE, locale: "ko-KR" });
  try {
    await context.addInitScript(virtualClock());
    const tools = await instrument(context);
    const page = await context.newPage();
    const log = await openGame(page, tools, origin);
    const shots = screenshotDir();
    const menuLine = () => page.evaluate(() => {
      const el = document.getElementById("menu-first");
      return el.hidden ? "" : el.textContent;
    });
    assertEqual(await menuLine(), FIRST_TIME, "the menu points a new player to practice");

    await page.tap("#practice-button");
    let at = (await log.waitFor(isPractice(1), { what: "the first practice trial" })).index;
    for (let n = 1; n <= 3; ++n) {
      const { payload } = await log.waitFor(isPractice(n), { from: at, what: `practice trial ${n}` });
      assertEqual(JSON.stringify(payload.leftLines), JSON.stringify(["연습", `문항 ${n} / 3`]), "top bar");
      const shown = await shownTrial(page);
      assertEqual(shown.note, NOTES[n - 1], "the trial's line");
      assertLineUnderSeries(shown, "upright");
      assertEqual(shown.series, payload.contentBlocks[0].text, "the series");
      const right = shown.labels.indexOf(solveSeries(shown.series));
      const said = await page.evaluate(() => document.getElementById("announce").textContent);
      assertEqual(said, `연습, 문항 ${n} / 3. 물음표 자리에 올 것: ${shown.series.split(/\s*,\s*/).join(", ")} ${NOTES[n - 1]}`,
                  "the trial and its line in the live region");
      assert(right >= 0, `the answer of ${shown.series} among ${shown.labels}`);
      const wrong = (right + 1) % shown.labels.length;

      if (n === 1) {
        // A wrong tap: crossed out, and the player tries again. The clock
        // stops at the cross, so that the next tap surely comes at once.
        await page.evaluate((w) => window.__clock.holdWhen((p) => p.answerMarks && p.answerMarks[w] === "wrong"), wrong);
        await tapAnswer(page, wrong);
        at = (await log.waitFor((p) => p.answerMarks && p.answerMarks[wrong] === "wrong", { from: at, what: "the cross" })).index;
        const after = await shownTrial(page);
        assert(after.classes[wrong].includes("mark-wrong"), `the cross on the wrong answer: ${after.classes}`);
        assertEqual(after.toast, "다시 한 번 골라 보세요.", "the message");
        // A second tap at once (a double tap) on the right one is held back.
        await page.tap(`#answers .answer:nth-child(${right + 1})`);
        await clock.step(page, 3);
        await clock.release(page);
        await log.waitFor((p) => p.toastText === "", { from: at, what: "the message's end" });
        assert(!log.last.answerMarks.includes("right"), "a tap within the guard after a retry answers nothing");
        // Six seconds without a press: the hint on the right answer, whose
        // selection stays where it was.
        const focus = log.last.answerFocus;
        const hinted = await log.waitFor((p) => p.practiceHint === right, { from: at, what: "the hint", timeout: 30000 });
        assertEqual(hinted.payload.answerFocus, focus, "the hint does not move the selection");
        const classes = (await shownTrial(page)).classes;
        assert(classes[right].includes("hint") && classes.filter((c) => c.includes("hint")).length === 1,
               `the hint on the right answer only: ${classes}`);
        if (shots) await page.screenshot({ path: path.join(shots, "practice-hint-upright.png") });
        await audit(page, "a practice trial with its cross and hint");
        await tapAnswer(page, right);
      } else if (n === 2) {
        await page.focus(`#answers .answer:nth-child(${right + 1})`);
        await pressKey(page, "Enter");
      } else {
        await page.evaluate(() => window.__clock.holdWhen((p) => p.modalVisible === true));
        await tapAnswer(page, right);
      }
      at = (await log.waitFor((p) => p.answerMarks && p.answerMarks[right] === "right", { from: at, what: "the circle" })).index;
      assertEqual(log.entries[at].toastText, "맞았습니다.", "the right answer's message");
    }

    // The end: a tap at once is the second half of a double tap (the clock
    // stops when the dialog comes, so the tap is surely at once).
    const end = await log.waitFor(isModal, { from: at, what: "the end dialog" });
    assertEqual(end.payload.modalTitle, "잘하셨습니다. 이제 시작해 볼까요?", "the end's title");
    assertEqual(`${end.payload.primaryLabel}|${end.payload.secondaryLabel}`, "시작하기|처음 화면", "its buttons");
    await audit(page, "the practice's end");
    await page.tap("#modal-primary");
    await clock.step(page, 3);
    await clock.release(page);
    await settleBeforePress(page);
    assert(log.last.modalVisible === true, "a tap within the guard on the end dialog starts no game");
    await page.tap("#modal-secondary");
    await log.waitFor(isMenu, { from: end.index + 1, what: "the menu" });
    assertEqual(await menuLine(), FIRST_TIME, "practice is not a game played");
    let stored = await storedRecords(page);
    assertEqual(`${stored.csv}|${stored.keys.join(",")}`, "null|", "the practice round wrote nothing");

    // The stop button leaves practice at once: nothing is lost.
    await settleBeforePress(page);
    await page.tap("#practice-button");
    at = (await log.waitFor(isPractice(1), { from: log.size - 1, what: "practice again" })).index;
    await page.tap("#stop-button");
    await log.waitFor(isMenu, { from: at, what: "the menu after 그만하기" });
    assert(!(await shownTrial(page)).stopAsked, "no question before leaving practice");
    stored = await storedRecords(page);
    assertEqual(stored.csv, null, "still nothing written");

    // A real game with an answer: the line is gone.
    await settleBeforePress(page);
    await page.tap("#start-button");
    const trial = await log.waitFor((p) => /^\d+-1-/.test(p.trialKey || ""), { from: log.size - 1, what: "a game" });
    const labels = (await shownTrial(page)).labels;
    const series = trial.payload.contentBlocks[0].text;
    await tapAnswer(page, labels.indexOf(solveSeries(series)));
    await log.waitFor((p) => p.toastText !== "", { from: trial.index, what: "the answer" });
    await page.tap("#stop-button");
    await page.tap("#stop-confirm");
    await log.waitFor(isMenu, { from: trial.index, what: "the menu after the game" });
    assertEqual(await menuLine(), "", "the line is gone once a game was played");
  } finally {
    await context.close();
  }
}

// A small phone held sideways, where a weekday series takes two lines and
// the labels are at their largest: each trial's line stays clear of its
// series and of the answers, and the cross and the hint leave the long
// weekday labels clear.
async function sidewaysLines({ browser, origin }) {
  const context = await browser.newContext({ ...PHONE, viewport: { width: 640, height: 360 }, locale: "ko-KR" });
  try {
    await context.addInitScript(virtualClock());
    const tools = await instrument(context);
    const page = await context.newPage();
    const log = await openGame(page, tools, origin);
    await page.tap("#practice-button");
    let at = 0;
    for (let n = 1; n <= 3; ++n) {
      const { payload, index } = await log.waitFor(isPractice(n), { from: at, what: `practice trial ${n}` });
      const shown = await shownTrial(page);
      assertEqual(shown.note, NOTES[n - 1], "the trial's line");
      assertLineUnderSeries(shown, `640 x 360, trial ${n}`);
      const right = shown.labels.indexOf(solveSeries(payload.contentBlocks[0].text));
      if (n === 2) {
        const wrong = (right + 1) % shown.labels.length;
        await tapAnswer(page, wrong);
        await log.waitFor((p) => p.answerMarks && p.answerMarks[wrong] === "wrong", { from: index, what: "the cross" });
        await log.waitFor((p) => p.practiceHint === right, { from: index, what: "the hint", timeout: 30000 });
        await renderedFrames(page);
        assertEqual((await marksOverLabels(page)).join("; "), "", "the cross and the hint clear of their labels");
      }
      await tapAnswer(page, right);
      at = index + 1;
    }
    await log.waitFor(isModal, { from: at, what: "the end dialog" });
  } finally {
    await context.close();
  }
}

export const tests = [{ name: "연습하기 on a phone: three trials, a retry, the hint, an end that starts nothing by a double tap", fn: practiceRound },
  { name: "연습하기 sideways on a small phone: each trial's line clear of its series and answers", fn: sidewaysLines }];
