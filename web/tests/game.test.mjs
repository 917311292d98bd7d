// A whole game in the browser, answered the three ways a player can: a mouse
// click on the answer, a touch on it, and the arrow keys with Space.
import path from "node:path";
import {
  assert,
  assertEqual,
  instrument,
  openGame,
  isTrial,
  isFeedback,
  isModal,
  isMenu,
  trialPosition,
  trialBlocks,
  solveSeries,
  canvasRect,
  blockCentre,
  activeId,
  sleep,
  settleBeforePress,
  screenshotDir,
  LOG_FILE,
  GAME_WIDTH,
  nextScreen,
  virtualClock,
  pressKey,
} from "./harness.mjs";

const LEVELS = 20;
const QUESTIONS = 5;
// Arrow keys from the first answer (where the focus ring starts) to each answer
// of the two-column grid.
const KEY_MOVES = [[], ["ArrowRight"], ["ArrowDown"], ["ArrowDown", "ArrowRight"]];
const MODES = ["click", "touch", "keys"];

const near = (a, b) => Math.abs(a - b) <= 1.01;

// The boxes the page drew (the series, then the answer buttons) sit where
// the payload puts them, through the canvas's scale.
async function checkBlockGeometry(page, payload) {
  const rect = await canvasRect(page);
  const shown = await page.evaluate(() =>
    [...document.querySelectorAll("#blocks .block, #answers .answer")].map((el) => {
      const r = el.getBoundingClientRect();
      return { text: el.textContent, left: r.left, top: r.top, width: r.width, height: r.height };
    }));
  assertEqual(shown.length, payload.contentBlocks.length, "number of text boxes");
  const s = rect.width / GAME_WIDTH;
  payload.contentBlocks.forEach((b, i) => {
    const el = shown[i];
    assertEqual(el.text, b.text, `text of box ${i}`);
    assert(near(el.left, rect.left + b.x * s) && near(el.top, rect.top + b.y * s) &&
           near(el.width, b.w * s) && near(el.height, b.h * s),
           `box ${i} at ${JSON.stringify(el)}, expected game rect ${JSON.stringify([b.x, b.y, b.w, b.h])} × ${s}`);
  });
  const hud = await page.evaluate(() => ({
    hidden: document.getElementById("hud").hidden,
    left: [...document.querySelectorAll("#hud-left .hud-line")].map((e) => e.textContent),
    center: document.getElementById("hud-center").textContent,
    right: [...document.querySelectorAll("#hud-right .hud-line")].map((e) => e.textContent),
  }));
  assert(!hud.hidden, "the top bar shows while playing");
  assertEqual(JSON.stringify([hud.left, hud.center, hud.right]),
              JSON.stringify([payload.leftLines, payload.centerLine, payload.rightLines]), "top bar texts");
}

async function answer(page, payload, choice, mode) {
  const { options } = trialBlocks(payload);
  if (mode === "keys") {
    // On the canvas (after a dialog) the game's own keys; on an answer
    // button (after a press) the page's: Tab along the buttons, then Space.
    const focused = await page.evaluate(() =>
      [...document.querySelectorAll("#answers .answer")].indexOf(document.activeElement));
    if (focused < 0) {
      assertEqual(await activeId(page), "canvas", "the canvas has the keyboard during a trial");
      for (const key of KEY_MOVES[choice]) await pressKey(page, key);
    } else {
      for (let i = focused; i < choice; ++i) await pressKey(page, "Tab");
      for (let i = focused; i > choice; --i) await pressKey(page, "Shift+Tab");
    }
    await pressKey(page, "Space");
    return;
  }
  const rect = await canvasRect(page);
  const at = blockCentre(rect, options[choice]);
  await settleBeforePress(page);
  if (mode === "click") {
    await page.mouse.click(at.x, at.y);
  } else {
    // A tap on an answer lands on the page's button for it.
    const hit = await page.evaluate(({ x, y }) => {
      const el = document.elementFromPoint(x, y);
      return el.classList.contains("answer") ? el.textContent : `#${el.id}`;
    }, at);
    assertEqual(hit, options[choice].text, "the element under the tap");
    await page.touchscreen.tap(at.x, at.y);
  }
}

async function pressDialogButton(page, id, mode) {
  if (mode === "keys") {
    assertEqual(await activeId(page), id, "the dialog's button has the keyboard");
    await pressKey(page, "Enter");
  } else if (mode === "touch") {
    await page.tap("#" + id);
  } else {
    await page.click("#" + id);
  }
}

// The payload at position `from`: the page is handed each change, so the
// next payload is the next thing the player sees.
async function playWholeGame({ browser, origin }) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, hasTouch: true });
  try {
    // Game time on the test's clock: each answer message passes as fast as
    // the machine runs its 60 frames.
    await context.addInitScript(virtualClock(60));
    const tools = await instrument(context);
    const page = await context.newPage();
    const shots = screenshotDir();
    const log = await openGame(page, tools, origin);

    // The menu's start button has the keyboard; Enter starts the game.
    assertEqual(await activeId(page), "start-button", "focus in the menu");
    const menuEnd = log.size;
    await pressKey(page, "Enter");

    let total = 0;
    let wrong = 0;
    let answered = 0;
    let screen = await nextScreen(log, menuEnd, "the first trial");
    for (let level = 1; level <= LEVELS; ++level) {
      let levelScore = 0;
      for (let question = 1; question <= QUESTIONS; ++question) {
        const { payload, index } = screen;
        assert(isTrial(payload), `expected a trial, got ${JSON.stringify(payload).slice(0, 300)}`);
        const pos = trialPosition(payload);
        assertEqual(`${pos.level}/${pos.question}/${pos.questions}/${pos.score}`,
                    `${level}/${question}/${QUESTIONS}/${levelScore}`, "top bar before the answer");
        if (level === 1 && question === 1) {
          await checkBlockGeometry(page, payload);
          if (shots) await page.screenshot({ path: path.join(shots, "play.png") });
        }

        const { prompt, options } = trialBlocks(payload);
        const right = options.findIndex((o) => o.text === solveSeries(prompt.text));
        assert(right >= 0, `the answer to ${prompt.text} is among ${options.map((o) => o.text)}`);
        const miss = answered % 9 === 4;           // a few wrong answers on purpose
        const choice = miss ? (right + 1) % options.length : right;
        await answer(page, payload, choice, MODES[answered % MODES.length]);
        answered += 1;

        // Exactly one answer counted: the feedback for this question, the
        // score up by one for a right answer and unchanged for a wrong one.
        const feedback = await nextScreen(log, index + 1, `feedback for ${level}/${question}`);
        assert(isFeedback(feedback.payload), `feedback expected, got ${JSON.stringify(feedback.payload).slice(0, 300)}`);
        const after = trialPosition(feedback.payload);
        assertEqual(`${after.level}/${after.question}`, `${level}/${question}`, "feedback position");
        assertEqual(after.score, levelScore + (miss ? 0 : 1), `score after answer ${answered} (${MODES[(answered - 1) % 3]})`);
        if (miss) wrong += 1;
        else {
          levelScore += 1;
          total += 1;
        }
        screen = await nextScreen(log, feedback.index + 1, `the screen after ${level}/${question}`);
      }

      const dialog = screen.payload;
      assert(isModal(dialog), `a dialog after level ${level}, got ${JSON.stringify(dialog).slice(0, 300)}`);
      assertEqual(await activeId(page), "modal-primary", "an opened dialog takes the keyboard");
      if (level < LEVELS) {
        assertEqual(dialog.primaryAction, "next", "level dialog's main button");
        assertEqual(dialog.secondaryAction, "menu", "level dialog's second button");
        assertEqual(JSON.stringify(dialog.modalLines), JSON.stringify([`이번 단계 점수 ${levelScore} / 5`]), "level summary");
        if (level === 1) {
          if (shots) await page.screenshot({ path: path.join(shots, "level-dialog.png") });
          // A press beside the dialog reaches neither the canvas nor the game.
          await page.mouse.click(8, 8);
          await sleep(400);
          assert(isModal(log.last), "a press outside the dialog leaves it open");
          assertEqual(await activeId(page), "modal-primary", "focus stays in the dialog");
        }
        await pressDialogButton(page, "modal-primary", MODES[level % MODES.length]);
        screen = await nextScreen(log, screen.index + 1, `level ${level + 1}`);
        assertEqual(await activeId(page), "canvas", "a closed dialog gives the keyboard back to the game");
      } else {
        assertEqual(dialog.modalKicker, "COMPLETE", "final dialog");
        assertEqual(JSON.stringify(dialog.modalLines), JSON.stringify([`전체 점수 ${total} / 100`]), "final summary");
        if (shots) await page.screenshot({ path: path.join(shots, "final-dialog.png") });
      }
    }
    assertEqual(total, 100 - wrong, "right answers");

    // The session row of the finished game.
    const csv = await page.evaluate((file) => new TextDecoder().decode(window.Module.FS.readFile(file)), LOG_FILE);
    const rows = csv.trim().split(/\r\n/);
    const header = rows[0].split(",");
    const row = Object.fromEntries(rows[rows.length - 1].split(",").map((v, i) => [header[i], v]));
    assertEqual(row.status, "completed", "session status");
    assertEqual(`${row.correct_actions}/${row.wrong_actions}`, `${total}/${wrong}`, "answers in the session row");

    // Back to the menu with the dialog's button.
    await page.click("#modal-primary");
    await log.waitFor(isMenu, { from: screen.index + 1, what: "the menu after the game" });
    await sleep(100);
    assertEqual(await activeId(page), "start-button", "the menu takes the keyboard again");

    // The page was handed a payload only when its text changed.
    const calls = await page.evaluate(() => window.__testCalls);
    const repeats = calls.filter((t, i) => i > 0 && t === calls[i - 1]).length;
    assertEqual(repeats, 0, "setState calls repeating the previous text");
    assert(calls.length === log.stateCalls, "every setState call was seen");
    tools.assertSameOrigin(origin);
  } finally {
    await context.close();
  }
}

export const tests = [
  { name: "a whole game of 100 answers by click, touch and keys", fn: playWholeGame },
];
