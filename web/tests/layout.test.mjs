// The page on every screen: a phone held upright plays in a column of its
// own (large text, full-width answers, a band for the answer message); the
// answer message never leaves the screen nor covers an answer; "그만하기"
// shows in every layout and asks first (also for the phone's Back gesture),
// and a quick second tap after the question cannot answer; the screen stays
// awake during a trial; the guide opens at its top.
import path from "node:path";
import {
  assert,
  assertEqual,
  instrument,
  openGame,
  isTrial,
  isFeedback,
  isMenu,
  isModal,
  trialBlocks,
  trialPosition,
  solveSeries,
  canvasRect,
  blockCentre,
  activeId,
  sleep,
  settleBeforePress,
  nextScreen,
  screenshotDir,
  fileRows,
  virtualClock,
  clock,
  renderedFrames,
  marksOverLabels,
  smallTexts,
  measure,
  overlap,
  inside,
  show,
  checkColumn,
} from "./harness.mjs";

const PHONE = { hasTouch: true, isMobile: true, deviceScaleFactor: 2.625 };
const UPRIGHT = [{ width: 412, height: 915 }, { width: 390, height: 844 }, { width: 360, height: 780 }];
// The layouts with the game's picture: a desktop browser, a phone held
// sideways (two sizes), 200 % zoom (half the CSS viewport at twice the
// device pixels, as Chromium's zoom gives it); and the upright column.
const LAYOUTS = [
  { name: "1440x900", options: { viewport: { width: 1440, height: 900 } }, desktop: true },
  { name: "915x412", options: { viewport: { width: 915, height: 412 }, ...PHONE }, shots: true },
  { name: "780x360", options: { viewport: { width: 780, height: 360 }, ...PHONE } },
  { name: "200% zoom", options: { viewport: { width: 720, height: 450 }, deviceScaleFactor: 2 } },
  { name: "412x915", options: { viewport: { width: 412, height: 915 }, ...PHONE }, upright: true, shots: true },
];

// Pictures for a person to look at, when MIREL_SCREENSHOTS names a folder.
async function shot(page, name) {
  const dir = screenshotDir();
  if (dir) await page.screenshot({ path: path.join(dir, name + ".png") });
}

async function withPage(browser, options, fn, initScripts = []) {
  const context = await browser.newContext(options);
  try {
    for (const script of initScripts) await context.addInitScript(script);
    const tools = await instrument(context);
    const page = await context.newPage();
    await fn(page, tools, context);
  } finally {
    await context.close();
  }
}

const rightAnswer = (payload) => {
  const { prompt, options } = trialBlocks(payload);
  return options.findIndex((o) => o.text === solveSeries(prompt.text));
};

async function startGame(page, tools, origin) {
  const log = await openGame(page, tools, origin);
  const from = log.size;
  await page.click("#start-button");
  const trial = await log.waitFor(isTrial, { from, what: "the first trial" });
  return { log, trial };
}

// Presses answer `i` on the page's button, as a finger or a mouse would.
async function pressAnswer(page, i, touch) {
  await settleBeforePress(page);
  const button = page.locator("#answers .answer").nth(i);
  if (touch) await button.tap();
  else await button.click();
}

async function answerRight(page, log, trial, touch = false) {
  await pressAnswer(page, rightAnswer(trial.payload), touch);
  return log.waitFor(isFeedback, { from: trial.index + 1, what: "the answer message" });
}

// ---------------------------------------------------------------- measuring

async function assertNoSmallText(page, where) {
  assertEqual(JSON.stringify(await smallTexts(page)), "[]", `texts under 18 CSS px ${where}`);
}

// The game's picture layouts: 그만하기 over no answer, nor the series or
// the top bar's texts; the answer message inside the screen and over no
// answer, nor over 그만하기.
function checkBand(m, where) {
  assert(m.stop, `그만하기 shown (${where})`);
  assert(m.stop.width >= 44 && m.stop.height >= 44, `그만하기 is ${m.stop.width}x${m.stop.height} (${where})`);
  assert(inside(m.stop, m.viewport), `그만하기 ${show(m.stop)} inside the screen (${where})`);
  const texts = [["series", m.seriesText], ...m.hudTexts.map((t, i) => [`top bar text ${i}`, t])];
  const covered = [...texts, ...m.answers.map((a, i) => [`answer ${i}`, a])];
  for (const [name, r] of covered) {
    assert(!overlap(m.stop, r), `그만하기 ${show(m.stop)} over ${name} ${show(r)} (${where})`);
  }
  if (!m.toast) return;
  assert(inside(m.toast, m.viewport),
         `the answer message ${show(m.toast)} inside the ${m.viewport.width}x${m.viewport.height} screen (${where})`);
  for (const [name, r] of [...m.answers.map((a, i) => [`answer ${i}`, a]), ["그만하기", m.stop]]) {
    assert(!overlap(m.toast, r), `the answer message ${show(m.toast)} over ${name} ${show(r)} (${where})`);
  }
}

// ---------------------------------------------------------------- upright

// A phone held upright: no request to turn it; a whole level played by
// tapping, each trial and answer message in the column, the answers where
// they were when the message comes; the level's summary usable. Game time
// runs on the test's clock, which stops at each message while the test
// looks at it.
async function uprightLevelByTaps({ browser, origin }) {
  for (const viewport of UPRIGHT) {
    const where = `${viewport.width}x${viewport.height}`;
    await withPage(browser, { viewport, ...PHONE }, async (page, tools) => {
      const log = await openGame(page, tools, origin);
      const asked = await page.evaluate(() => ({
        rotate: document.getElementById("rotate") !== null || document.getElementById("rotate-continue") !== null,
        text: /가로로 돌려|그래도 계속하기/.test(document.body.textContent),
        focus: document.activeElement.id,
      }));
      assertEqual(JSON.stringify(asked), JSON.stringify({ rotate: false, text: false, focus: "start-button" }),
                  `no request to turn the phone at ${where}`);
      await assertNoSmallText(page, `on the menu at ${where}`);
      await page.tap("#start-button");
      let screen = await log.waitFor(isTrial, { what: "the first trial" });
      for (let q = 1; q <= 5; ++q) {
        assertEqual(trialPosition(screen.payload).question, q, "question");
        await settleBeforePress(page);
        const trial = await measure(page);
        checkColumn(trial, `trial ${q} at ${where}`);
        await assertNoSmallText(page, `in trial ${q} at ${where}`);
        if (q === 1 && viewport.width !== 390) await shot(page, `upright-${where}-trial`);
        await clock.holdAtMessage(page);
        await page.locator("#answers .answer").nth(rightAnswer(screen.payload)).tap();
        const feedback = await log.waitFor(isFeedback, { from: screen.index + 1, what: `the message of trial ${q}` });
        const message = await measure(page);
        checkColumn(message, `answer message ${q} at ${where}`);
        await assertNoSmallText(page, `with the answer message at ${where}`);
        assertEqual(JSON.stringify(message.answers), JSON.stringify(trial.answers),
                    `the answers stay where they were when the message comes (${where})`);
        if (q === 1 && viewport.width === 412) await shot(page, `upright-${where}-message`);
        await clock.release(page);
        screen = await nextScreen(log, feedback.index + 1, "the screen after the message");
      }
      assert(isModal(screen.payload), "the level's summary after five answers");
      assertEqual(JSON.stringify(screen.payload.modalLines), JSON.stringify(["이번 단계 점수 5 / 5"]), "five right");
      await assertNoSmallText(page, `on the level's summary at ${where}`);
      const summary = await page.evaluate(() => {
        const r = document.getElementById("modal-primary").getBoundingClientRect();
        const t = document.getElementById("modal-title").getBoundingClientRect();
        return { button: { top: r.top, bottom: r.bottom, width: r.width, height: r.height }, titleTop: t.top,
                 focus: document.activeElement.id };
      });
      assert(summary.titleTop >= 0, `the summary's heading in view at ${where}`);
      assert(summary.button.bottom <= viewport.height && summary.button.height >= 44,
             `the summary's button in view and large at ${where}: ${JSON.stringify(summary.button)}`);
      assertEqual(summary.focus, "modal-primary", "the summary's main button has the keyboard");
      await page.tap("#modal-primary");
      const next = await log.waitFor(isTrial, { from: screen.index + 1, what: "level 2" });
      assertEqual(trialPosition(next.payload).level, 2, "the next level upright");
    }, [virtualClock(60)]);
  }
}

// Turning the phone mid-trial (upright, sideways, upright) keeps the trial,
// the selected answer and the score; each layout shows them.
async function turningKeepsTheTrial({ browser, origin }) {
  await withPage(browser, { viewport: { width: 412, height: 915 }, ...PHONE }, async (page, tools) => {
    const { log, trial } = await startGame(page, tools, origin);
    const message = await answerRight(page, log, trial, true);
    const second = await nextScreen(log, message.index + 1, "the second trial");
    assert(isTrial(second.payload), "a second trial");
    // Select the third answer (the game's ring follows the focused button).
    await page.locator("#answers .answer").nth(2).focus();
    const selected = await log.waitFor((p) => p.answerFocus === 2, { from: second.index, what: "answer 3 selected" });
    const key = selected.payload.trialKey;
    for (const viewport of [{ width: 915, height: 412 }, { width: 412, height: 915 }]) {
      await page.setViewportSize(viewport);
      await sleep(300);
      const p = log.last;
      const where = `${viewport.width}x${viewport.height}`;
      assertEqual(`${p.trialKey}|${p.answerFocus}|${trialPosition(p).score}|${isTrial(p)}`, `${key}|2|1|true`,
                  `trial, selection and score after turning to ${where}`);
      const shown = await page.evaluate(() => ({
        canvas: document.getElementById("canvas").getClientRects().length > 0,
        score: document.querySelector("#hud-right .hud-line").textContent,
        focused: [...document.querySelectorAll("#answers .answer")].indexOf(document.activeElement),
        answers: document.querySelectorAll("#answers .answer").length,
      }));
      assertEqual(JSON.stringify(shown), JSON.stringify({ canvas: viewport.width > viewport.height, score: "점수 1",
                                                          focused: 2, answers: trialBlocks(p).options.length }),
                  `the page after turning to ${where}`);
    }
    // And the trial still answers.
    const after = await answerRight(page, log, { payload: log.last, index: log.size - 1 }, true);
    assertEqual(trialPosition(after.payload).score, 2, "the score after answering the kept trial");
  });
}

// ---------------------------------------------------------------- stopping


const question = (page) => page.evaluate(() => {
  const d = document.getElementById("stop-dialog");
  const named = (attr) => (d.getAttribute(attr) ? document.getElementById(d.getAttribute(attr)).textContent : null);
  const card = d.querySelector(".card").getBoundingClientRect();
  return {
    open: !d.hidden,
    role: d.getAttribute("role"),
    modal: d.getAttribute("aria-modal"),
    name: named("aria-labelledby"),
    description: named("aria-describedby"),
    buttons: [...d.querySelectorAll("button")].map((b) => b.textContent),
    focus: document.activeElement.id,
    stageInert: document.getElementById("stage").inert,
    restInert: [...document.body.children].filter((el) => el !== d && el.tagName !== "SCRIPT").every((el) => el.inert),
    cardInView: card.top >= 0 && card.bottom <= innerHeight && card.left >= 0 && card.right <= innerWidth,
  };
});

// In every layout: "그만하기" shows during a trial and its answer message,
// over nothing, and the message stays inside the screen and off the
// answers; the button asks first; "계속하기" and Escape close the question
// with the focus back on the button; confirming writes a "stopped" row.
// Game time runs on the test's clock, stopped at the message while the test
// measures it.
async function stopInEveryLayout({ browser, origin }) {
  for (const layout of LAYOUTS) {
    await withPage(browser, layout.options, async (page, tools) => {
      const where = layout.name;
      const { log, trial } = await startGame(page, tools, origin);
      await settleBeforePress(page);
      const during = await measure(page);
      if (layout.upright) checkColumn(during, `trial at ${where}`);
      else checkBand(during, `trial at ${where}`);
      assertEqual(await page.evaluate(() => document.getElementById("stop-button").textContent), "그만하기", "label");
      if (layout.desktop) {
        // The desktop page keeps its places: the boxes where the game put
        // them, the top bar where it was; 그만하기 inside the game's picture.
        const rect = await canvasRect(page);
        assertEqual(JSON.stringify([rect.left, rect.top, rect.width, rect.height]), "[0,0,1440,900]", "canvas");
        const boxes = [during.series, ...during.answers].map((r) => [r.left, r.top, r.width, r.height]);
        assertEqual(JSON.stringify(boxes), JSON.stringify(trial.payload.contentBlocks.map((b) => [b.x, b.y, b.w, b.h])),
                    "the boxes at 1440 x 900");
        assertEqual(JSON.stringify([during.hud.left, during.hud.top, during.hud.width]), "[20,16,1400]", "the top bar");
        assert(inside(during.stop, { width: 1440, height: 900 }), "그만하기 in the game's picture");
      }

      await clock.holdAtMessage(page);
      const message = await answerRight(page, log, trial, !!layout.options.hasTouch);
      const withMessage = await measure(page);
      assert(withMessage.toast, `the answer message shows at ${where}`);
      if (layout.upright) checkColumn(withMessage, `answer message at ${where}`);
      else checkBand(withMessage, `answer message at ${where}`);
      if (layout.desktop) {
        // The message where it always was: centred on the game, at 845.
        const t = withMessage.toast;
        assert(Math.abs((t.left + t.right) / 2 - 720) < 1 && Math.abs((t.top + t.bottom) / 2 - 845) < 1,
               `the answer message centred at (720, 845): ${show(t)}`);
      }
      if (layout.shots) await shot(page, `${where}-message`);
      await clock.release(page);
      const next = await nextScreen(log, message.index + 1, "the second trial");
      assert(isTrial(next.payload), "the second trial");

      // The question, and the two ways back to the game.
      for (const close of ["Escape", "계속하기"]) {
        await page.click("#stop-button");
        const q = await question(page);
        assertEqual(JSON.stringify(q), JSON.stringify({
          open: true, role: "dialog", modal: "true", name: "여기서 그만할까요?",
          description: "지금까지 푼 문제는 기록에 남습니다.",
          buttons: ["계속하기", "그만하기"],
          focus: "stop-continue", stageInert: true, restInert: true, cardInView: true,
        }), `the question at ${where}`);
        if (layout.shots && close === "Escape") await shot(page, `${where}-stop-question`);
        const order = [];
        for (const key of ["Tab", "Tab", "Shift+Tab", "Shift+Tab"]) {
          await page.keyboard.press(key);
          order.push(await activeId(page));
        }
        assertEqual(order.join(" "), "stop-confirm stop-continue stop-confirm stop-continue", "Tab stays in the question");
        if (close === "Escape") await page.keyboard.press("Escape");
        else await page.click("#stop-continue");
        const after = await question(page);
        assertEqual(`${after.open}|${after.stageInert}|${after.focus}`, "false|false|stop-button",
                    `${close} closes the question and gives the focus back at ${where}`);
      }
      await sleep(200);
      assert(isTrial(log.last) && log.last.trialKey === next.payload.trialKey, "the game went on as it was");

      // A wrong answer: its message takes two lines, and still covers no
      // answer; every mark leaves its label clear.
      await clock.holdAtMessage(page);
      const n = trialBlocks(next.payload).options.length;
      await pressAnswer(page, (rightAnswer(next.payload) + 1) % n, !!layout.options.hasTouch);
      await log.waitFor((p) => isFeedback(p) && p.feedbackDetail !== "", { from: next.index + 1, what: "the wrong answer's message" });
      await renderedFrames(page);
      const wrongMessage = await measure(page);
      if (layout.upright) checkColumn(wrongMessage, `two-line message at ${where}`);
      else checkBand(wrongMessage, `two-line message at ${where}`);
      assertEqual((await marksOverLabels(page)).join("; "), "", `marks clear of their labels at ${where}`);
      if (layout.shots) await shot(page, `${where}-wrong-message`);
      await clock.release(page);
      await log.waitFor(isTrial, { from: log.size, what: "the third trial" });

      await page.click("#stop-button");
      const from = log.size;
      await page.click("#stop-confirm");
      await log.waitFor(isMenu, { from, what: "the menu after stopping" });
      assertEqual(await activeId(page), "start-button", "the menu has the keyboard after stopping");
      const rows = await fileRows(page);
      assertEqual(rows.length, 1, "rows after stopping");
      assertEqual(`${rows[0].status}|${rows[0].correct_actions}|${rows[0].wrong_actions}`, "stopped|1|1",
                  `the stopped game's row at ${where}`);
      assert(await page.evaluate(() => document.getElementById("stop-button").hidden), "no 그만하기 on the menu");
    }, [virtualClock(60)]);
  }
}

// The answer message ends in the level's summary while the question is
// open: the question closes itself and the summary takes the keyboard.
// Game time runs on the test's clock, stopped at the last message while
// the question is asked.
async function questionClosesAtTheSummary({ browser, origin }) {
  await withPage(browser, { viewport: { width: 1440, height: 900 } }, async (page, tools) => {
    const { log, trial } = await startGame(page, tools, origin);
    let screen = trial;
    for (let q = 1; q < 5; ++q) {
      const message = await answerRight(page, log, screen);
      screen = await nextScreen(log, message.index + 1, "the next trial");
    }
    await clock.holdAtMessage(page);
    await answerRight(page, log, screen);
    await page.click("#stop-button");
    assert((await question(page)).open, "the question opens during the last answer message");
    await clock.release(page);
    const summary = await log.waitFor(isModal, { from: screen.index + 1, what: "the level's summary" });
    await sleep(100);
    const after = await page.evaluate(() => ({
      question: !document.getElementById("stop-dialog").hidden,
      focus: document.activeElement.id,
      inert: [...document.body.children].filter((el) => el.inert).map((el) => el.id),
      stop: document.getElementById("stop-button").hidden,
    }));
    assertEqual(JSON.stringify(after), JSON.stringify({ question: false, focus: "modal-primary", inert: ["stage"],
                                                        stop: true }), "the summary after the question closed");
    assertEqual(summary.payload.primaryAction, "next", "the level's summary");
    assertEqual((await fileRows(page)).length, 0, "no row: the game goes on");
  }, [virtualClock(60)]);
}

// performance.now() under the test's control: frozen, set, or running on
// from where it stood.
const FAKE_CLOCK = `(() => {
  const real = performance.now.bind(performance);
  let frozen = null;
  let shift = 0;
  performance.now = () => (frozen !== null ? frozen : real() + shift);
  window.__clock = {
    freeze() { frozen = performance.now(); return frozen; },
    set(t) { frozen = t; },
    resume() { if (frozen !== null) { shift = frozen - real(); frozen = null; } },
  };
})();`;

// A press on an answer (the page's button or the canvas under it) within
// 300 ms after the question closed is held back; at 301 ms it answers.
async function pressGuardAfterTheQuestion({ browser, origin }) {
  await withPage(browser, { viewport: { width: 1440, height: 900 } }, async (page, tools) => {
    const { log, trial } = await startGame(page, tools, origin);
    await settleBeforePress();
    const right = rightAnswer(trial.payload);
    const at = blockCentre(await canvasRect(page), trialBlocks(trial.payload).options[right]);
    // A press on the canvas itself where the answer is, as the game's own
    // listeners would get it.
    const pressCanvas = () => page.evaluate(({ x, y }) => {
      const c = document.getElementById("canvas");
      const opts = { clientX: x, clientY: y, bubbles: true, cancelable: true, button: 0, buttons: 1 };
      // The pointer comes there first (the game takes the place from the move).
      c.dispatchEvent(new PointerEvent("pointermove", { ...opts, buttons: 0, pointerId: 1, isPrimary: true }));
      c.dispatchEvent(new MouseEvent("mousemove", { ...opts, buttons: 0 }));
      c.dispatchEvent(new PointerEvent("pointerdown", { ...opts, pointerId: 1, isPrimary: true }));
      c.dispatchEvent(new MouseEvent("mousedown", opts));
      c.dispatchEvent(new PointerEvent("pointerup", { ...opts, buttons: 0, pointerId: 1, isPrimary: true }));
      c.dispatchEvent(new MouseEvent("mouseup", { ...opts, buttons: 0 }));
      c.dispatchEvent(new MouseEvent("click", { ...opts, buttons: 0 }));
    }, at);
    const closeAt = async (how) => {
      await page.click("#stop-button");
      const t = await page.evaluate(() => window.__clock.freeze());
      if (how === "Escape") await page.keyboard.press("Escape");
      else await page.click("#stop-continue");
      return t;
    };

    // Within the guard: the button at once and at 299 ms, the canvas at 150 ms.
    let from = log.size;
    let t = await closeAt("계속하기");
    await page.mouse.click(at.x, at.y);
    await page.evaluate((now) => window.__clock.set(now), t + 150);
    await pressCanvas();
    await page.evaluate((now) => window.__clock.set(now), t + 299);
    await page.mouse.click(at.x, at.y);
    await page.evaluate(() => window.__clock.resume());
    await sleep(700);
    assert(!log.entries.slice(from).some(isFeedback), "a press within 300 ms after the question answered");
    assert(isTrial(log.last) && log.last.trialKey === trial.payload.trialKey, "the trial is still up");

    // After it: the canvas answers at 301 ms ...
    from = log.size;
    t = await closeAt("Escape");
    await page.evaluate((now) => window.__clock.set(now), t + 301);
    await pressCanvas();
    await page.evaluate(() => window.__clock.resume());
    const message = await log.waitFor(isFeedback, { from, what: "the answer by the canvas at 301 ms" });
    assertEqual(trialPosition(message.payload).score, 1, "the canvas press answered right");

    // ... and so does the page's button.
    const second = await nextScreen(log, message.index + 1, "the second trial");
    await settleBeforePress();
    const button = page.locator("#answers .answer").nth(rightAnswer(second.payload));
    from = log.size;
    t = await closeAt("계속하기");
    await page.evaluate((now) => window.__clock.set(now), t + 301);
    await button.click();
    await page.evaluate(() => window.__clock.resume());
    const again = await log.waitFor(isFeedback, { from, what: "the answer by the button at 301 ms" });
    assertEqual(trialPosition(again.payload).score, 2, "the button press answered right");
  }, [FAKE_CLOCK]);
}

// The phone's Back gesture during a game asks the question instead of
// leaving the page; on the menu the history is left alone.
async function backGestureAsks({ browser, origin }) {
  await withPage(browser, { viewport: { width: 412, height: 915 }, ...PHONE }, async (page, tools) => {
    const log = await openGame(page, tools, origin);
    const url = page.url();
    const entries = () => page.evaluate(() => ({ length: history.length, game: !!(history.state && history.state.mirelGame) }));
    const atMenu = await entries();
    await page.tap("#start-button");
    await log.waitFor(isTrial, { what: "the first trial" });
    assertEqual(JSON.stringify(await entries()), JSON.stringify({ length: atMenu.length + 1, game: true }),
                "a history entry for the game");

    for (const choice of ["계속하기", "그만하기"]) {
      const from = log.size;
      await page.evaluate(() => history.back());
      await page.waitForFunction(() => !document.getElementById("stop-dialog").hidden);
      const q = await question(page);
      assertEqual(`${q.name}|${q.focus}`, "여기서 그만할까요?|stop-continue", `Back asks (${choice})`);
      assertEqual(page.url(), url, "Back did not leave the page");
      assert((await entries()).game, "the game's history entry is back");
      if (choice === "계속하기") {
        await page.tap("#stop-continue");
        await sleep(300);
        assert(!log.entries.slice(from).some(isMenu), "the game goes on after 계속하기");
      } else {
        await page.tap("#stop-confirm");
        await log.waitFor(isMenu, { from, what: "the menu after Back and 그만하기" });
      }
    }
    const rows = await fileRows(page);
    assertEqual(rows.map((r) => r.status).join(","), "stopped", "the row of the game left by Back");

    // On the menu Back asks nothing and the page keeps the history as it is.
    const menuEntries = await entries();
    const from = log.size;
    await page.evaluate(() => history.back());
    await sleep(400);
    assert(await page.evaluate(() => document.getElementById("stop-dialog").hidden), "no question on the menu");
    assert(log.entries.slice(from).every(isMenu), "still the menu");
    assertEqual((await entries()).length, menuEntries.length, "no entry added on the menu");
  });
}

// A wake lock that records what the page asks of it, and a page whose
// visibility the test sets.
const FAKE_WAKE_LOCK = `(() => {
  const calls = [];
  window.__wake = calls;
  let mode = "grant";
  window.__wakeMode = (m) => { mode = m; };
  const api = {
    request(type) {
      calls.push("request:" + type);
      if (mode === "throw") throw new Error("refused");
      if (mode === "reject") return Promise.reject(new DOMException("refused", "NotAllowedError"));
      const listeners = [];
      const lock = {
        released: false,
        release() {
          if (!this.released) {
            this.released = true;
            calls.push("release");
            listeners.forEach((f) => f());
          }
          return Promise.resolve();
        },
        addEventListener(t, f) { if (t === "release") listeners.push(f); },
      };
      return Promise.resolve(lock);
    },
  };
  Object.defineProperty(Navigator.prototype, "wakeLock", { configurable: true, get() { return api; } });
  let hidden = false;
  Object.defineProperty(Document.prototype, "visibilityState", { configurable: true, get() { return hidden ? "hidden" : "visible"; } });
  Object.defineProperty(Document.prototype, "hidden", { configurable: true, get() { return hidden; } });
  window.__setHidden = (h) => { hidden = h; document.dispatchEvent(new Event("visibilitychange")); };
})();`;

// The screen stays awake while a trial is up: one lock for the game, let go
// when the page is hidden and taken again when it shows, let go on the menu;
// a browser that refuses changes nothing in the game.
async function screenStaysAwake({ browser, origin }) {
  await withPage(browser, { viewport: { width: 412, height: 915 }, ...PHONE }, async (page, tools) => {
    const calls = () => page.evaluate(() => window.__wake.join(" "));
    const { log, trial } = await startGame(page, tools, origin);
    await sleep(100);
    assertEqual(await calls(), "request:screen", "a wake lock for the trial");
    const message = await answerRight(page, log, trial, true);
    await nextScreen(log, message.index + 1, "the second trial");
    assertEqual(await calls(), "request:screen", "one lock for the whole game");
    await page.evaluate(() => window.__setHidden(true));
    await page.evaluate(() => window.__setHidden(false));
    await sleep(100);
    assertEqual(await calls(), "request:screen release request:screen", "let go while hidden, taken again when shown");
    await page.tap("#stop-button");
    const from = log.size;
    await page.tap("#stop-confirm");
    await log.waitFor(isMenu, { from, what: "the menu" });
    await sleep(100);
    assertEqual(await calls(), "request:screen release request:screen release", "let go on the menu");

    for (const mode of ["throw", "reject"]) {
      await page.evaluate((m) => { window.__wakeMode(m); window.__wake.length = 0; }, mode);
      const start = log.size;
      await page.tap("#start-button");
      const next = await log.waitFor(isTrial, { from: start, what: `a trial when the lock is refused (${mode})` });
      await answerRight(page, log, next, true);
      assertEqual(await calls(), "request:screen", `asked once (${mode})`);
      await page.tap("#stop-button");
      const back = log.size;
      await page.tap("#stop-confirm");
      await log.waitFor(isMenu, { from: back, what: "the menu" });
    }
  }, [FAKE_WAKE_LOCK]);
}

// ---------------------------------------------------------------- dialogs

// The guide opens at its top, its heading in view, on every screen; its
// button comes after its text and can be reached.
async function guideOpensAtItsTop({ browser, origin }) {
  const screens = [
    { viewport: { width: 1440, height: 900 } },
    { viewport: { width: 915, height: 412 }, ...PHONE },
    { viewport: { width: 412, height: 915 }, ...PHONE },
    { viewport: { width: 360, height: 780 }, ...PHONE },
  ];
  for (const options of screens) {
    const where = `${options.viewport.width}x${options.viewport.height}`;
    await withPage(browser, options, async (page, tools) => {
      const log = await openGame(page, tools, origin);
      const from = log.size;
      await page.click("#guide-button");
      await log.waitFor(isModal, { from, what: "the guide" });
      await sleep(100);
      const g = await page.evaluate(() => {
        const modal = document.getElementById("modal");
        const title = document.getElementById("modal-title").getBoundingClientRect();
        const text = document.getElementById("modal-guide").getBoundingClientRect();
        const button = document.getElementById("modal-primary").getBoundingClientRect();
        return { scrollTop: modal.scrollTop, titleTop: title.top, titleBottom: title.bottom,
                 textBottom: text.bottom, buttonTop: button.top, focus: document.activeElement.id };
      });
      assertEqual(g.scrollTop, 0, `the guide opens scrolled to its top at ${where}`);
      assert(g.titleTop >= 0 && g.titleBottom <= options.viewport.height,
             `the guide's heading in view at ${where}: ${g.titleTop}..${g.titleBottom}`);
      assert(g.buttonTop >= g.textBottom, `the guide's button after its text at ${where}`);
      assertEqual(g.focus, "modal-primary", "the guide's button has the keyboard");
      await assertNoSmallText(page, `in the guide at ${where}`);
      if (where === "915x412") await shot(page, "915x412-guide");
      const end = await page.evaluate(() => {
        const b = document.getElementById("modal-primary");
        b.scrollIntoView({ block: "nearest" });
        const r = b.getBoundingClientRect();
        const last = document.querySelector("#modal-guide .guide-close").getBoundingClientRect();
        return { top: r.top, bottom: r.bottom, lastBottom: last.bottom };
      });
      assert(end.top >= -0.5 && end.bottom <= options.viewport.height + 0.5 && end.lastBottom <= end.top,
             `the guide's last line and button reachable at ${where}: ${JSON.stringify(end)}`);
    });
  }
}

export const tests = [
  { name: "upright phones play a level by tapping, in a column with large text and nothing overlapping",
    fn: uprightLevelByTaps, long: true },
  { name: "turning the phone mid-trial keeps the trial, the selection and the score", fn: turningKeepsTheTrial },
  { name: "그만하기 shows in every layout, asks first and writes a stopped row; the answer message stays in view",
    fn: stopInEveryLayout, long: true },
  { name: "the stop question closes itself when the level's summary comes", fn: questionClosesAtTheSummary },
  { name: "a press within 300 ms after the stop question closed does not answer", fn: pressGuardAfterTheQuestion },
  { name: "the Back gesture during a game asks first; the menu keeps the history", fn: backGestureAsks },
  { name: "the screen stays awake while a trial is up", fn: screenStaysAwake },
  { name: "the guide opens at its top with its heading in view", fn: guideOpensAtItsTop },
];
