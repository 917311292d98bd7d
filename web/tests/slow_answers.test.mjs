// "답을 천천히 보기" on the page: the menu's switch (a click, T) with its
// pressed state, kept in localStorage "mirel-choices" beside the program's
// other lines and over a reload, and a storage that fails breaking nothing;
// with it on, a game's answer message waits on the test's clock until
// "다음" (which has the keyboard), a tap on the canvas or a tap on an
// answer, none of which answers the next trial, and until the wake the
// program sets for its 30-s limit; with it off the message goes after a
// second as ever.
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
  toClient,
  settleBeforePress,
  virtualClock,
  pressKey,
  clock,
  activeId,
  waitForSleep,
  AXE_PATH,
} from "./harness.mjs";

const DESKTOP = { viewport: { width: 1280, height: 800 }, locale: "ko-KR" };
const choices = (page) => page.evaluate(() => localStorage.getItem("mirel-choices"));
const pressed = (page) => page.evaluate(() => document.getElementById("slow-button").getAttribute("aria-pressed"));

async function menuSwitch({ browser, origin }) {
  const context = await browser.newContext(DESKTOP);
  try {
    const tools = await instrument(context);
    const page = await context.newPage();
    let log = await openGame(page, tools, origin);
    assertEqual(`${await pressed(page)}|${await choices(page)}`, "false|null", "off with nothing kept");

    const steps = [
      // [how, the text before (undefined: as it is), the text after, aria-pressed after]
      ["click", undefined, "preferences 1\nslow_answers on\n", "true"],
      ["KeyT", undefined, "preferences 1\nslow_answers off\n", "false"],
      ["KeyT", "preferences 1\nstopped_level 4\ndecided_at 2025-03-14T09:00:00\n",
       "preferences 1\nstopped_level 4\ndecided_at 2025-03-14T09:00:00\nslow_answers on\n", "true"],
      ["click", "preferences 1\nslow_answers on\nstopped_level 4", "preferences 1\nslow_answers off\nstopped_level 4", "false"],
      ["click", "not ours\nslow_answers on\n", "preferences 1\nslow_answers on\n", "true"],
    ];
    for (const [how, before, after, state] of steps) {
      if (before !== undefined) {
        await page.evaluate((text) => {
          localStorage.setItem("mirel-choices", text);
          window.dispatchEvent(new Event("mirel:choices"));
        }, before);
      }
      if (how === "click") {
        await page.click("#slow-button");
      } else {
        await page.focus("#start-button");
        await page.keyboard.press("t");
      }
      assertEqual(await choices(page), after, `the kept text after ${how} on ${JSON.stringify(before)}`);
      assertEqual(await pressed(page), state, `aria-pressed after ${how} on ${JSON.stringify(before)}`);
      if (how === "KeyT") assertEqual(await activeId(page), "start-button", "T keeps the focus where it was");
    }
    assert(log.entries.every((p) => isMenu(p)), "the switch starts nothing");

    log = tools.reset(page);
    await page.reload();
    await log.waitFor(isMenu, { what: "the menu after a reload", timeout: 20000 });
    assertEqual(await pressed(page), "true", "on after a reload");

    // A storage that refuses to keep anything: the switch says so and
    // stays as it was, and the game still starts.
    await page.evaluate(() => {
      Storage.prototype.setItem = () => { throw new Error("full"); };
    });
    await page.click("#slow-button");
    assertEqual(await pressed(page), "true", "unchanged when it could not be kept");
    const status = await page.evaluate(() => document.getElementById("menu-status").textContent);
    assertEqual(status, "이 브라우저에 설정을 저장할 수 없습니다.", "the menu says so");
    await page.click("#start-button");
    await log.waitFor(isTrial, { what: "a game started after all" });
  } finally {
    await context.close();
  }
}

// The page's timers of 10 s or more are kept in window.__longTimers, each
// with the delay asked for and fire(), which runs it at once (and never
// again), so that the test need not wait for them.
const LONG_TIMERS = `(() => {
  const realSetTimeout = window.setTimeout.bind(window);
  const realClearTimeout = window.clearTimeout.bind(window);
  window.__longTimers = [];
  window.setTimeout = (fn, ms, ...args) => {
    if (typeof fn !== "function" || !(ms >= 10000)) return realSetTimeout(fn, ms, ...args);
    const entry = { ms, done: false };
    const run = () => { if (!entry.done) { entry.done = true; fn(...args); } };
    const id = realSetTimeout(run, ms);
    entry.fire = () => { realClearTimeout(id); run(); };
    window.__longTimers.push(entry);
    return id;
  };
})();`;

const shown = (page) => page.evaluate(() => ({
  toast: document.getElementById("toast").textContent,
  next: !document.getElementById("next-slot").hidden,
  focus: document.activeElement ? document.activeElement.id : "",
}));

async function waitingMessage({ browser, origin }) {
  const context = await browser.newContext(DESKTOP);
  try {
    await context.addInitScript(virtualClock());
    await context.addInitScript(LONG_TIMERS);
    const tools = await instrument(context);
    const page = await context.newPage();
    const log = await openGame(page, tools, origin);
    await page.click("#slow-button");
    await page.click("#start-button");
    let at = 0;

    // Answers the next trial wrongly by a click on a page answer; resolves
    // to the message's payload and its position in the log.
    const answerWrong = async () => {
      const trial = await log.waitFor(isTrial, { from: at, what: "a trial" });
      const { prompt, options } = trialBlocks(trial.payload);
      const wrong = options.findIndex((o) => o.text !== solveSeries(prompt.text));
      await settleBeforePress(page);
      await page.click(`#answers .answer:nth-child(${wrong + 1})`);
      const message = await log.waitFor(isFeedback, { from: trial.index + 1, what: "the answer message" });
      return { ...message, trial: trial.payload };
    };
    // After a press that ends the message: the next trial (question `q`),
    // not answered by that press, and the keyboard back on the game.
    const nextTrialUnanswered = async (message, q, how) => {
      const next = await log.waitFor(isTrial, { from: message.index + 1, what: `the next trial after ${how}` });
      assert(next.payload.trialKey !== message.payload.trialKey, `a new trial after ${how}`);
      assertEqual(next.payload.leftLines[1], `문항 ${q} / 5`, `the question after ${how}`);
      await waitForSleep(page);
      assert(log.entries.slice(next.index).every((p) => p.toastText === ""), `${how} also answered the next trial`);
      const after = await shown(page);
      assertEqual(`${after.next}|${after.toast}`, "false|", `the message and its 다음 gone after ${how}`);
      at = next.index;
    };

    // The message, "다음" with the keyboard, and the first second over.
    let message = await answerWrong();
    assertEqual(message.payload.trialKey.startsWith("P-"), false, "a game's trial");
    let now = await shown(page);
    assertEqual(`${now.next}|${now.focus}`, "true|next-button", "다음 shows and has the keyboard");
    assert(now.toast.startsWith("규칙을 다시 살펴보세요.정답은 "), `the wrong answer's message: ${now.toast}`);
    await waitForSleep(page);
    // Five seconds on, the loop woken: still up, and the program set its
    // wake for the limit.
    await page.evaluate(() => window.__clock.advance(5000));
    await page.evaluate(() => window.dispatchEvent(new Event("resize")));
    await waitForSleep(page);
    now = await shown(page);
    assertEqual(`${now.next}|${now.toast !== ""}|${isFeedback(log.last)}`, "true|true|true", "still up 5 s later");
    const timers = await page.evaluate(() => window.__longTimers.filter((t) => !t.done).map((t) => t.ms));
    assert(timers.length >= 1 && timers.every((ms) => ms > 20000 && ms <= 30001),
           `a wake set for the limit, about 29 s on: ${timers}`);
    await page.addScriptTag({ url: AXE_PATH });
    const violations = await page.evaluate(async () => (await window.axe.run(document)).violations
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`));
    assertEqual(JSON.stringify(violations), "[]", "axe-core violations while the message waits");
    await pressKey(page, "Enter");
    await nextTrialUnanswered(message, 2, "다음");
    assertEqual(await activeId(page), "canvas", "the keyboard back on the game");

    // A tap on the canvas beside the answers.
    message = await answerWrong();
    await waitForSleep(page);
    const rect = await canvasRect(page);
    const beside = toClient(rect, 60, 480);
    await page.mouse.click(beside.x, beside.y);
    await nextTrialUnanswered(message, 3, "a tap on the canvas");

    // A tap on an answer, twice (a double tap).
    message = await answerWrong();
    await waitForSleep(page);
    await page.click("#answers .answer:nth-child(1)", { clickCount: 2 });
    await nextTrialUnanswered(message, 4, "a double tap on an answer");

    // No press: the program's wake at its limit ends the message.
    message = await answerWrong();
    await waitForSleep(page);
    await page.evaluate(() => window.__clock.advance(30000));
    await page.evaluate(() => window.__longTimers.filter((t) => !t.done).forEach((t) => t.fire()));
    await nextTrialUnanswered(message, 5, "the limit");

    // Off: the message goes after a second, without "다음".
    await page.click("#stop-button");
    await page.click("#stop-confirm");
    at = (await log.waitFor(isMenu, { from: at, what: "the menu" })).index;
    await page.click("#slow-button");
    assertEqual(await pressed(page), "false", "switched off");
    await settleBeforePress(page);
    await page.click("#start-button");
    await clock.holdAtMessage(page);
    message = await answerWrong();
    assertEqual((await shown(page)).next, false, "no 다음 while off");
    await clock.step(page, 55);
    assert(isFeedback(log.last), "the message lasts its second");
    await clock.step(page, 10);
    await clock.release(page);
    await nextTrialUnanswered(message, 2, "its second");
  } finally {
    await context.close();
  }
}

// On a phone held upright (no canvas) a tap on the series ends a waiting
// message as a tap on the canvas does, and "다음" sits between the message
// and "그만하기".
async function uprightTap({ browser, origin }) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true,
                                             deviceScaleFactor: 2, locale: "ko-KR" });
  try {
    await context.addInitScript(virtualClock());
    const tools = await instrument(context);
    const page = await context.newPage();
    const log = await openGame(page, tools, origin);
    await page.tap("#slow-button");
    await page.tap("#start-button");
    const trial = await log.waitFor(isTrial, { what: "a trial" });
    const { prompt, options } = trialBlocks(trial.payload);
    const wrong = options.findIndex((o) => o.text !== solveSeries(prompt.text));
    await settleBeforePress(page);
    await page.tap(`#answers .answer:nth-child(${wrong + 1})`);
    const message = await log.waitFor(isFeedback, { from: trial.index + 1, what: "the answer message" });
    await waitForSleep(page);
    const order = await page.evaluate(() => ["toast", "next-button", "stop-button"]
      .map((id) => document.getElementById(id).getBoundingClientRect()));
    assert(order[0].bottom <= order[1].top && order[1].bottom <= order[2].top,
           `the message, 다음 and 그만하기 one under another: ${JSON.stringify(order)}`);
    // The series lets presses through to what is under it (the stage).
    const series = await page.evaluate(() => {
      const r = document.querySelector("#blocks .series").getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await page.touchscreen.tap(series.x, series.y);
    const next = await log.waitFor(isTrial, { from: message.index + 1, what: "the next trial after a tap on the series" });
    assertEqual(next.payload.leftLines[1], "문항 2 / 5", "the next question");
    await waitForSleep(page);
    assert(log.entries.slice(next.index).every((p) => p.toastText === ""), "the tap also answered the next trial");
  } finally {
    await context.close();
  }
}

export const tests = [
  { name: "답을 천천히 보기 on an upright phone: a tap on the series ends the waiting message", fn: uprightTap },
  { name: "답을 천천히 보기: the menu's switch by click and T, kept beside the other choices and over a reload", fn: menuSwitch },
  { name: "답을 천천히 보기: the answer message waits for 다음, a tap or the 30-s wake, and answers nothing; off, a second", fn: waitingMessage },
];
