// Large text that reflows: a phone at 200 % and 130 % zoom (upright and
// sideways) and a browser whose default font size is 24 px instead of 16.
// On every such screen no Korean word is broken inside (in the menu, the
// guide, a trial, the answer message, the stop question, the home screen's
// steps), nothing needs a
// sideways scroll, the top bar's lines stay in its box with the score in
// view, the answers show without scrolling and the answer message covers
// none of them; a 24-px default font makes the menu's and the guide's type
// at least 1.3 times as large as at 16 px.
import fs from "node:fs";
import path from "node:path";
import {
  assert,
  assertEqual,
  launchPersistent,
  tempDir,
  instrument,
  openGame,
  isTrial,
  isFeedback,
  isMenu,
  isModal,
  trialBlocks,
  solveSeries,
  settleBeforePress,
  sleep,
} from "./harness.mjs";

// A phone 412 CSS px wide (2.625 device px each) at a page zoom of 200 %
// and 130 %: Chrome lays the page out in 1/2 and 1/1.3 of its CSS px.
const PHONE = { hasTouch: true, isMobile: true };
const CASES = [
  { name: "a 412-px phone at 200 %", viewport: { width: 206, height: 457 }, deviceScaleFactor: 5.25, ...PHONE },
  { name: "a 412-px phone at 130 %", viewport: { width: 317, height: 704 }, deviceScaleFactor: 3.4125, ...PHONE },
  { name: "a 915x412 phone sideways at 130 %", viewport: { width: 704, height: 317 }, deviceScaleFactor: 3.4125,
    ...PHONE },
  { name: "1440x900 with a 24-px default font", viewport: { width: 1440, height: 900 }, font: 24 },
  { name: "a 412x915 phone with a 24-px default font", viewport: { width: 412, height: 915 },
    deviceScaleFactor: 2.625, ...PHONE, font: 24 },
  { name: "a 915x412 phone sideways with a 24-px default font", viewport: { width: 915, height: 412 },
    deviceScaleFactor: 2.625, ...PHONE, font: 24 },
];

// A browser of its own with the default font size set in its profile, as
// the browser's own setting sets it; the page's root font size shows that it
// took effect.
async function withBrowser({ font = 16, name, ...options }, fn, initScripts = []) {
  const dir = tempDir("mirel-large-text-");
  fs.mkdirSync(path.join(dir, "Default"), { recursive: true });
  fs.writeFileSync(path.join(dir, "Default", "Preferences"),
                   JSON.stringify({ webkit: { webprefs: { default_font_size: font } } }));
  const context = await launchPersistent(dir, options);
  try {
    const tools = await instrument(context);
    for (const script of initScripts) await context.addInitScript(script);
    const page = context.pages()[0] || await context.newPage();
    await fn(page, tools);
  } finally {
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function openAt(page, tools, origin, font) {
  const log = await openGame(page, tools, origin);
  assertEqual(await page.evaluate(() => getComputedStyle(document.documentElement).fontSize), `${font}px`,
              "the browser's default font size");
  return log;
}

// ---------------------------------------------------------------- measuring

// The places where a line breaks between two letters of one word that has
// Korean in it, in the shown texts under `selector`: each letter's box
// (a range over it) starts a new line when it lies below the one before.
const brokenWords = (page, selector) => page.evaluate((sel) => {
  const HANGUL = /[\uac00-\ud7a3]/;
  const out = [];
  for (const root of document.querySelectorAll(sel)) {
    if (root.closest("[hidden]") || root.getClientRects().length === 0) continue;
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (n.parentElement.closest(".visually-hidden, [hidden]")) continue;
      const text = n.textContent;
      let prev = null;
      for (let i = 0; i < text.length; ++i) {
        const range = document.createRange();
        range.setStart(n, i);
        range.setEnd(n, i + 1);
        const box = range.getClientRects()[0];
        if (/\s/.test(text[i]) || !box) {
          prev = null;
          continue;
        }
        if (prev && (HANGUL.test(prev.letter) || HANGUL.test(text[i])) && box.top >= prev.box.top + prev.box.height / 2) {
          const start = text.lastIndexOf(" ", i) + 1;
          const end = text.indexOf(" ", i);
          out.push(`"${text.slice(start, end < 0 ? undefined : end)}" before "${text[i]}"`);
        }
        prev = { letter: text[i], box };
      }
    }
  }
  return out;
}, selector);

// Texts wider than the room they have: a screen (menu, dialog) that would
// need a sideways scroll, and buttons whose label sticks out of them.
const overflowing = (page, selector) => page.evaluate((sel) => {
  const out = [];
  for (const el of document.querySelectorAll(sel)) {
    if (el.closest("[hidden]") || el.getClientRects().length === 0) continue;
    if (el.scrollWidth > el.clientWidth + 1) out.push(`${el.id || el.className} scrolls sideways`);
    for (const b of el.querySelectorAll("button")) {
      if (b.closest("[hidden]") || b.getClientRects().length === 0 || b.textContent.trim() === "") continue;
      const range = document.createRange();
      range.selectNodeContents(b);
      const text = range.getBoundingClientRect();
      const box = b.getBoundingClientRect();
      if (text.left < box.left - 0.5 || text.right > box.right + 0.5) {
        out.push(`"${b.textContent.trim()}" ${text.left.toFixed(1)}..${text.right.toFixed(1)} ` +
                 `out of its button ${box.left.toFixed(1)}..${box.right.toFixed(1)}`);
      }
    }
  }
  return out;
}, selector);

async function assertWholeWords(page, selector, where) {
  assertEqual(JSON.stringify(await brokenWords(page, selector)), "[]", `words broken inside (${where})`);
}

async function assertNoOverflow(page, selector, where) {
  assertEqual(JSON.stringify(await overflowing(page, selector)), "[]", `texts wider than their room (${where})`);
}

// The parts of a trial in CSS px of the viewport; texts by their glyphs.
const trialParts = (page) => page.evaluate(() => {
  const box = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
  const glyphs = (el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    return box(range.getBoundingClientRect());
  };
  const shown = (el) => el.getClientRects().length > 0 && !el.closest("[hidden]");
  const toast = document.getElementById("toast");
  return {
    viewport: { left: 0, top: 0, right: innerWidth, bottom: innerHeight },
    hud: box(document.getElementById("hud").getBoundingClientRect()),
    hudTexts: [...document.querySelectorAll("#hud .hud-line, #hud-center")]
      .filter((el) => shown(el) && el.textContent.trim() !== "").map((el) => [el.textContent, glyphs(el)]),
    score: glyphs(document.querySelector("#hud-right .hud-line")),
    series: glyphs(document.querySelector("#blocks .series")),
    answers: [...document.querySelectorAll("#answers .answer")].filter(shown)
      .map((el) => [el.textContent, box(el.getBoundingClientRect())]),
    toast: toast.textContent !== "" ? box(toast.getBoundingClientRect()) : null,
  };
});

const inside = (r, outer) => r.left >= outer.left - 0.5 && r.top >= outer.top - 0.5 &&
  r.right <= outer.right + 0.5 && r.bottom <= outer.bottom + 0.5;
const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 &&
  b.top < a.bottom - 0.5;
const show = (r) => `[${[r.left, r.top, r.right, r.bottom].map((v) => v.toFixed(1)).join(", ")}]`;

// The top bar's lines in its box, the score on the screen, the series on
// the screen and over none of the top bar's lines, every answer on the screen without a
// scroll, and the answer message (when there is one) on the screen over no
// answer.
function checkTrial(m, where) {
  for (const [text, r] of m.hudTexts) {
    assert(inside(r, m.hud), `top bar line "${text}" ${show(r)} inside the top bar ${show(m.hud)} (${where})`);
  }
  assert(inside(m.score, m.viewport) && inside(m.score, m.hud),
         `the score ${show(m.score)} on the screen and in the top bar ${show(m.hud)} (${where})`);
  assert(inside(m.series, m.viewport), `the series ${show(m.series)} on the screen (${where})`);
  for (const [text, r] of m.hudTexts) {
    assert(!overlap(m.series, r), `the series ${show(m.series)} over top bar line "${text}" ${show(r)} (${where})`);
  }
  assert(m.answers.length >= 2, `the answers are shown (${where})`);
  for (const [text, r] of m.answers) {
    assert(inside(r, m.viewport), `answer "${text}" ${show(r)} on the screen without scrolling (${where})`);
  }
  if (!m.toast) return;
  assert(inside(m.toast, m.viewport), `the answer message ${show(m.toast)} on the screen (${where})`);
  for (const [text, r] of m.answers) {
    assert(!overlap(m.toast, r), `the answer message ${show(m.toast)} over answer "${text}" ${show(r)} (${where})`);
  }
}

// ---------------------------------------------------------------- tests

// The menu, the guide, a trial, the answer message after a wrong answer
// (the longest, with the right answer under it), the stop question: whole
// words, nothing wider than the screen, the trial's parts in view.
async function largeTextOn(c, { origin }) {
  await withBrowser(c, async (page, tools) => {
    const log = await openAt(page, tools, origin, c.font || 16);
    await assertWholeWords(page, "#menu", `the menu on ${c.name}`);
    await assertNoOverflow(page, "#menu", `the menu on ${c.name}`);

    let from = log.size;
    await page.click("#guide-button");
    await log.waitFor(isModal, { from, what: "the guide" });
    await assertWholeWords(page, "#modal", `the guide on ${c.name}`);
    await assertNoOverflow(page, "#modal", `the guide on ${c.name}`);
    from = log.size;
    await settleBeforePress(page);
    await page.click("#modal-primary");
    await log.waitFor(isMenu, { from, what: "the menu after the guide" });

    from = log.size;
    await settleBeforePress(page);
    await page.click("#start-button");
    const trial = await log.waitFor(isTrial, { from, what: "the first trial" });
    await sleep(100);
    checkTrial(await trialParts(page), `a trial on ${c.name}`);
    await assertWholeWords(page, "#hud, #blocks, #answers", `a trial on ${c.name}`);
    const brokenItems = await page.evaluate(() => [...document.querySelectorAll("#blocks .series-item")]
      .filter((el) => el.getClientRects().length !== 1).map((el) => el.textContent));
    assertEqual(JSON.stringify(brokenItems), "[]", `series items broken across lines on ${c.name}`);

    await settleBeforePress(page);
    await page.click("#stop-button");
    await page.waitForSelector("#stop-dialog:not([hidden])");
    await assertWholeWords(page, "#stop-dialog", `the stop question on ${c.name}`);
    await assertNoOverflow(page, "#stop-dialog", `the stop question on ${c.name}`);
    await page.click("#stop-continue");
    await page.waitForSelector("#stop-dialog", { state: "hidden" });

    const { prompt, options } = trialBlocks(trial.payload);
    const wrong = options.findIndex((o) => o.text !== solveSeries(prompt.text));
    from = log.size;
    await settleBeforePress(page);
    await page.locator("#answers .answer").nth(wrong).click();
    await log.waitFor(isFeedback, { from, what: "the answer message" });
    await sleep(100);
    checkTrial(await trialParts(page), `the answer message on ${c.name}`);
    await assertWholeWords(page, "#hud, #answers, #toast", `the answer message on ${c.name}`);
  });
}

// With "답을 천천히 보기" on, the answer message's "다음" (which has the
// keyboard) is on the screen in whole words, inside its button, over no
// answer, over neither the message nor "그만하기".
async function largeWaitingMessageOn(c, { origin }) {
  await withBrowser(c, async (page, tools) => {
    const log = await openAt(page, tools, origin, c.font || 16);
    await page.click("#slow-button");
    let from = log.size;
    await page.click("#start-button");
    const trial = await log.waitFor(isTrial, { from, what: "the first trial" });
    const { prompt, options } = trialBlocks(trial.payload);
    const wrong = options.findIndex((o) => o.text !== solveSeries(prompt.text));
    from = log.size;
    await settleBeforePress(page);
    await page.locator("#answers .answer").nth(wrong).click();
    await log.waitFor(isFeedback, { from, what: "the answer message" });
    await page.waitForSelector("#next-slot:not([hidden])");
    await sleep(100);
    const where = `the waiting answer message on ${c.name}`;
    const m = await trialParts(page);
    checkTrial(m, where);
    const boxes = await page.evaluate(() => {
      const box = (id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      };
      return { next: box("next-button"), stop: box("stop-button"), focus: document.activeElement.id };
    });
    assertEqual(boxes.focus, "next-button", `다음 has the keyboard (${where})`);
    assert(inside(boxes.next, m.viewport), `다음 ${show(boxes.next)} on the screen (${where})`);
    for (const [text, r] of m.answers) {
      assert(!overlap(boxes.next, r), `다음 ${show(boxes.next)} over answer "${text}" ${show(r)} (${where})`);
    }
    for (const [what, r] of [["the message", m.toast], ["그만하기", boxes.stop]]) {
      assert(!overlap(boxes.next, r), `다음 ${show(boxes.next)} over ${what} ${show(r)} (${where})`);
    }
    await assertWholeWords(page, "#toast-row", where);
    await assertNoOverflow(page, "#toast-row", where);
  });
}

// The type of the menu and of the guide at a 24-px default font against a
// 16-px one, on a desktop screen and on a phone held upright.
async function menuGrowsWithTheDefaultFont({ origin }) {
  const sizes = (page) => page.evaluate(() => {
    const out = {};
    document.querySelectorAll("#menu h1, #menu p, #menu button, #modal h2, #modal-guide, #modal button")
      .forEach((el) => {
        if (el.closest("[hidden]") || el.getClientRects().length === 0 || el.textContent.trim() === "") return;
        out[el.id || el.textContent.trim().slice(0, 12)] = parseFloat(getComputedStyle(el).fontSize);
      });
    return out;
  });
  for (const options of [{ viewport: { width: 1440, height: 900 } },
                         { viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625, ...PHONE }]) {
    const where = `${options.viewport.width}x${options.viewport.height}`;
    const seen = {};
    for (const font of [16, 24]) {
      await withBrowser({ ...options, font }, async (page, tools) => {
        const log = await openAt(page, tools, origin, font);
        const menu = await sizes(page);
        const from = log.size;
        await page.click("#guide-button");
        await log.waitFor(isModal, { from, what: "the guide" });
        seen[font] = { ...menu, ...(await sizes(page)) };
      });
    }
    for (const name of ["start-button", "menu-title", "menu-subtitle", "practice-button", "modal-title", "modal-guide"]) {
      assert(seen[16][name] > 0 && seen[24][name] > 0, `${name} measured at ${where}`);
    }
    // "홈 화면에 추가" shows only once the browser offers to install, which
    // it may do in one run and not yet in the other.
    for (const [name, px] of Object.entries(seen[16]).filter(([name]) => name in seen[24])) {
      const ratio = seen[24][name] / px;
      assert(ratio >= 1.3, `"${name}" is ${px} px at 16 and ${seen[24][name]} px at 24 (${ratio.toFixed(2)}x) at ${where}`);
    }
  }
}

// The steps for the home screen, where the browser has no prompt of its
// own: Safari's (with how the records are carried over) and Firefox's (a
// word with brackets: "단추(메뉴)를"), on the narrowest screens. This
// Chromium's profile offers its own prompt; the page is kept from hearing
// of it, as in those browsers.
const NO_PROMPT = `window.addEventListener("beforeinstallprompt", (e) => e.stopImmediatePropagation(), true);`;
const STEPS = [
  { what: "Safari", userAgent: "Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 " +
    "(KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1" },
  { what: "Firefox", userAgent: "Mozilla/5.0 (Android 14; Mobile; rv:127.0) Gecko/127.0 Firefox/127.0" },
];

async function installStepsWhole({ origin }) {
  for (const c of CASES.filter((k) => k.viewport.width < k.viewport.height)) {
    for (const { what, userAgent } of STEPS) {
      await withBrowser({ ...c, userAgent }, async (page, tools) => {
        await openAt(page, tools, origin, c.font || 16);
        await page.waitForSelector("#install-button:not([hidden])");
        await settleBeforePress(page);
        await page.tap("#install-button");
        await page.waitForSelector("#install-dialog:not([hidden])");
        const where = `${what}'s steps on ${c.name}`;
        await assertWholeWords(page, "#install-dialog", where);
        await assertNoOverflow(page, "#install-dialog", where);
      }, [NO_PROMPT]);
    }
  }
}

export const tests = [
  ...CASES.map((c) => ({
    name: `large text on ${c.name}: whole words, nothing wider than the screen, the answers and the score in view`,
    fn: (env) => largeTextOn(c, env),
  })),
  ...CASES.map((c) => ({
    name: `large text on ${c.name} with 답을 천천히 보기: 다음 in view, in whole words, over no answer`,
    fn: (env) => largeWaitingMessageOn(c, env),
  })),
  { name: "large text: the home screen's steps in whole words on narrow screens", fn: installStepsWhole },
  { name: "large text: a 24-px default font makes the menu's and the guide's type at least 1.3 times larger",
    fn: menuGrowsWithTheDefaultFont },
];
