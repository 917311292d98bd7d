// Game time in the browser: the answer message lasts one second on screens of
// any refresh rate, whole games play at the slowest and fastest rates, and a
// page whose frame loop went to sleep while idle wakes at once for a key or a
// button. The pages run on the test's clock (virtualClock), so every time
// judged here is game time; the same figures on the real clock are
// bench/web_bench.mjs's.
import path from "node:path";
import {
  assert,
  assertEqual,
  instrument,
  openGame,
  isTrial,
  isFeedback,
  isModal,
  trialPosition,
  trialBlocks,
  activeId,
  screenshotDir,
  virtualClock,
  clock,
  pressKey,
  refreshCount,
  loopAsleep,
  waitForSleep,
} from "./harness.mjs";

const LEVELS = 20;
const QUESTIONS = 5;
const MESSAGE_SECONDS = 1.0;
const MESSAGE_TOLERANCE = 0.1;
// On the test's clock a showing can miss a second only by where its first
// and last game frames fall among the refreshes: one refresh and one game
// frame at most.
const exactTolerance = (hz) => 1 / hz + 1 / 60;

// Keeps every showing of the answer message: its text, the refreshes that
// put it up and took it down (their start times, page ms, and counts). The
// start of a refresh is the game's clock reading for it; timing the change
// itself would add how long the machine took over those two frames.
const TOAST_WATCH = `(() => {
  const shown = [];
  window.__toasts = shown;
  document.addEventListener("DOMContentLoaded", () => {
    const el = document.getElementById("toast");
    new MutationObserver(() => {
      const at = window.__refreshes.at;
      const refresh = window.__refreshes.ran;
      const text = el.textContent;
      const open = shown.length > 0 && shown[shown.length - 1].gone === undefined ? shown[shown.length - 1] : null;
      if (text !== "" && !open) shown.push({ text, at, refresh });
      else if (text === "" && open) Object.assign(open, { gone: at, goneRefresh: refresh });
    }).observe(el, { childList: true, characterData: true, subtree: true });
  });
})();`;

async function pacedGame(browser, origin, hz) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(virtualClock(hz));
  await context.addInitScript(TOAST_WATCH);
  const tools = await instrument(context);
  const page = await context.newPage();
  const log = await openGame(page, tools, origin);
  return { context, page, log };
}

const toasts = (page) => page.evaluate(() => window.__toasts);

// Every finished showing lasted a second, and the screen ran at about its
// rate meanwhile (the replaced animation frames really drove the game). The
// pages run on virtualClock: durations are game time, the same on a busy
// machine as on an idle one.
function checkMessages(shown, hz, what) {
  const done = shown.filter((t) => t.gone !== undefined);
  assert(done.length > 0, `${what}: no answer message finished`);
  let refreshes = 0;
  let total = 0;
  for (const [i, t] of done.entries()) {
    const seconds = (t.gone - t.at) / 1000;
    assert(Math.abs(seconds - MESSAGE_SECONDS) <= Math.min(MESSAGE_TOLERANCE, exactTolerance(hz)),
           `${what}: message ${i + 1} ("${t.text}") lasted ${seconds.toFixed(3)} s`);
    refreshes += t.goneRefresh - t.refresh;
    total += seconds;
  }
  const rate = refreshes / total;
  assert(Math.abs(rate - hz) <= hz * 0.15, `${what}: the messages ran at ${rate.toFixed(1)} refreshes/s`);
  return done.length;
}

// Answers the trial on screen with Space (the focused answer: right or
// wrong, either moves the game on) and waits for the screen after the
// message. Like a player who reads the trial first, it answers once the
// loop has gone to sleep, so the message starts from a rested clock and not
// from whatever the machine's last hiccup left owing.
async function answerBySpace(page, log, trial) {
  assertEqual(await activeId(page), "canvas", "the canvas has the keyboard during a trial");
  await waitForSleep(page);
  await pressKey(page, "Space");
  const feedback = await log.waitFor(() => true, { from: trial.index + 1, what: "the answer message" });
  assert(isFeedback(feedback.payload), `feedback expected, got ${JSON.stringify(feedback.payload).slice(0, 300)}`);
  return log.waitFor(() => true, { from: feedback.index + 1, what: "the screen after the message" });
}

async function startGame(page, log) {
  const from = log.size;
  await page.click("#start-button");
  return log.waitFor(isTrial, { from, what: "the first trial" });
}

// One level's answer messages at each rate.
const MESSAGE_RATES = [30, 75, 120, 144];

async function messageLastsASecond({ browser, origin }) {
  for (const hz of MESSAGE_RATES) {
    const { context, page, log } = await pacedGame(browser, origin, hz);
    try {
      let screen = await startGame(page, log);
      for (let question = 1; question <= 3; ++question) {
        assert(isTrial(screen.payload), `${hz} Hz: a trial before answer ${question}`);
        screen = await answerBySpace(page, log, screen);
      }
      checkMessages(await toasts(page), hz, `${hz} Hz`);
    } finally {
      await context.close();
    }
  }
}

// 100 answers and 19 level dialogs by keys alone, then the final summary;
// every answer message lasts a second.
async function wholeGameAt(hz, { browser, origin }) {
  const { context, page, log } = await pacedGame(browser, origin, hz);
  try {
    let screen = await startGame(page, log);
    for (let level = 1; level <= LEVELS; ++level) {
      for (let question = 1; question <= QUESTIONS; ++question) {
        assert(isTrial(screen.payload), `${hz} Hz: trial ${level}/${question} expected, got ` +
               JSON.stringify(screen.payload).slice(0, 300));
        const pos = trialPosition(screen.payload);
        assertEqual(`${pos.level}/${pos.question}`, `${level}/${question}`, `${hz} Hz: top bar`);
        screen = await answerBySpace(page, log, screen);
      }
      assert(isModal(screen.payload), `${hz} Hz: a dialog after level ${level}`);
      if (level < LEVELS) {
        assertEqual(await activeId(page), "modal-primary", `${hz} Hz: the dialog has the keyboard`);
        const from = screen.index + 1;
        await pressKey(page, "Enter");
        screen = await log.waitFor(isTrial, { from, what: `level ${level + 1}` });
      }
    }
    assertEqual(screen.payload.modalKicker, "COMPLETE", `${hz} Hz: the final summary`);
    assert(/^전체 점수 \d+ \/ 100$/.test(screen.payload.modalLines[0] || ""),
           `${hz} Hz: final summary lines ${JSON.stringify(screen.payload.modalLines)}`);
    assertEqual(checkMessages(await toasts(page), hz, `${hz} Hz`), LEVELS * QUESTIONS, `${hz} Hz: answer messages`);
  } finally {
    await context.close();
  }
}

// The loop sleeps while the page waits; the first refresh after a key on
// the canvas or a button press already shows the result, and the loop sleeps
// again afterwards.
async function wakesAtOnce({ browser, origin }) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(virtualClock(60));
  try {
    const tools = await instrument(context);
    const page = await context.newPage();
    const log = await openGame(page, tools, origin);
    const shots = screenshotDir();

    // When the page's picture changes next: page time and refresh count of the
    // first change to the top bar, the answer message or a dialog.
    const armWatch = () => page.evaluate(() => {
      window.__change = null;
      const observer = new MutationObserver(() => {
        if (window.__change) return;
        window.__change = { at: performance.now(), refresh: window.__refreshes.ran };
        observer.disconnect();
      });
      for (const id of ["hud", "toast", "modal", "menu"]) {
        observer.observe(document.getElementById(id), { attributes: true, childList: true, characterData: true, subtree: true });
      }
      window.__input = null;
      window.addEventListener("keydown", () => {
        window.__input = window.__input || { at: performance.now(), refresh: window.__refreshes.ran };
      }, { capture: true, once: true });
      window.addEventListener("click", () => {
        window.__input = window.__input || { at: performance.now(), refresh: window.__refreshes.ran };
      }, { capture: true, once: true });
    });
    const latency = async (what) => {
      await page.waitForFunction(() => window.__change !== null, null, { timeout: 5000 });
      const { input, change } = await page.evaluate(() => ({ input: window.__input, change: window.__change }));
      assert(input, `${what}: the input was seen`);
      // The first refresh after the input already shows its result. The
      // time bound (on the page's clock, which stands still from the moment
      // a frame is asked for until it has run) rules out a wake that waits
      // for something else before it asks for its frame.
      const refreshes = change.refresh - input.refresh;
      assert(refreshes <= 1, `${what}: the page changed ${refreshes} refreshes after the input`);
      assert(change.at - input.at < 300, `${what}: the page changed ${(change.at - input.at).toFixed(1)} ms after the input`);
      return change.refresh;
    };
    // The loop goes to sleep within half a second of game time (30
    // refreshes) after refresh `since` (plus `extra` refreshes), and then runs
    // no refresh for 1.5 s.
    const sleepsSoon = async (since, what, extra = 0) => {
      await waitForSleep(page);
      const ran = (await refreshCount(page)) - since;
      assert(ran <= 30 + extra, `${what}: the loop ran ${ran} refreshes before it slept`);
      assert(await loopAsleep(page, 1500), what);
    };

    // Menu: asleep; the start button starts the game in the next refresh.
    await sleepsSoon(0, "the loop sleeps in the menu");
    await armWatch();
    await page.click("#start-button");
    const started = await latency("start button after an idle menu");
    const trial = await log.waitFor(isTrial, { what: "the first trial" });

    // Trial: asleep, the picture still there (the focus ring beside the
    // first answer and not beside the second); Space on the canvas answers in
    // the next refresh.
    await sleepsSoon(started, "the loop sleeps during a trial");
    if (shots) await page.screenshot({ path: path.join(shots, "idle-trial.png") });
    const { options } = trialBlocks(trial.payload);
    const probe = await page.evaluate(([a, b]) => {
      const ctx = document.getElementById("canvas").getContext("2d");
      // Inside the ring's 4-pixel band, which starts 6 pixels outside the button.
      const px = (o) => [...ctx.getImageData(o.x - 5, o.y + Math.floor(o.h / 2), 1, 1).data.slice(0, 3)];
      return { focused: px(a), other: px(b) };
    }, [options[0], options[1]]);
    const difference = probe.focused.reduce((sum, v, i) => sum + Math.abs(v - probe.other[i]), 0);
    assert(difference > 60, `the focus ring on the sleeping canvas: ${JSON.stringify(probe)}`);
    assertEqual(await activeId(page), "canvas", "the canvas has the keyboard");
    await armWatch();
    // The clock stops at the message, so the test sees the loop run it.
    await clock.holdAtMessage(page);
    await pressKey(page, "Space");
    const answered = await latency("Space on the canvas after an idle trial");

    // The loop runs while the message counts down (half-way through, the
    // message is still up and the loop still running), then sleeps again.
    const before = await refreshCount(page);
    assertEqual(await clock.step(page, 30), before + 30, "refreshes in the first half of the message");
    assert(await page.evaluate(() => document.getElementById("toast").textContent !== ""),
           "the message is up half-way through its second");
    await clock.release(page);
    const next = await log.waitFor(isTrial, { from: trial.index + 1, what: "the second trial" });
    assert((await refreshCount(page)) - before >= 50, "the loop ran through the answer message");
    assertEqual(trialPosition(next.payload).question, 2, "the second question");
    await sleepsSoon(answered, "the loop sleeps again after the message", 60);
  } finally {
    await context.close();
  }
}

export const tests = [
  { name: "the answer message lasts one second at 30, 75, 120 and 144 Hz", fn: messageLastsASecond },
  { name: "a whole game plays to the final summary at 30 Hz", fn: (ctx) => wholeGameAt(30, ctx) },
  { name: "a whole game plays to the final summary at 144 Hz", fn: (ctx) => wholeGameAt(144, ctx) },
  { name: "an idle page sleeps and wakes at once for a key or a button", fn: wakesAtOnce },
];
