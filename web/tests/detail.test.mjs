// The page protocol as the game hands it over: every payload is exactly the
// 17 members in their order (each content block its 11), byte for byte as
// a page written to the protocol expects, and everything else comes in the
// detail (setDetail) the page's own answer buttons, marks and review use.
import {
  assert,
  assertEqual,
  instrument,
  openGame,
  isTrial,
  isFeedback,
  isModal,
  trialBlocks,
  solveSeries,
  settleBeforePress,
  virtualClock,
  clock,
  pressKey,
} from "./harness.mjs";

const PAYLOAD_KEYS = ["menuVisible", "hudVisible", "modalVisible", "blockPointer", "leftLines", "rightLines",
  "centerLine", "contentBlocks", "toastText", "modalKicker", "modalTitle", "modalBody", "modalLines",
  "primaryAction", "primaryLabel", "secondaryAction", "secondaryLabel"];
const BLOCK_KEYS = ["x", "y", "w", "h", "text", "fontSize", "fontWeight", "color", "paddingX", "paddingY",
  "lineHeight"];

// The level summary after level 1 with four of five answers right.
const LEVEL_COMPLETE_45 = '{"menuVisible": false, "hudVisible": false, "modalVisible": true, "blockPointer": true, ' +
  '"leftLines": [], "rightLines": [], "centerLine": "", "contentBlocks": [], "toastText": "", ' +
  '"modalKicker": "ROUND CLEAR", "modalTitle": "\\ub2e8\\uacc4\\ub97c \\ub9c8\\ucce4\\uc2b5\\ub2c8\\ub2e4", ' +
  '"modalBody": "\\ub2e4\\uc74c \\ub2e8\\uacc4 \\ubc84\\ud2bc\\uc774\\ub098 \\uc2a4\\ud398\\uc774\\uc2a4\\ubc14\\ub85c ' +
  '\\uacc4\\uc18d \\uc9c4\\ud589\\ud560 \\uc218 \\uc788\\uc2b5\\ub2c8\\ub2e4.", ' +
  '"modalLines": ["\\uc774\\ubc88 \\ub2e8\\uacc4 \\uc810\\uc218 4 / 5"], "primaryAction": "next", ' +
  '"primaryLabel": "\\ub2e4\\uc74c \\ub2e8\\uacc4", "secondaryAction": "menu", ' +
  '"secondaryLabel": "\\uba54\\uc778\\uc73c\\ub85c"}';

const answerButtons = (page) => page.evaluate(() => [...document.querySelectorAll("#answers .answer")]
  .filter((b) => b.isConnected)
  .map((b) => [...b.classList].filter((c) => c === "selected" || c.startsWith("mark-")).join(" ") +
    (b.dataset.mark || "")));

// Level 1 played on the page's own answer buttons, the fourth answer wrong:
// each setState text is the protocol's members only; the marks, the second
// line and the review, which come in the detail, still show; the summary's
// text is the exact 651 characters.
async function levelOnePayloadsAreTheProtocol({ browser, origin }) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    await context.addInitScript(virtualClock(60));
    const tools = await instrument(context);
    const page = await context.newPage();
    const log = await openGame(page, tools, origin);
    assertEqual(LEVEL_COMPLETE_45.length, 651, "the summary's text is 651 characters");
    await page.click("#start-button");
    let at = 0;
    let wrongLine = "";
    for (let q = 1; q <= 5; ++q) {
      const trial = await log.waitFor(isTrial, { from: at, what: `trial ${q}` });
      const { prompt, options } = trialBlocks(trial.payload);
      const right = options.findIndex((o) => o.text === solveSeries(prompt.text));
      assert(/^1-\d+-\d+$/.test(trial.payload.trialKey), `the detail names the trial: ${trial.payload.trialKey}`);
      const choice = q === 4 ? (right + 1) % options.length : right;
      await settleBeforePress(page);
      // The clock stops at the answer message while the test looks at it.
      await clock.holdAtMessage(page);
      await page.click(`#answers .answer >> nth=${choice}`);
      const message = await log.waitFor(isFeedback, { from: trial.index + 1, what: `the message of trial ${q}` });
      const marks = await answerButtons(page);
      if (q === 4) {
        assertEqual(`${marks[choice]}|${marks[right]}`, "mark-wrong|mark-answer정답", "the marks of a wrong answer");
        wrongLine = await page.evaluate(() => document.querySelector("#toast .toast-detail").textContent);
        assertEqual(wrongLine, `정답은 ${options[right].text}입니다.`, "the message's second line");
      } else {
        assertEqual(marks[right], "mark-right", `the circle on answer ${q}`);
      }
      await clock.release(page);
      at = message.index + 1;
    }
    const summary = await log.waitFor(isModal, { from: at, what: "the level's summary" });
    assertEqual(log.texts[summary.index], LEVEL_COMPLETE_45, "the level summary's payload, byte for byte");
    const details = await page.evaluate(() => window.__testDetails);
    const review = JSON.parse(details[details.length - 1]);
    assertEqual(review.screen, "level_complete", "the last detail is the summary's");
    assertEqual(review.reviewLines.length, 1, "one wrong answer reviewed");
    const shown = await page.evaluate(() => {
      const list = document.getElementById("modal-review");
      return { hidden: list.hidden, items: [...list.children].map((li) => li.textContent) };
    });
    assert(!shown.hidden, "the review shows in the summary's dialog");
    assertEqual(JSON.stringify(shown.items), JSON.stringify(review.reviewLines), "the review's lines");

    // Every text handed to setState: the 17 members in order, each block its 11.
    const calls = await page.evaluate(() => window.__testCalls);
    assert(calls.length >= 11, `payloads of the whole level (${calls.length})`);
    for (const text of calls) {
      const p = JSON.parse(text);
      assertEqual(Object.keys(p).join(","), PAYLOAD_KEYS.join(","), `the members of ${text.slice(0, 200)}`);
      for (const b of p.contentBlocks) assertEqual(Object.keys(b).join(","), BLOCK_KEYS.join(","), "a block's members");
    }
  } finally {
    await context.close();
  }
}

// An arrow key on the canvas moves the game's selection: the detail alone
// carries it (no new payload), and the page's selected answer follows.
async function arrowKeyMovesTheSelectionByTheDetail({ browser, origin }) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    await context.addInitScript(virtualClock(60));
    const tools = await instrument(context);
    const page = await context.newPage();
    const log = await openGame(page, tools, origin);
    await pressKey(page, "Enter");
    const trial = await log.waitFor(isTrial, { what: "the first trial" });
    await page.focus("#canvas");
    await page.waitForFunction(() => document.querySelectorAll("#answers .answer.selected").length === 1);
    const before = await page.evaluate(() => [window.__testCalls.length, window.__testDetails.length]);
    assertEqual((await answerButtons(page)).indexOf("selected"), 0, "the first answer starts selected");
    await pressKey(page, "ArrowRight");
    const moved = await log.waitFor((p) => p.answerFocus === 1, { from: trial.index + 1, what: "the moved selection" });
    await page.waitForFunction(() => document.querySelectorAll("#answers .answer")[1].classList.contains("selected"));
    const after = await page.evaluate(() => [window.__testCalls.length, window.__testDetails.length]);
    assertEqual(after[0], before[0], "no setState for a move of the selection");
    assertEqual(after[1], before[1] + 1, "one setDetail for it");
    assertEqual(log.texts[moved.index], log.texts[trial.index], "the payload on display is unchanged");
  } finally {
    await context.close();
  }
}

export const tests = [
  { name: "detail: level 1's payloads are the protocol's 17 members; marks and review come in the detail",
    fn: levelOnePayloadsAreTheProtocol },
  { name: "detail: an arrow key's move of the selection comes in the detail alone", fn: arrowKeyMovesTheSelectionByTheDetail },
];
