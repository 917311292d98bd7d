// The page for everyone: an accessibility audit (axe-core) of every screen,
// the answers as real buttons in a labelled group, trials said in a live
// region, no focus on a covered canvas, a game played with the page's own
// keys only, text that grows with zoom and stays large on a phone held
// sideways, and a phone held upright playing in a column of its own.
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
  sleep,
  activeId,
  AXE_PATH,
  GAME_WIDTH,
  LOG_FILE,
  nextScreen,
  virtualClock,
  clock,
  pressKey,
  waitForSleep,
} from "./harness.mjs";

// axe-core's findings, as "rule: target" lines.
async function audit(page, what) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) {
    await page.addScriptTag({ url: AXE_PATH });
  }
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document);
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
  assertEqual(JSON.stringify(violations), "[]", `axe-core violations in ${what}`);
}

const answerIndex = (payload) => {
  const { prompt, options } = trialBlocks(payload);
  return options.findIndex((o) => o.text === solveSeries(prompt.text));
};

// Which answer button has the keyboard (-1: none).
const focusedAnswer = (page) => page.evaluate(() =>
  [...document.querySelectorAll("#answers .answer")].indexOf(document.activeElement));

// The answer buttons as the accessibility tree has them: the group's name
// and each button's name.
async function answerGroup(page) {
  const group = page.getByRole("group", { name: /^물음표 자리에 올 것: / });
  assertEqual(await group.count(), 1, "one group of answers");
  const buttons = group.getByRole("button");
  const names = [];
  for (let i = 0; i < (await buttons.count()); ++i) {
    names.push(await buttons.nth(i).evaluate((b) => b.textContent));
  }
  return { name: await group.getAttribute("aria-label"), names };
}

async function withPage(browser, options, fn, initScripts = []) {
  const context = await browser.newContext(options);
  try {
    for (const script of initScripts) await context.addInitScript(script);
    const tools = await instrument(context);
    const page = await context.newPage();
    await fn(page, tools);
  } finally {
    await context.close();
  }
}

// ---------------------------------------------------------------- audit, tree, live region

// Game time runs on the test's clock.
async function auditEveryScreen({ browser, origin }) {
  await withPage(browser, { viewport: { width: 1280, height: 800 } }, async (page, tools) => {
    const log = await openGame(page, tools, origin);
    await audit(page, "the menu");

    // The guide: the game's own guide lines in the page's markup.
    let from = log.size;
    await page.click("#guide-button");
    const guide = await log.waitFor(isModal, { from, what: "the guide" });
    const lines = guide.payload.guideLines;
    assertEqual(lines.length, 17, "guide lines in the payload");
    const shown = await page.evaluate(() => document.getElementById("modal-guide").innerText);
    for (const line of lines.filter((l) => l.trim() !== "")) {
      assert(shown.includes(line.replace(/^- /, "").trim()), `the guide shows "${line}"`);
    }
    const close = await page.evaluate(() => document.getElementById("modal-primary").textContent);
    assert(shown.includes(`‘${close}’ 버튼`), "the guide names its close button by its label");
    assertEqual(await page.evaluate(() => document.getElementById("modal-kicker").lang), "en",
                "an English kicker is marked as English");
    await audit(page, "the guide");
    from = log.size;
    await page.keyboard.press("Escape");
    await log.waitFor(isMenu, { from, what: "the menu after the guide" });
    assertEqual(await activeId(page), "guide-button", "focus back on the guide button");

    // A trial: a group named by the question, a button per answer.
    from = log.size;
    await page.click("#start-button");
    const trial = await log.waitFor(isTrial, { from, what: "the first trial" });
    const { prompt, options } = trialBlocks(trial.payload);
    const group = await answerGroup(page);
    assertEqual(group.name, "물음표 자리에 올 것: " + prompt.text.split(/\s*,\s*/).join(", "), "group label");
    assertEqual(JSON.stringify(group.names), JSON.stringify(options.map((o) => o.text)), "answer buttons");
    assert(options.length === 3 || options.length === 4, "three or four answers");
    const said = await page.evaluate(() => document.getElementById("announce").textContent);
    assertEqual(said, `단계 1, 문항 1 / 5. ${group.name}`, "the trial in the live region");
    await audit(page, "a trial");

    // The question before stopping: a modal dialog of its own.
    await page.click("#stop-button");
    await page.waitForFunction(() => !document.getElementById("stop-dialog").hidden);
    await audit(page, "the stop question");
    await page.keyboard.press("Escape");
    assertEqual(await activeId(page), "stop-button", "Escape closes the stop question");

    // The answer message: in the toast's live region, which was there all
    // along. The clock stops at it while the test looks.
    await page.getByRole("button", { name: options[answerIndex(trial.payload)].text, exact: true }).focus();
    await clock.holdAtMessage(page);
    await pressKey(page, "Enter");
    const feedback = await log.waitFor(isFeedback, { from: trial.index + 1, what: "feedback" });
    assertEqual(await page.evaluate(() => document.getElementById("toast").textContent), feedback.payload.toastText,
                "the answer message in the live region");
    await audit(page, "the answer message");
    await clock.release(page);

    // The level's dialog, after four more answers.
    let screen = await nextScreen(log, feedback.index + 1, "the second trial");
    while (isTrial(screen.payload)) {
      const i = answerIndex(screen.payload);
      await page.locator("#answers .answer").nth(i).focus();
      await pressKey(page, "Enter");
      const fb = await log.waitFor(isFeedback, { from: screen.index + 1, what: "feedback" });
      screen = await nextScreen(log, fb.index + 1, "the screen after the message");
    }
    assert(isModal(screen.payload), "the level's dialog");
    await audit(page, "the level's dialog");
  }, [virtualClock(60)]);
}

// While the menu or a dialog covers the canvas, neither Tab nor a script's
// focus() puts the keyboard on it, and keys go nowhere near the game.
async function noFocusOnACoveredCanvas({ browser, origin }) {
  await withPage(browser, { viewport: { width: 1280, height: 800 } }, async (page, tools) => {
    const log = await openGame(page, tools, origin);
    const seen = new Set();
    for (let i = 0; i < 12; ++i) {
      await page.keyboard.press(i % 3 === 2 ? "Shift+Tab" : "Tab");
      seen.add(await activeId(page));
    }
    assert(!seen.has("canvas"), `Tab reached the covered canvas: ${[...seen]}`);
    await page.evaluate(() => document.getElementById("canvas").focus());
    assert((await activeId(page)) !== "canvas", "focus() on the covered canvas does nothing");
    const before = log.size;
    await page.evaluate(() => document.getElementById("canvas").focus());
    await page.keyboard.press("Space");
    await sleep(300);
    assert(log.entries.slice(before).every(isMenu), "no game began behind the menu");
  });
}

// ---------------------------------------------------------------- keys only

// A whole game with the page's own keys: Tab from the canvas to the
// answers, arrows between them, Enter to answer (the first level walked as
// a screen reader would: each button focused and its name read), Enter on
// the dialogs' main buttons. The final dialog has the total, and the row the
// counts. Game time runs on the test's clock, each answer message as fast
// as the machine runs its frames.
async function wholeGameByPageKeys({ browser, origin }) {
  await withPage(browser, { viewport: { width: 1280, height: 800 } }, async (page, tools) => {
    const log = await openGame(page, tools, origin);
    assertEqual(await activeId(page), "start-button", "the menu's start button has the keyboard");
    await pressKey(page, "Enter");
    let screen = await log.waitFor(isTrial, { what: "the first trial" });
    let right = 0;
    let wrong = 0;
    for (let answered = 0; isTrial(screen.payload); ++answered) {
      const pos = trialPosition(screen.payload);
      const solution = answerIndex(screen.payload);
      const miss = answered % 7 === 3;
      const target = miss ? (solution + 1) % trialBlocks(screen.payload).options.length : solution;
      if (pos.level === 1) {
        // Walk the buttons: focus each, read its name, press the one.
        const names = [];
        const buttons = page.locator("#answers .answer");
        for (let i = 0; i < (await buttons.count()); ++i) {
          await buttons.nth(i).focus();
          names.push(await page.evaluate(() => document.activeElement.textContent));
        }
        await buttons.nth(names.indexOf(trialBlocks(screen.payload).options[target].text)).focus();
      } else {
        let at = await focusedAnswer(page);
        if (at < 0) {
          assertEqual(await activeId(page), "canvas", "the game has the keyboard at a new level");
          await pressKey(page, "Tab");
          at = await focusedAnswer(page);
          assertEqual(at, 0, "Tab from the canvas reaches the first answer");
        }
        // Arrows: down or up to the target's row, then right or left to it.
        const opts = trialBlocks(screen.payload).options;
        const keys = [];
        while (at !== target && keys.length < 6) {
          const [from, to] = [opts[at], opts[target]];
          const key = to.y > from.y ? "ArrowDown" : to.y < from.y ? "ArrowUp"
            : to.x > from.x ? "ArrowRight" : "ArrowLeft";
          keys.push(key);
          await pressKey(page, key);
          at = await focusedAnswer(page);
        }
        assertEqual(at, target, `arrows ${keys} to answer ${target}`);
      }
      await pressKey(page, "Enter");
      if (miss) ++wrong;
      else ++right;
      const feedback = await log.waitFor(isFeedback, { from: screen.index + 1, what: "feedback" });
      screen = await nextScreen(log, feedback.index + 1, "the screen after the message");
      if (isModal(screen.payload) && screen.payload.primaryAction === "next") {
        assertEqual(await activeId(page), "modal-primary", "the dialog's main button has the keyboard");
        await pressKey(page, "Enter");
        screen = await nextScreen(log, screen.index + 1, "the next level");
      }
    }
    assert(isModal(screen.payload), "the final dialog");
    assert(screen.payload.modalLines.includes(`전체 점수 ${right} / 100`),
           `the final total: ${JSON.stringify(screen.payload.modalLines)}`);
    assertEqual(right + wrong, 100, "answers given");
    const csv = await page.evaluate((file) => new TextDecoder().decode(window.Module.FS.readFile(file)), LOG_FILE);
    const row = csv.trim().split("\r\n").pop().split(",");
    assertEqual(`${row[1]}|${row[7]}|${row[8]}|${row[11]}`, `completed|${right}|${wrong}|${right}`, "the row");
    await pressKey(page, "Enter");
    await log.waitFor(isMenu, { from: screen.index + 1, what: "the menu after the game" });
  }, [virtualClock(60)]);
}

// Holding Enter on an answer button answers once: the repeats neither
// answer again during the message nor answer the next trial. Game time runs
// on the test's clock, stopped at the message while the first repeats come.
async function heldEnterAnswersOnce({ browser, origin }) {
  await withPage(browser, { viewport: { width: 1280, height: 800 } }, async (page, tools) => {
    const log = await openGame(page, tools, origin);
    await pressKey(page, "Enter");
    const trial = await log.waitFor(isTrial, { what: "the first trial" });
    await page.locator("#answers .answer").first().focus();
    await clock.holdAtMessage(page);
    await page.keyboard.down("Enter");
    const message = await log.waitFor(isFeedback, { from: trial.index + 1, what: "the answer message" });
    const repeat = async (times) => {
      for (let i = 0; i < times; ++i) {
        await sleep(10);
        await page.keyboard.down("Enter");   // the key's auto-repeat
      }
    };
    await repeat(20);
    await clock.release(page);
    await log.waitFor(isTrial, { from: message.index + 1, what: "the second trial" });
    await repeat(20);
    await page.keyboard.up("Enter");
    await waitForSleep(page);
    await sleep(300);
    const after = log.entries.slice(trial.index + 1).filter((p) => p.hudVisible);
    assertEqual(trialPosition(log.last).question, 2, "on the second trial after the hold");
    assert(!isFeedback(log.last), "the second trial was not answered");
    assertEqual(after.filter(isFeedback).map((p) => trialPosition(p).question).filter((q, i, a) => a.indexOf(q) === i)
      .join(","), "1", "one answer message, for the first trial");
  }, [virtualClock(60)]);
}

// ---------------------------------------------------------------- sizes

// The answer text's height in device pixels, and what the page computes.
async function answerTextSize(page) {
  return page.evaluate((width) => {
    const b = document.querySelector("#answers .answer");
    const scale = document.getElementById("stage").getBoundingClientRect().width / width;
    return parseFloat(getComputedStyle(b).fontSize) * scale * window.devicePixelRatio;
  }, GAME_WIDTH);
}

async function startedTrial(page, tools, origin) {
  const log = await openGame(page, tools, origin);
  await page.click("#start-button");
  await log.waitFor(isTrial, { what: "the first trial" });
  return log;
}

// At 200 % zoom (half the CSS viewport, twice the device pixels per CSS
// pixel) the answers' text is nearly twice as large on the screen.
async function textGrowsWithZoom({ browser, origin }) {
  let base = 0;
  let zoomed = 0;
  await withPage(browser, { viewport: { width: 1440, height: 900 }, deviceScaleFactor: 1 }, async (page, tools) => {
    await startedTrial(page, tools, origin);
    base = await answerTextSize(page);
  });
  await withPage(browser, { viewport: { width: 720, height: 450 }, deviceScaleFactor: 2 }, async (page, tools) => {
    await startedTrial(page, tools, origin);
    zoomed = await answerTextSize(page);
  });
  assert(zoomed >= 1.8 * base, `answer text ${base.toFixed(1)} device px at 100 %, ${zoomed.toFixed(1)} at 200 %`);
}

// Every text the player reads on the page, with its size in CSS pixels
// (texts over the canvas are scaled with it); the ones under 18.
const TEXTS = "#hud .hud-line, #hud-center, #blocks .block, #answers .answer, #toast, #stop-button, #menu h1, " +
  "#menu p, #menu button, #modal p, #modal h2, #modal li, #modal button";

async function smallTexts(page) {
  return page.evaluate(({ selector }) => {
    // The layer is scaled with the game's picture (not upright, where it
    // has no picture to follow).
    const layer = document.getElementById("layer");
    const stageScale = layer.getBoundingClientRect().width / layer.offsetWidth;
    return [...document.querySelectorAll(selector)]
      .filter((el) => el.getClientRects().length > 0 && el.textContent.trim() !== "" &&
              getComputedStyle(el).clipPath === "none")
      .map((el) => ({ text: el.textContent.slice(0, 20),
                      px: parseFloat(getComputedStyle(el).fontSize) * (layer.contains(el) ? stageScale : 1) }))
      .filter((t) => t.px < 17.95);
  }, { selector: TEXTS, width: GAME_WIDTH });
}

// A phone held sideways (915 x 412): no text under 18 CSS px, no answer or
// button under 44 x 44; held upright it plays in a column, with nothing for
// axe-core to find there either (the trial and the stop question).
async function phoneSizes({ browser, origin }) {
  await withPage(browser, { viewport: { width: 915, height: 412 }, deviceScaleFactor: 2.625, hasTouch: true },
    async (page, tools) => {
      const log = await openGame(page, tools, origin);
      assert(await page.evaluate(() => document.getElementById("rotate") === null), "no request to turn the phone");
      assertEqual(JSON.stringify(await smallTexts(page)), "[]", "texts under 18 px on the menu");
      await page.tap("#start-button");
      const trial = await log.waitFor(isTrial, { what: "the first trial" });
      assertEqual(JSON.stringify(await smallTexts(page)), "[]", "texts under 18 px in a trial");
      const small = await page.evaluate(() => [...document.querySelectorAll("#answers .answer")]
        .map((b) => b.getBoundingClientRect()).filter((r) => r.width < 44 || r.height < 44).length);
      assertEqual(small, 0, "answer targets under 44 x 44");
      const i = answerIndex(trial.payload);
      await sleep(350);
      await page.locator("#answers .answer").nth(i).tap();
      await log.waitFor(isFeedback, { from: trial.index + 1, what: "feedback after a tap" });
      assertEqual(JSON.stringify(await smallTexts(page)), "[]", "texts under 18 px with the answer message");
    });
  await withPage(browser, { viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625, hasTouch: true,
                             isMobile: true },
    async (page, tools) => {
      const log = await openGame(page, tools, origin);
      assertEqual(await activeId(page), "start-button", "the menu has the keyboard upright");
      assertEqual(JSON.stringify(await smallTexts(page)), "[]", "texts under 18 px on the menu upright");
      await page.tap("#start-button");
      await log.waitFor(isTrial, { what: "the first trial upright" });
      const column = await page.evaluate(() => ({
        canvas: document.getElementById("canvas").getClientRects().length,
        answers: document.querySelectorAll("#answers .answer").length,
      }));
      assert(column.canvas === 0 && column.answers >= 3, `the upright column ${JSON.stringify(column)}`);
      assertEqual(JSON.stringify(await smallTexts(page)), "[]", "texts under 18 px in a trial upright");
      await audit(page, "a trial upright");
      await page.tap("#stop-button");
      await page.waitForFunction(() => !document.getElementById("stop-dialog").hidden);
      await audit(page, "the stop question upright");
    });
}

// The focused answer's ring: at least 3 CSS px wide at every size and at
// least 3:1 against the page around it.
async function focusRing({ browser, origin }) {
  for (const viewport of [{ width: 1440, height: 900 }, { width: 915, height: 412 }, { width: 640, height: 400 }]) {
    await withPage(browser, { viewport }, async (page, tools) => {
      await startedTrial(page, tools, origin);
      await page.keyboard.press("Tab");
      const ring = await page.evaluate((width) => {
        const b = document.activeElement;
        const style = getComputedStyle(b);
        const scale = document.getElementById("stage").getBoundingClientRect().width / width;
        const rgb = (text) => text.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);
        return { answer: b.classList.contains("answer"), width: parseFloat(style.outlineWidth) * scale,
                 color: rgb(style.outlineColor), page: rgb(getComputedStyle(document.body).backgroundColor) };
      }, GAME_WIDTH);
      assert(ring.answer, "Tab from the game's canvas reaches an answer button");
      const lum = (c) => {
        const [r, g, b] = c.map((v) => { const s = v / 255; return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4; });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const [hi, lo] = [lum(ring.color), lum(ring.page)].sort((a, b) => b - a);
      const contrast = (hi + 0.05) / (lo + 0.05);
      assert(ring.width >= 2.95, `ring ${ring.width.toFixed(2)} CSS px wide at ${viewport.width}x${viewport.height}`);
      assert(contrast >= 3, `ring contrast ${contrast.toFixed(2)}:1`);
    });
  }
}

export const tests = [
  { name: "axe-core finds nothing on any screen; answers are a labelled group of buttons", fn: auditEveryScreen },
  { name: "a covered canvas never takes the keyboard", fn: noFocusOnACoveredCanvas },
  { name: "a whole game with the page's own keys and a screen-reader walk", fn: wholeGameByPageKeys },
  { name: "a held Enter on an answer button answers once", fn: heldEnterAnswersOnce },
  { name: "answer text grows with the browser's zoom", fn: textGrowsWithZoom },
  { name: "a phone sideways has large text and targets; upright it plays in a column", fn: phoneSizes },
  { name: "the focused answer's ring is wide and strong at every size", fn: focusRing },
];
